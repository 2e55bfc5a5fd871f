#!/usr/bin/env python3
"""The station of the Windows build under wine64: mtr508-flash.exe writes several COM ports at
once, each mapped onto the link of a native mtr508-sim. Run by scripts/test.d/26-station-wine.sh,
which maps the ports and starts the Wine server; arguments: the exe, the simulator, the folder of
the links (a name with a blank, which every worker's command line must carry whole), the two COM
ports mapped onto its links "a" and "b", and the modem-line library for LD_PRELOAD."""
import hashlib
import json
import os
import signal
import subprocess
import sys
import time
import urllib.request

EXE, SIM, FOLDER, COM_A, COM_B, RIG = sys.argv[1:7]
SMALL = ["--pages", "16", "--blocks-per-page", "4", "--block-size", "64"]
SMALL_HEX = ":10000000000102030405060708090A0B0C0D0E0F78\n:00000001FF\n"
# The 4 KiB flash of a small device holding the small firmware.
IMAGE_SHA = hashlib.sha256(bytes(range(16)) + b"\xff" * 4080).hexdigest()
WRITING = "Йде запис! Заборонено переривати!"

failures = []
started = []  # every process started here, ended at the end whatever happened


def end_all():
    for process in started:
        if process.poll() is None:
            process.kill()
            process.wait()


def check(condition, what, *context):
    if not condition:
        failures.append(what)
        print("  FAILED: " + what)
        for text in context:
            print("    | " + str(text).replace("\n", "\n    | "))
    return condition


def read(path):
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            return f.read()
    except FileNotFoundError:
        return ""


def eventually(condition, seconds=60, station=None):
    """Whether condition comes to hold within seconds (false at once once station has ended)."""
    deadline = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > deadline or (station and station.process.poll() is not None and not condition()):
            return False
        time.sleep(0.05)
    return True


class Sim:
    """A native mtr508-sim behind one of the mapped links, with its events, control FIFO and log."""

    def __init__(self, name, options):
        self.link = os.path.join(FOLDER, name)
        self.events = os.path.join(FOLDER, name + ".events")
        self.control = os.path.join(FOLDER, name + ".control")
        self.log = os.path.join(FOLDER, name + ".log")
        for path in (self.events, self.log):
            if os.path.exists(path):
                os.remove(path)
        with open(self.log, "w") as log:
            self.process = subprocess.Popen(
                [SIM, "--link", self.link, "--events", self.events, "--control", self.control, "--verbose"]
                + options, stdout=subprocess.PIPE, stderr=log, stdin=subprocess.DEVNULL, text=True)
        started.append(self.process)
        ready = self.process.stdout.readline()
        if not ready.startswith("ready "):
            raise RuntimeError("mtr508-sim did not start: " + ready + read(self.log))

    def send(self, command):
        with open(self.control, "w") as fifo:
            fifo.write(command + "\n")

    def heard(self, frame):
        return frame in read(self.log)

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait()


class Station:
    """mtr508-flash.exe under Wine, its stdout and stderr in files."""

    def __init__(self, name, arguments, env=None):
        self.out = os.path.join(FOLDER, name + ".out")
        self.err = os.path.join(FOLDER, name + ".err")
        environment = dict(os.environ, LD_PRELOAD=RIG, **(env or {}))
        with open(self.out, "w") as out, open(self.err, "w") as err:
            # wine execs the loader in its own process: this pid is the station's.
            self.process = subprocess.Popen(["wine", EXE] + arguments, stdout=out, stderr=err,
                                            stdin=subprocess.DEVNULL, env=environment)
        started.append(self.process)

    def wait(self, seconds=60):
        try:
            return self.process.wait(timeout=seconds)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            check(False, "the station did not end", self.stdout(), self.stderr())
            return None

    def stdout(self):
        return read(self.out)

    def stderr(self):
        return read(self.err)


def worker_of(port):
    """The Linux pid of the station's worker for port, in this Wine prefix; None while there is none."""
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/cmdline" % entry, "rb") as f:
                command = f.read().replace(b"\0", b" ").decode("utf-8", "replace")
            with open("/proc/%s/environ" % entry, "rb") as f:
                environment = f.read().split(b"\0")
        except OSError:
            continue
        prefix = ("WINEPREFIX=" + os.environ["WINEPREFIX"]).encode()
        if prefix in environment and "--worker -p %s " % port in command:
            return int(entry)
    return None


def records(path):
    text = read(path)
    check(text == "" or text.endswith("\n"), "the report ends with a whole line", text)
    return [json.loads(line) for line in text.splitlines()]


def record_of(lines, port):
    found = [record for record in lines if record["port"] == port]
    return found[0] if len(found) == 1 else None


def report_path(name):
    path = os.path.join(FOLDER, name + ".jsonl")
    if os.path.exists(path):
        os.remove(path)
    return path


def hex_path(name="small.hex"):
    path = os.path.join(FOLDER, name)
    with open(path, "w", newline="") as f:
        f.write(SMALL_HEX)
    return path


def two_ports_written():
    """Two ports at once, one with a label, the firmware's file named beyond ASCII: both devices hold
    the image, two records."""
    firmware = hex_path("прошивка.hex")
    a = Sim("a", SMALL + ["--describe", "171001"])
    b = Sim("b", SMALL + ["--describe", "170512"])
    report = report_path("two")
    station = Station("two", ["write", "-p", COM_A, "-p", "left=" + COM_B, "-H", firmware, "--report", report])
    code = station.wait()
    out = station.stdout()
    check(code == 0, "exit 0 (%s)" % code, out, station.stderr())
    check(out.count(COM_A + ": result:       done (exit 0)\n") == 1, "the first port's result line", out)
    check(out.count("left: result:       done (exit 0)\n") == 1, "the labelled port's result line", out)
    check("station: " + COM_A + "  written 1  failed 0" in out, "the first port's summary", out)
    check("station: left   written 1  failed 0" in out, "the labelled port's summary", out)
    lines = records(report)
    check(len(lines) == 2, "two records", lines)
    for port, slot in ((COM_A, None), (COM_B, "left")):
        record = record_of(lines, port)
        if check(record is not None, "a record of " + port, lines):
            check(record["result"]["code"] == 0 and record["written"] is True, port + " written", record)
            check(record["slot"] == slot, port + "'s slot", record)
            check(record["firmware"]["source"] == "Z:" + firmware.replace("/", "\\"),
                  port + "'s firmware source, blank and all", record["firmware"])
    for sim, description in ((a, "171001"), (b, "170512")):
        sim.send("unplug")
        check(eventually(lambda: "unplugged" in read(sim.events), 10), "the device went", read(sim.events))
        check("unplugged 1 %s passes=1 sha256=%s" % (description, IMAGE_SHA) in read(sim.events),
              description + " holds the image, written once", read(sim.events))
        sim.stop()


def worker_ended_mid_write():
    """A worker killed, or hung and ended by the station, after its first erase: its port fails
    with 5 and the station records it; the other port is written."""
    # The silence allowed stays above a working worker's longest (its identification, about 3 s).
    cases = [
        ("killed", signal.SIGKILL, {}, "ended without its summary"),
        ("hung", signal.SIGSTOP, {"MTR508_WORKER_SILENCE_MS": "8000"}, "said nothing for 8.0 s and was ended"),
    ]
    for name, sent, env, words in cases:
        print(" case: " + name)
        victim = Sim("a", SMALL + ["--pages", "32", "--describe", "171001", "--answer-after", "20"])
        other = Sim("b", SMALL + ["--describe", "171001"])
        report = report_path(name)
        station = Station(name, ["write", "-p", COM_A, "-p", COM_B, "-H", hex_path(), "--report", report], env)
        check(eventually(lambda: victim.heard("<- k04000000"), 30, station), "the first erase", station.stderr())
        worker = worker_of(COM_A)
        if check(worker is not None, "the worker of " + COM_A + " found"):
            os.kill(worker, sent)
        code = station.wait()
        out, err = station.stdout(), station.stderr()
        check(code == 5, "exit 5 (%s)" % code, out, err)
        check(COM_A + ": error[worker]: The worker of " + COM_A + " " + words in err, "the worker's error", err)
        check("station: " + COM_A + "  written 0  failed 1" in out, "the failed port's summary", out)
        lines = records(report)
        check(len(lines) == 2, "two records", lines)
        record = record_of(lines, COM_A)
        if check(record is not None, "the failed port's record", lines):
            check(record["result"]["code"] == 5 and record["result"]["tag"] == "worker", "recorded as failed", record)
            check(record["phase"] == "partial" and record["written"] is False, "partly written", record)
        written = record_of(lines, COM_B)
        check(written is not None and written["result"]["code"] == 0, "the other port written", lines)
        victim.stop()
        other.stop()


def ctrl_c():
    """Two Ctrl+C during both writes: every worker stops and records its port, the station waits
    for them and ends with 130."""
    slow = SMALL + ["--pages", "32", "--describe", "171001", "--answer-after", "20"]
    a = Sim("a", slow)
    b = Sim("b", slow)
    report = report_path("ctrl-c")
    station = Station("ctrl-c", ["write", "-p", COM_A, "-p", COM_B, "-H", hex_path(), "--report", report])
    check(eventually(lambda: a.heard("<- k04000000") and b.heard("<- k04000000"), 30, station), "both erased",
          station.stderr())
    # Wine turns SIGINT into the console's Ctrl+C event of the process.
    station.process.send_signal(signal.SIGINT)
    time.sleep(0.2)
    station.process.send_signal(signal.SIGINT)
    code = station.wait()
    out, err = station.stdout(), station.stderr()
    check(code == 130, "exit 130 (%s)" % code, out, err)
    check(out.count(WRITING) == 2, "both had begun writing", out)
    lines = records(report)
    check(len(lines) == 2, "two records", lines, err)
    for record in lines:
        check(record["result"]["name"] == "cancelled" and record["result"]["tag"] == "cancelled",
              record["port"] + " cancelled", record)
        check(record["phase"] == "partial" and record["written"] is False, record["port"] + " partly written", record)
    a.stop()
    b.stop()


def board_status(station):
    """The station's /status.json, through the address its board note gives."""
    note = "note[board]: The station's board is at "
    if not eventually(lambda: note in station.stderr(), 30, station):
        return None
    # The first of the addresses the note names ("http://A:P/, http://B:P/").
    url = station.stderr().split(note, 1)[1].split()[0].rstrip(",")
    with urllib.request.urlopen(url + "status.json", timeout=10) as answer:
        return json.load(answer)


def wait_with_devices_swapped():
    """--wait --count 2: on each port a device is written, taken away (its port goes with it) and
    replaced; each device is written once and the station ends by itself. Its board is served by
    the Windows build too: a written slot shows there as done."""
    sims = [Sim("a", SMALL + ["--describe", "170901"]), Sim("b", SMALL + ["--describe", "170801"])]
    ports = [COM_A, COM_B]
    report = report_path("wait")
    station = Station("wait", ["write", "-p", COM_A, "-p", COM_B, "--wait", "--count", "2", "-H", hex_path(),
                               "--report", report, "--board", "127.0.0.1:0"])
    for sim, port, second in zip(sims, ports, ("170902", "170802")):
        gone = port + ": waiting for the device to be taken away"
        waiting = port + ": waiting for a device"
        if not check(eventually(lambda: gone in station.stdout(), 30, station), port + " written once", station.stdout(),
                     station.stderr()):
            break
        status = board_status(station)
        slot = next((slot for slot in (status or {}).get("slots", []) if slot["port"] == port), None)
        check(slot is not None and slot["state"] == "done" and slot["written"] == 1, port + " done on the board",
              status)
        sim.send("unplug")
        if not check(eventually(lambda: station.stdout().count(waiting) == 2, 30, station), port + " noticed the port gone",
                     station.stdout()):
            break
        sim.send("plug " + second)
    code = station.wait()
    out = station.stdout()
    check(code == 0, "exit 0 (%s)" % code, out, station.stderr())
    lines = records(report)
    check(sorted(record["description"] for record in lines) == ["170801", "170802", "170901", "170902"],
          "four records, one per device", lines)
    check(all(record["result"]["name"] == "done" for record in lines), "every device done", lines)
    for sim, port, first, second in zip(sims, ports, ("170901", "170801"), ("170902", "170802")):
        check("station: " + port + "  written 2  failed 0" in out, port + "'s summary", out)
        sim.send("unplug")
        check(eventually(lambda: read(sim.events).count("unplugged") == 2, 10), "both devices went",
              read(sim.events))
        for description in (first, second):
            check(" %s passes=1 sha256=%s" % (description, IMAGE_SHA) in read(sim.events),
                  description + " holds the image, written once", read(sim.events))
        sim.stop()


OTHER_HEX = ":10000000F0F1F2F3F4F5F6F7F8F9FAFBFCFDFEFF78\n:00000001FF\n"


def unrecorded():
    """Records that cannot be appended (a full disk): a single write and a station of two ports
    write their devices and end with 6, each saying so."""
    for name, ports in (("single", [COM_A]), ("station", [COM_A, COM_B])):
        print(" case: " + name)
        sims = [Sim(link, SMALL + ["--describe", "171001"]) for link, _ in zip(("a", "b"), ports)]
        arguments = ["write", "-H", hex_path(), "--report", "/dev/full"]
        for port in ports:
            arguments += ["-p", port]
        station = Station("unrecorded", arguments)
        code = station.wait()
        out, err = station.stdout(), station.stderr()
        check(code == 6, "exit 6 (%s)" % code, out, err)
        check(err.count("error[report]") == len(ports), "each port's report error", err)
        check(out.count("result:       written, not recorded, report (exit 6)") == len(ports), "each port's result", out)
        if len(ports) > 1:
            for port in ports:
                check("station: " + port + "  written 1  failed 0" in out, port + " counted as written", out)
        for sim in sims:
            sim.send("unplug")
            check(eventually(lambda: " 171001 passes=1 sha256=" + IMAGE_SHA in read(sim.events), 10),
                  "the device written once", read(sim.events))
            sim.stop()


def private_copies():
    """The files in the Wine prefix's folders for temporary files."""
    users = os.path.join(os.environ["WINEPREFIX"], "drive_c", "users")
    return {os.path.join(folder, name) for folder, _, names in os.walk(users)
            if os.path.basename(folder).lower() == "temp" for name in names}


def single_write_stopped():
    """A single write whose device goes silent at the first erase, stopped by Ctrl+C while that
    step is retried (once, or twice in a row): it ends at once, exit 130, with its warning and its
    one record, partly written."""
    for name, presses in (("one Ctrl+C", 1), ("two Ctrl+C", 2)):
        print(" case: " + name)
        sim = Sim("a", SMALL + ["--describe", "171001", "--mute-on", "04"])
        report = report_path("stopped")
        station = Station("stopped", ["write", "-p", COM_A, "-H", hex_path(), "--report", report])
        check(eventually(lambda: sim.heard("<- k04000000"), 30, station), "the first erase", station.stderr())
        # Into the retries of the unanswered erase.
        time.sleep(1.5)
        began = time.monotonic()
        for press in range(presses):
            if press:
                time.sleep(0.1)
            station.process.send_signal(signal.SIGINT)
        code = station.wait(15)
        print("  ended %.1f s after the first Ctrl+C" % (time.monotonic() - began))
        out, err = station.stdout(), station.stderr()
        check(code == 130, "exit 130 (%s)" % code, out, err)
        check("warning[cancelled]" in err, "the cancelled warning", err)
        lines = records(report)
        check(len(lines) == 1, "one record", lines, err)
        if lines:
            check(lines[0]["result"]["name"] == "cancelled" and lines[0]["phase"] == "partial"
                  and lines[0]["written"] is False, "recorded as stopped, partly written", lines[0])
        sim.stop()


def killed_worker_replaced_under_wait():
    """--wait --count 1 with the HEX file replaced once the station runs and a worker killed
    mid-write: the dead worker's port is recorded and shown failed while the station runs on, a new
    worker serves the slot once its device has been taken away, and every device, the one whose slot
    had none at the station's start too, is written the firmware of the station's start. The board,
    bound to every address, names addresses it can be opened at."""
    firmware = hex_path()
    victim = Sim("a", SMALL + ["--pages", "32", "--describe", "171001", "--answer-after", "20"])
    late = os.path.join(FOLDER, "b")
    if os.path.lexists(late):
        os.remove(late)
    report = report_path("replaced")
    copies = private_copies()
    station = Station("replaced", ["write", "-p", COM_A, "-p", COM_B, "--wait", "--count", "1", "-H", firmware,
                                   "--report", report, "--board", "0.0.0.0:0"])
    if not check(eventually(lambda: victim.heard("<- k04000000"), 30, station), "the first erase", station.stderr()):
        return
    with open(firmware, "w", newline="") as f:
        f.write(OTHER_HEX)
    first = worker_of(COM_A)
    if not check(first is not None, "the worker of " + COM_A + " found"):
        return
    os.kill(first, signal.SIGKILL)
    check(eventually(lambda: any(line["port"] == COM_A for line in records(report)), 10, station),
          "the dead worker's port recorded while the station runs", station.stdout(), station.stderr())
    check("error[worker]" in station.stderr(), "the worker's error", station.stderr())
    status = board_status(station)
    note = station.stderr().split("note[board]: The station's board is at ", 1)[-1].splitlines()[0]
    check("0.0.0.0" not in note and note.startswith("http://"), "the board's addresses", note)
    slot = next((slot for slot in (status or {}).get("slots", []) if slot["port"] == COM_A), None)
    check(slot is not None and slot["state"] == "failed", COM_A + " failed on the board", status)
    check(eventually(lambda: worker_of(COM_A) not in (None, first), 20, station), "a new worker for " + COM_A,
          station.stderr())
    # The device whose write was cut stays unwritten until taken away; then a fresh one is written.
    victim.send("unplug")
    check(eventually(lambda: station.stdout().count(COM_A + ": waiting for a device") >= 2, 30, station),
          COM_A + " waits for a device again", station.stdout())
    victim.send("plug 171002")
    second = Sim("b", SMALL + ["--describe", "171001"])
    code = station.wait()
    out, err = station.stdout(), station.stderr()
    check(code == 5, "exit 5 (%s)" % code, out, err)
    check(private_copies() == copies, "the workers' firmware copies removed", private_copies() - copies)
    check("station: " + COM_A + "  written 1  failed 1" in out, COM_A + "'s summary", out)
    check("station: " + COM_B + "  written 1  failed 0" in out, COM_B + "'s summary", out)
    lines = records(report)
    check(sorted((line["port"], line["result"]["code"]) for line in lines) == [(COM_A, 0), (COM_A, 5), (COM_B, 0)],
          "three records: the dead worker's and two devices written", lines)
    check(len({line["firmware"]["image_sha256"] for line in lines}) == 1, "one image in every record", lines)
    large = hashlib.sha256(bytes(range(16)) + b"\xff" * 8176).hexdigest()  # the 8 KiB device's flash
    for sim, description, image in ((victim, "171002", large), (second, "171001", IMAGE_SHA)):
        sim.send("unplug")
        gone = " %s passes=" % description
        check(eventually(lambda: gone in read(sim.events), 10), "the device went", read(sim.events))
        check(" %s passes=1 sha256=%s" % (description, image) in read(sim.events),
              description + " holds the station's firmware, written once", read(sim.events))
        sim.stop()


for case in (two_ports_written, worker_ended_mid_write, ctrl_c, wait_with_devices_swapped, single_write_stopped,
             killed_worker_replaced_under_wait, unrecorded):
    # STATION_WINE_CASES=name,name runs only those.
    if os.environ.get("STATION_WINE_CASES") and case.__name__ not in os.environ["STATION_WINE_CASES"].split(","):
        continue
    print(case.__name__)
    began = time.monotonic()
    count = len(failures)
    try:
        case()
    except Exception as error:  # a case that breaks is a failed case; the next ones still run
        check(False, "%s raised %r" % (case.__name__, error))
    print("  %s (%.1f s)" % ("ok" if len(failures) == count else "FAILED", time.monotonic() - began))
    end_all()
sys.exit(1 if failures else 0)
