#!/usr/bin/env python3
"""Fault campaign: many writes into mtr508-sim, each with faults drawn at random, per engine.

Every scenario writes a small firmware whose blank pages lie among data pages into simulated
devices (a small geometry, flash programmed to 00 so that a page left unerased shows) with
`mtr508-flash write` (the Write command's engine) or `write --fast`, and checks each device's
flash against the firmware's image and each attempt's record (--report) against what happened.

--scenario faults (the default) and busy: one write per simulated device, each device with its own
faults. Each write is one of:

  success        exit 0 and the flash holds the image
  failure        a non-zero exit (the tool said the write did not succeed)
  false success  exit 0 but the flash differs from the image
  hang           the tool did not end within --timeout seconds
  crash          the tool ended by a signal or a sanitizer spoke

and, apart from its class, "unrecorded" when it did not leave exactly one record whose exit code
is the tool's (and, when done, whose span hash is the flash's).

  faults   lost answers (--drop-rate), late answers in order (--answer-after MS:SPREAD), a busy
           device that loses frames (--busy-ms), line noise (--garbage-rate), answers in two pieces
           (--split-rate) and now and then a hang-up (--hangup-after).
  busy     a busy device that keeps what it hears meanwhile and answers it afterwards in one burst
           (--busy-ms N --busy-on CODE --busy-keep): busy 50..1900 ms after its identify answer
           (half the writes) or after its describe answer, 20..300 ms after each erase, write or
           flash frame, or 1..60 ms after every frame; with the faults above (but their busy
           device) in 40 % of the writes.

--scenario lossy-wait and station-replace: one station per engine (`write --wait -p ... --report`,
--slots ports, each a simulator with a control FIFO and an events file), -n devices in all per
engine. A line operator per slot inserts a device (`insert`), waits for its record, leaves it in
its socket for 2.5..4.5 s (longer than the 2 s of silence after which the station counts a
device as gone, so a false "gone" shows as a second write), removes it (`remove`), waits until the
station waits for the next one, and inserts the next (a slot's first device 0..6 s after the
station waits for it). The line loses a share of the answers drawn per device, 3..15 % while it is
written and 20..30 % while it stays in its socket (`drop-rate`, which draws the losses afresh from
the slot's seed). One device in 20 holds a newer version and must be refused, and go as well.

  lossy-wait       the above.
  station-replace  the above while the HEX file is replaced by another firmware, rewritten in
                   place, truncated, made garbage, removed and put back at random moments: every
                   device must be written the station's original image.

Each device counts as done, failed or refused (its record's result), and is checked for:

  written twice      the simulator saw more than one write pass (erase of page 0)
  false done         the record says done but the device's flash (SHA-256 from the events file)
                     differs from the image
  without record     a device that was inserted but has no record, or more passes than records
  recorded twice     more than one record for one device
  wrong image        a record whose firmware hashes are not those of the station's original file

    bench/fault_campaign.py [--scenario faults|busy|lossy-wait|station-replace] [-n 100]
                            [--bin build/release/tools] [--flash-tool PATH] [--engines write,fast]
                            [--seed 1] [--timeout 300] [-j 1] [--slots 8]
                            [--only I,J,...] [--show-failures]

For the station scenarios -j 2 or more runs the engines' stations at the same time.
Exits 1 when any write was a false success, a hang or a crash, or unrecorded, or any device of a
station was written twice, falsely done, without a record or recorded with another image.
"""
import argparse
import collections
import concurrent.futures
import hashlib
import json
import os
import random
import re
import signal
import subprocess
import sys
import tempfile
import threading
import time

PAGES, BLOCKS_PER_PAGE, BLOCK_SIZE = 12, 2, 32
PAGE_BYTES = BLOCKS_PER_PAGE * BLOCK_SIZE
DATA_PAGES = (0, 3, 4, 8, 11)  # the others are left blank (all FF): only erased by --fast
CLASSES = ("success", "failure", "false success", "hang", "crash")
SCENARIOS = ("faults", "busy", "lossy-wait", "station-replace")
GEOMETRY = ["--pages", str(PAGES), "--blocks-per-page", str(BLOCKS_PER_PAGE), "--block-size", str(BLOCK_SIZE)]


def firmware_bytes(salt=0):
    data = bytearray(b"\xff" * (PAGES * PAGE_BYTES))
    for page in DATA_PAGES:
        for i in range(PAGE_BYTES):
            data[page * PAGE_BYTES + i] = ((page * 37 + i * 11) % 0xF0) ^ salt
    return bytes(data)


def intel_hex(data):
    lines = []
    for at in range(0, len(data), 16):
        run = data[at:at + 16]
        if run == b"\xff" * len(run):
            continue
        total = len(run) + (at >> 8) + (at & 0xFF) + sum(run)
        lines.append(":%02X%04X00%s%02X" % (len(run), at, run.hex().upper(), (256 - total % 256) % 256))
    return "\n".join(lines) + "\n:00000001FF\n"


def draw_faults(rng, busy=True):
    """Simulator options for one write: each fault on or off, and how much."""
    faults = ["--seed", str(rng.randrange(1, 1 << 32))]
    if rng.random() < 0.6:
        faults += ["--drop-rate", "%.3f" % rng.uniform(0.01, 0.15)]
    if rng.random() < 0.6:
        faults += ["--answer-after", "%d:%d" % (rng.randrange(0, 30), rng.randrange(0, 40))]
    if busy and rng.random() < 0.5:
        faults += ["--busy-ms", str(rng.randrange(1, 30))]
    if rng.random() < 0.3:
        faults += ["--garbage-rate", "%.3f" % rng.uniform(0.01, 0.1)]
    if rng.random() < 0.3:
        faults += ["--split-rate", "%.3f" % rng.uniform(0.05, 0.5)]
    if rng.random() < 0.1:
        faults += ["--hangup-after", str(rng.randrange(5, 60))]
    return faults


def draw_busy(rng):
    """Simulator options for one write of a busy device that answers late, in a burst."""
    kind = rng.random()
    if kind < 0.5:
        busy = ["--busy-on", "02", "--busy-ms", str(rng.randrange(50, 1901))]
    elif kind < 0.65:
        busy = ["--busy-on", "03", "--busy-ms", str(rng.randrange(50, 1901))]
    elif kind < 0.85:
        busy = ["--busy-on", rng.choice(("04", "05", "06")), "--busy-ms", str(rng.randrange(20, 301))]
    else:
        busy = ["--busy-ms", str(rng.randrange(1, 61))]
    busy.append("--busy-keep")
    if rng.random() < 0.4:
        return draw_faults(rng, busy=False) + busy
    return ["--seed", str(rng.randrange(1, 1 << 32))] + busy


def sanitizer_spoke(text):
    return "Sanitizer" in text or "runtime error:" in text


def sha256(data):
    return hashlib.sha256(data).hexdigest()


def read_records(path):
    """The records of a JSON Lines file; a line that is no JSON object is kept as None."""
    records = []
    try:
        with open(path, encoding="utf-8") as f:
            for line in f:
                if not line.strip():
                    continue
                try:
                    records.append(json.loads(line))
                except ValueError:
                    records.append(None)
    except FileNotFoundError:
        pass
    return records


def stop_process(process, how=signal.SIGTERM, wait=10):
    if process.poll() is None:
        process.send_signal(how)
    try:
        process.wait(timeout=wait)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def one_write(tools, flash_tool, folder, hex_path, image, engine, faults, timeout):
    """Runs one write; returns (class, seconds, exit code, tail of the tool's stderr, record problem)."""
    os.makedirs(folder)
    link = os.path.join(folder, "port")
    flash_path = os.path.join(folder, "flash.bin")
    report = os.path.join(folder, "report.jsonl")
    sim = subprocess.Popen(
        [os.path.join(tools, "mtr508-sim"), "--link", link, "--flash-out", flash_path, *GEOMETRY,
         "--describe", "171001", "--fill", "00"] + faults,
        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    try:
        ready = sim.stdout.readline()
        if not ready.startswith("ready"):
            raise RuntimeError("mtr508-sim did not start: %r (options %s)" % (ready, " ".join(faults)))
        command = [flash_tool, "write", "-p", link, "-H", hex_path, "--progress", "never", "--report", report]
        if engine == "fast":
            command.append("--fast")
        started = time.monotonic()
        try:
            tool = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True,
                                  timeout=timeout, stdin=subprocess.DEVNULL)
        except subprocess.TimeoutExpired:
            return "hang", time.monotonic() - started, None, "", None
        seconds = time.monotonic() - started
    finally:
        stop_process(sim)
    tail = tool.stderr.strip().splitlines()[-1:] if tool.stderr.strip() else []
    if tool.returncode < 0 or sanitizer_spoke(tool.stderr):
        return "crash", seconds, tool.returncode, tool.stderr[-500:], None
    try:
        with open(flash_path, "rb") as f:
            flash = f.read()
    except FileNotFoundError:
        flash = b""  # the simulator saved none: no image, and no record's hash, matches it
    records = read_records(report)
    problem = None
    if len(records) != 1 or records[0] is None:
        problem = "%d records" % len(records)
    elif records[0]["result"]["code"] != tool.returncode:
        problem = "record says exit %s" % records[0]["result"]["code"]
    elif tool.returncode == 0 and records[0]["firmware"]["span_sha256"] != sha256(flash):
        problem = "record's span hash is not the flash's"
    if tool.returncode != 0:
        return "failure", seconds, tool.returncode, " ".join(tail), problem
    if flash[:len(image)] == image:
        return "success", seconds, 0, "", problem
    return "false success", seconds, 0, " ".join(tail), problem


def tag_of(tail):
    return (re.findall(r"\b(?:error|warning)\[[a-z0-9-]+\]", tail) or ["(no tag)"])[-1]


def run_writes(args, tools, flash_tool, engines, work, hex_path, image):
    """The faults and busy scenarios: one simulated device per write. Returns the exit code."""
    # The same faults for both engines, write by write.
    rng = random.Random(args.seed)
    draw = draw_busy if args.scenario == "busy" else draw_faults
    draws = [draw(rng) for _ in range(args.n)]
    chosen = args.only if args.only is not None else range(args.n)
    jobs = [(engine, i, draws[i]) for i in chosen for engine in engines]
    results = {}
    started = time.monotonic()
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        futures = {pool.submit(one_write, tools, flash_tool, os.path.join(work, "%s-%d" % (engine, i)), hex_path, image,
                               engine, faults, args.timeout): (engine, i)
                   for engine, i, faults in jobs}
        for future in concurrent.futures.as_completed(futures):
            results[futures[future]] = future.result()
    elapsed = time.monotonic() - started

    print("scenario %s: %d writes per engine, %d x %d x %d bytes, data in pages %s of %d, fault seed %d, "
          "-j %d, %.0f s in all" % (args.scenario, len(chosen), PAGES, BLOCKS_PER_PAGE, BLOCK_SIZE,
                                     ",".join(map(str, DATA_PAGES)), PAGES, args.seed, args.jobs, elapsed))
    print("%-8s %8s %8s %14s %6s %6s %11s %10s" % ("engine", *CLASSES, "unrecorded", "mean s"))
    bad = []
    failures = {}
    for engine in engines:
        counts = dict.fromkeys(CLASSES, 0)
        unrecorded = 0
        seconds = []
        for (e, i), (kind, took, code, tail, problem) in sorted(results.items(), key=lambda r: r[0][1]):
            if e != engine:
                continue
            faults = draws[i]
            counts[kind] += 1
            seconds.append(took)
            if kind in ("false success", "hang", "crash"):
                bad.append("%s #%d %s: %s %s" % (engine, i, kind, " ".join(faults), tail))
            elif kind == "failure" and args.show_failures:
                print("%s #%d exit %s %s: %s" % (engine, i, code, tag_of(tail), " ".join(faults)))
            if problem and kind not in ("hang", "crash"):
                unrecorded += 1
                bad.append("%s #%d unrecorded (%s, exit %s): %s" % (engine, i, problem, code, " ".join(faults)))
        print("%-8s %8d %8d %14d %6d %6d %11d %10.2f" % (engine, *(counts[c] for c in CLASSES), unrecorded,
                                                      sum(seconds) / max(1, len(seconds))))
        failures[engine] = collections.Counter(
            "exit %s %s" % (code, tag_of(tail))
            for (e, _), (kind, _, code, tail, _) in results.items() if e == engine and kind == "failure")
    for engine in engines:
        if failures[engine]:
            print("%s failures: %s" % (engine, ", ".join("%s x%d" % (why, n) for why, n in sorted(
                failures[engine].items(), key=lambda item: -item[1]))))
    for line in bad:
        print(line)
    return 1 if bad else 0


class Slot:
    """One socket of the fixture: a simulator behind a port, its control FIFO and events file."""

    def __init__(self, tools, work, engine, index, seed):
        self.label = "s%d" % index
        self.link = os.path.join(work, "port%d" % index)
        self.control = os.path.join(work, "control%d" % index)
        self.events = os.path.join(work, "events%d.txt" % index)
        self.devices = []  # descriptions, in the order they were inserted
        self.first_record = []  # per device: how many of the slot's records came before it was inserted
        self.sim = subprocess.Popen(
            [os.path.join(tools, "mtr508-sim"), "--link", self.link, *GEOMETRY, "--fill", "00", "--seed", str(seed),
             "--control", self.control, "--events", self.events],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        if not self.sim.stdout.readline().startswith("ready"):
            raise RuntimeError("mtr508-sim did not start")
        # The simulator starts with a device of its own in the socket: out with it, unwritten.
        self.tell("remove")

    def tell(self, command):
        with open(self.control, "w") as control:
            control.write(command + "\n")

    def unplugged(self):
        """The devices that left the socket: description -> (passes, sha256 of the flash)."""
        gone = {}
        try:
            with open(self.events) as f:
                for line in f:
                    words = line.split()
                    if words and words[0] == "unplugged":
                        fields = dict(word.split("=", 1) for word in words[3:])
                        gone[words[2]] = (int(fields["passes"]), fields["sha256"])
        except FileNotFoundError:
            pass
        return gone


class StationWatch:
    """Follows a station's stdout and report file as they grow: per slot, how often it said it waits
    for a device, and its records. One thread reads both files for every operator."""

    def __init__(self, out, report, labels):
        self.files = {out: [0, b""], report: [0, b""]}
        self.out, self.report = out, report
        self.waiting = dict.fromkeys(labels, 0)
        self.records = {label: [] for label in labels}
        self.all_records = []
        self.changed = threading.Condition()
        self.done = threading.Event()
        self.thread = threading.Thread(target=self.follow)
        self.thread.start()

    def new_lines(self, path):
        where = self.files[path]
        try:
            with open(path, "rb") as f:
                f.seek(where[0])
                data = f.read()
        except FileNotFoundError:
            return []
        where[0] += len(data)
        lines = (where[1] + data).split(b"\n")
        where[1] = lines.pop()
        return [line.decode("utf-8", "replace") for line in lines]

    def read(self):
        changed = False
        for line in self.new_lines(self.out):
            label, _, text = line.partition(": ")
            if label in self.waiting and text.startswith("waiting for a device"):
                self.waiting[label] += 1
                changed = True
        for line in self.new_lines(self.report):
            if not line.strip():
                continue
            try:
                record = json.loads(line)
            except ValueError:
                record = None
            self.all_records.append(record)
            if record and record.get("slot") in self.records:
                self.records[record["slot"]].append(record)
            changed = True
        return changed

    def follow(self):
        while not self.done.wait(0.05):
            with self.changed:
                if self.read():
                    self.changed.notify_all()

    def wait_for(self, condition, limit, stopped=lambda: False):
        """Whether condition() came true within limit seconds (and before stopped() did)."""
        deadline = time.monotonic() + limit
        with self.changed:
            while not condition():
                left = deadline - time.monotonic()
                if left <= 0 or stopped():
                    return False
                self.changed.wait(min(left, 0.5))
        return True

    def finish(self):
        self.done.set()
        self.thread.join()
        with self.changed:
            self.read()


def replace_firmware(hex_path, original, others, rng, until):
    """Replaces, rewrites, truncates, spoils and removes the HEX file at random moments; the moves made."""
    moves = collections.Counter()
    while not until.wait(rng.uniform(0.05, 1.5)):
        move = rng.choice(("replace", "rewrite", "truncate", "garbage", "remove", "restore"))
        moves[move] += 1
        if move == "replace":  # another firmware, renamed over the file
            with open(hex_path + ".new", "w") as f:
                f.write(rng.choice(others))
            os.replace(hex_path + ".new", hex_path)
        elif move == "rewrite":  # another firmware written into the same file
            with open(hex_path, "w") as f:
                f.write(rng.choice(others))
        elif move == "truncate":
            with open(hex_path, "w") as f:
                f.write(original[:rng.randrange(0, len(original))])
        elif move == "garbage":
            with open(hex_path, "wb") as f:
                f.write(bytes(rng.randrange(256) for _ in range(rng.randrange(1, 400))))
        elif move == "remove":
            try:
                os.remove(hex_path)
            except FileNotFoundError:
                pass
        else:
            with open(hex_path, "w") as f:
                f.write(original)
    return moves


def run_station(args, tools, flash_tool, engine, work, hex_path, image, seed):
    """One station of --slots ports, -n devices through it; returns its counts and problems."""
    rng = random.Random(seed)
    replacing = args.scenario == "station-replace"
    folder = os.path.join(work, engine)
    os.makedirs(folder)
    station_hex = os.path.join(folder, "firmware.hex")
    with open(hex_path) as f:
        original = f.read()
    with open(station_hex, "w") as f:
        f.write(original)
    report = os.path.join(folder, "report.jsonl")
    out = os.path.join(folder, "out.txt")
    err = os.path.join(folder, "err.txt")
    slots = [Slot(tools, folder, engine, s, rng.randrange(1, 1 << 32)) for s in range(args.slots)]
    # Devices per slot, -n in all, each with the losses of its write and of its stay in the socket;
    # one in 20 is newer than the firmware (refused).
    per_slot = [args.n // args.slots + (1 if s < args.n % args.slots else 0) for s in range(args.slots)]
    number = 0
    plans = []
    # A slot's first device comes 0..6 s after the station waits for it: a firmware file read late
    # (as its first device arrives) would be read after the file changed.
    first_delays = [rng.uniform(0, 6) for _ in range(args.slots)]
    for s in range(args.slots):
        plan = []
        for _ in range(per_slot[s]):
            newer = rng.random() < 0.05
            plan.append(("%06d" % ((171116 if newer else 100000) + number), rng.uniform(0.03, 0.15),
                         rng.uniform(0.2, 0.3), rng.uniform(2.5, 4.5)))
            number += 1
        plans.append(plan)

    command = [flash_tool, "write", "--wait", "--progress", "never", "--report", report, "-H", station_hex]
    if engine == "fast":
        command.append("--fast")
    for slot in slots:
        command += ["-p", "%s=%s" % (slot.label, slot.link)]
    started = time.monotonic()
    with open(out, "w") as stdout, open(err, "w") as stderr:
        station = subprocess.Popen(command, stdout=stdout, stderr=stderr, stdin=subprocess.DEVNULL,
                                   start_new_session=True)
    watch = StationWatch(out, report, [slot.label for slot in slots])
    lost = []  # (slot, description, what): the operator gave up waiting
    abort = threading.Event()

    def station_gone():
        return station.poll() is not None or abort.is_set()

    def operator(slot, plan):
        for k, (description, write_loss, stay_loss, stay) in enumerate(plan):
            if not watch.wait_for(lambda: watch.waiting[slot.label] >= k + 1, 120, station_gone):
                lost.append((slot.label, description, "the station did not wait for a device"))
                return
            if k == 0:
                time.sleep(first_delays[slots.index(slot)])
            with watch.changed:
                before = len(watch.records[slot.label])
            slot.first_record.append(before)
            slot.devices.append(description)
            slot.tell("drop-rate %.3f" % write_loss)
            slot.tell("insert " + description)
            if not watch.wait_for(lambda: len(watch.records[slot.label]) > before, args.timeout, station_gone):
                lost.append((slot.label, description, "no record within %g s" % args.timeout))
            else:
                # Left in its socket on a lossy line, longer than the silence that counts as gone.
                slot.tell("drop-rate %.3f" % stay_loss)
                time.sleep(stay)
            slot.tell("remove")

    operators = [threading.Thread(target=operator, args=(slot, plans[s])) for s, slot in enumerate(slots)]
    for thread in operators:
        thread.start()
    until = threading.Event()
    moves = collections.Counter()
    replacer = None
    if replacing:
        # The other firmwares: other bytes, and the same bytes but the last page.
        others = [intel_hex(firmware_bytes(0x0F)), intel_hex(firmware_bytes(0x5A)),
                  intel_hex(firmware_bytes()[:-PAGE_BYTES] + firmware_bytes(0x33)[-PAGE_BYTES:])]
        # From the moment every slot's worker waits (the station has read the file) to the end.
        watch.wait_for(lambda: all(watch.waiting.values()), 60, station_gone)
        replacer = threading.Thread(target=lambda: moves.update(
            replace_firmware(station_hex, original, others, random.Random(seed + 1), until)))
        replacer.start()
    deadline = started + args.timeout + sum(len(p) for p in plans) * 30
    for thread in operators:
        thread.join(max(1, deadline - time.monotonic()))
    hang = any(thread.is_alive() for thread in operators)
    abort.set()
    until.set()
    if replacer:
        replacer.join()
    for thread in operators:
        thread.join()
    # Every device has gone and the station waits for the next: a stop (Ctrl+C) ends it.
    watch.wait_for(lambda: all(watch.waiting[slot.label] >= len(plans[s]) + 1 for s, slot in enumerate(slots)), 30,
                   lambda: station.poll() is not None)
    if station.poll() is None:
        station.send_signal(signal.SIGINT)
    try:
        code = station.wait(timeout=60)
    except subprocess.TimeoutExpired:
        hang = True
        station.kill()
        code = station.wait()
    elapsed = time.monotonic() - started
    watch.finish()
    for slot in slots:
        stop_process(slot.sim)

    with open(err, encoding="utf-8", errors="replace") as f:
        stderr_text = f.read()
    records = watch.all_records
    image_hash = sha256(image)  # the image over its extent, which is the device's span
    file_hash = sha256(original.encode())
    problems = []
    counts = collections.Counter()
    if hang:
        counts["hang"] += 1
        problems.append("hang: the station or an operator did not end")
    if code < 0 or sanitizer_spoke(stderr_text):
        counts["crash"] += 1
        problems.append("crash: exit %s %s" % (code, stderr_text[-300:]))
    for r in records:
        if r is None:
            counts["torn record"] += 1
            problems.append("a record that is no JSON")
        elif (r["firmware"]["image_sha256"] != image_hash or r["firmware"]["file_sha256"] != file_hash
              or r["firmware"]["span_sha256"] not in (None, image_hash)):
            counts["wrong image"] += 1
            problems.append("%s %s: recorded with firmware %s" % (r["slot"], r["description"], r["firmware"]))
    everyone = {description for slot in slots for description in slot.devices}
    for slot in slots:
        gone = slot.unplugged()
        mine = watch.records[slot.label]
        bounds = slot.first_record + [len(mine)]
        for k, description in enumerate(slot.devices):
            passes, flash_hash = gone.get(description, (None, None))
            recorded = mine[bounds[k]:bounds[k + 1]]
            counts["devices"] += 1
            if passes is None:
                problems.append("%s %s: never left the socket" % (slot.label, description))
                continue
            if passes > 1:
                counts["written twice"] += 1
                problems.append("%s %s: written %d times (%s)" % (
                    slot.label, description, passes, ", ".join(r["result"]["name"] for r in recorded)))
            if not recorded or passes > len(recorded):
                counts["without record"] += 1
                problems.append("%s %s: %d records, %d passes" % (slot.label, description, len(recorded), passes))
            if len(recorded) > 1:
                counts["recorded twice"] += 1
                problems.append("%s %s: %d records (%s)" % (slot.label, description, len(recorded),
                                                          ", ".join(r["result"]["name"] for r in recorded)))
            for r in recorded:
                if r["description"] in everyone and r["description"] != description:
                    problems.append("%s %s: a record of %r" % (slot.label, description, r["description"]))
                name = r["result"]["name"]
                if name == "done":
                    counts["done"] += 1
                    if flash_hash != image_hash:
                        counts["false done"] += 1
                        problems.append("%s %s: done, but its flash is %s" % (slot.label, description, flash_hash))
                elif r["result"]["code"] == 1:
                    counts["refused"] += 1
                    counts["refused %s" % r["result"]["tag"]] += 1
                else:
                    counts["failed"] += 1
                    counts["failed %s %s" % (r["result"]["code"], r["result"]["tag"])] += 1
            if description >= "171116" and passes:
                problems.append("%s %s: newer than the firmware, but written" % (slot.label, description))
        for r in mine[:bounds[0]]:
            problems.append("%s: a record before the first device (%s)" % (slot.label, r["result"]["name"]))
    for slot_label, description, what in lost:
        problems.append("%s %s: %s" % (slot_label, description, what))
    return {"counts": counts, "problems": problems, "code": code, "seconds": elapsed, "moves": moves,
            "records": len(records)}


def run_stations(args, tools, flash_tool, engines, work, hex_path, image):
    """The lossy-wait and station-replace scenarios: one station per engine. Returns the exit code."""
    results = {}
    seeds = dict.fromkeys(engines, args.seed)  # the same devices, losses and file changes for each engine
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, min(args.jobs, len(engines)))) as pool:
        futures = {pool.submit(run_station, args, tools, flash_tool, engine, work, hex_path, image, seeds[engine]): engine
                   for engine in engines}
        for future in concurrent.futures.as_completed(futures):
            results[futures[future]] = future.result()

    print("scenario %s: %d devices per engine over %d slots, %d x %d x %d bytes, seed %d, -j %d"
          % (args.scenario, args.n, args.slots, PAGES, BLOCKS_PER_PAGE, BLOCK_SIZE, args.seed, args.jobs))
    columns = ("devices", "done", "failed", "refused", "written twice", "false done", "without record",
               "recorded twice", "wrong image")
    print("%-8s %s %6s %8s" % ("engine", " ".join("%7s" % c if len(c) < 8 else c for c in columns), "exit", "wall s"))
    bad = False
    for engine in engines:
        r = results[engine]
        print("%-8s %s %6s %8.0f" % (engine, " ".join("%*d" % (max(7, len(c)), r["counts"][c]) for c in columns),
                                     r["code"], r["seconds"]))
    for engine in engines:
        r = results[engine]
        why = sorted((k, n) for k, n in r["counts"].items() if k.startswith(("failed ", "refused ")))
        if why:
            print("%s: %s" % (engine, ", ".join("%s x%d" % item for item in why)))
        if r["moves"]:
            print("%s: the HEX file changed %d times during the station (%s)" % (
                engine, sum(r["moves"].values()), ", ".join("%s x%d" % item for item in sorted(r["moves"].items()))))
        for line in r["problems"]:
            print("%s: %s" % (engine, line))
            bad = True
    return 1 if bad else 0


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--scenario", choices=SCENARIOS, default="faults", help="what goes wrong (default faults)")
    parser.add_argument("-n", type=int, default=100, help="writes (devices) per engine (default 100)")
    parser.add_argument("--bin", default=os.path.join(here, "..", "build", "release", "tools"),
                        help="the folder of mtr508-flash and mtr508-sim (default build/release/tools)")
    parser.add_argument("--flash-tool", help="the mtr508-flash to test, when not the one in --bin (the simulator "
                        "and the image still come from --bin)")
    parser.add_argument("--engines", default="write,fast", help="write, fast or both (default write,fast)")
    parser.add_argument("--seed", type=int, default=1, help="seed of the faults drawn (default 1)")
    parser.add_argument("--timeout", type=float, default=300, help="seconds before a write is a hang (default 300)")
    parser.add_argument("-j", "--jobs", type=int, default=1, help="writes (stations) at once (default 1)")
    parser.add_argument("--slots", type=int, default=8, help="ports of each station (default 8)")
    parser.add_argument("--only", type=lambda text: [int(i) for i in text.split(",")],
                        help="faults and busy: run only these writes (numbers as the output gives them, "
                        "I,J,...) of the -n drawn with --seed")
    parser.add_argument("--show-failures", action="store_true",
                        help="faults and busy: list each failure with its simulator options")
    args = parser.parse_args()
    tools = os.path.abspath(args.bin)
    flash_tool = os.path.abspath(args.flash_tool) if args.flash_tool else os.path.join(tools, "mtr508-flash")
    engines = [e for e in args.engines.split(",") if e]
    for engine in engines:
        if engine not in ("write", "fast"):
            parser.error("unknown engine: " + engine)
    if args.n < 1 or args.slots < 1:
        parser.error("-n and --slots take 1 or more")
    if args.only is not None and not all(0 <= i < args.n for i in args.only):
        parser.error("--only takes numbers below -n")

    with tempfile.TemporaryDirectory(prefix="fault-campaign-") as work:
        hex_path = os.path.join(work, "firmware.hex")
        with open(hex_path, "w") as f:
            f.write(intel_hex(firmware_bytes()))
        image_path = os.path.join(work, "image.bin")
        subprocess.run([os.path.join(tools, "mtr508-flash"), "check", "-H", hex_path, "--dump-image", image_path],
                       check=True, stdout=subprocess.DEVNULL)
        with open(image_path, "rb") as f:
            image = f.read(PAGES * PAGE_BYTES)
        if image != firmware_bytes():
            sys.exit("the image of the firmware is not its bytes")
        if args.scenario in ("faults", "busy"):
            return run_writes(args, tools, flash_tool, engines, work, hex_path, image)
        return run_stations(args, tools, flash_tool, engines, work, hex_path, image)


if __name__ == "__main__":
    sys.exit(main())
