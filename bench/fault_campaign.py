#!/usr/bin/env python3
"""Fault campaign: many writes into mtr508-sim, each with faults drawn at random, per engine.

Each write starts a fresh simulated device (a small geometry, flash programmed to 00 so that a
page left unerased shows) with its own faults: lost answers (--drop-rate), late answers in order
(--answer-after MS:SPREAD), a busy device that loses frames (--busy-ms), line noise
(--garbage-rate), answers in two pieces (--split-rate) and now and then a hang-up
(--hangup-after). It writes a firmware whose blank pages lie among data pages with
`mtr508-flash write` (the Write command's engine) or `write --fast`, then compares the flash the
simulator saved with the firmware's image over the device's span. Each write is one of:

  success        exit 0 and the flash holds the image
  failure        a non-zero exit (the tool said the write did not succeed)
  false success  exit 0 but the flash differs from the image
  hang           the tool did not end within --timeout seconds
  crash          the tool ended by a signal or a sanitizer spoke

    bench/fault_campaign.py [-n 100] [--bin build/release/tools] [--flash-tool PATH]
                            [--engines write,fast] [--seed 1] [--timeout 300] [-j 1]

Exits 1 when any write was a false success, a hang or a crash.
"""
import argparse
import collections
import concurrent.futures
import os
import random
import re
import signal
import subprocess
import sys
import tempfile
import time

PAGES, BLOCKS_PER_PAGE, BLOCK_SIZE = 12, 2, 32
PAGE_BYTES = BLOCKS_PER_PAGE * BLOCK_SIZE
DATA_PAGES = (0, 3, 4, 8, 11)  # the others are left blank (all FF): only erased by --fast
CLASSES = ("success", "failure", "false success", "hang", "crash")


def firmware_bytes():
    data = bytearray(b"\xff" * (PAGES * PAGE_BYTES))
    for page in DATA_PAGES:
        for i in range(PAGE_BYTES):
            data[page * PAGE_BYTES + i] = (page * 37 + i * 11) % 0xF0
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


def draw_faults(rng):
    """Simulator options for one write: each fault on or off, and how much."""
    faults = ["--seed", str(rng.randrange(1, 1 << 32))]
    if rng.random() < 0.6:
        faults += ["--drop-rate", "%.3f" % rng.uniform(0.01, 0.15)]
    if rng.random() < 0.6:
        faults += ["--answer-after", "%d:%d" % (rng.randrange(0, 30), rng.randrange(0, 40))]
    if rng.random() < 0.5:
        faults += ["--busy-ms", str(rng.randrange(1, 30))]
    if rng.random() < 0.3:
        faults += ["--garbage-rate", "%.3f" % rng.uniform(0.01, 0.1)]
    if rng.random() < 0.3:
        faults += ["--split-rate", "%.3f" % rng.uniform(0.05, 0.5)]
    if rng.random() < 0.1:
        faults += ["--hangup-after", str(rng.randrange(5, 60))]
    return faults


def sanitizer_spoke(text):
    return "Sanitizer" in text or "runtime error:" in text


def one_write(tools, flash_tool, folder, hex_path, image, engine, faults, timeout):
    """Runs one write; returns (class, seconds, exit code, tail of the tool's stderr)."""
    os.makedirs(folder)
    link = os.path.join(folder, "port")
    flash_path = os.path.join(folder, "flash.bin")
    sim = subprocess.Popen(
        [os.path.join(tools, "mtr508-sim"), "--link", link, "--flash-out", flash_path, "--pages", str(PAGES),
         "--blocks-per-page", str(BLOCKS_PER_PAGE), "--block-size", str(BLOCK_SIZE), "--describe", "171001",
         "--fill", "00"] + faults,
        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    try:
        ready = sim.stdout.readline()
        if not ready.startswith("ready"):
            raise RuntimeError("mtr508-sim did not start: %r (options %s)" % (ready, " ".join(faults)))
        command = [flash_tool, "write", "-p", link, "-H", hex_path, "--progress", "never"]
        if engine == "fast":
            command.append("--fast")
        started = time.monotonic()
        try:
            tool = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True,
                                  timeout=timeout, stdin=subprocess.DEVNULL)
        except subprocess.TimeoutExpired:
            return "hang", time.monotonic() - started, None, ""
        seconds = time.monotonic() - started
    finally:
        if sim.poll() is None:
            sim.send_signal(signal.SIGTERM)
        try:
            sim.wait(timeout=10)
        except subprocess.TimeoutExpired:
            sim.kill()
            sim.wait()
    tail = tool.stderr.strip().splitlines()[-1:] if tool.stderr.strip() else []
    if tool.returncode < 0 or sanitizer_spoke(tool.stderr):
        return "crash", seconds, tool.returncode, tool.stderr[-500:]
    if tool.returncode != 0:
        return "failure", seconds, tool.returncode, " ".join(tail)
    with open(flash_path, "rb") as f:
        flash = f.read()
    if flash[:len(image)] == image:
        return "success", seconds, 0, ""
    return "false success", seconds, 0, " ".join(tail)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("-n", type=int, default=100, help="writes per engine (default 100)")
    parser.add_argument("--bin", default=os.path.join(here, "..", "build", "release", "tools"),
                        help="the folder of mtr508-flash and mtr508-sim (default build/release/tools)")
    parser.add_argument("--flash-tool", help="the mtr508-flash to test, when not the one in --bin (the simulator "
                        "and the image still come from --bin)")
    parser.add_argument("--engines", default="write,fast", help="write, fast or both (default write,fast)")
    parser.add_argument("--seed", type=int, default=1, help="seed of the faults drawn (default 1)")
    parser.add_argument("--timeout", type=float, default=300, help="seconds before a write is a hang (default 300)")
    parser.add_argument("-j", "--jobs", type=int, default=1, help="writes at once (default 1)")
    args = parser.parse_args()
    tools = os.path.abspath(args.bin)
    flash_tool = os.path.abspath(args.flash_tool) if args.flash_tool else os.path.join(tools, "mtr508-flash")
    engines = [e for e in args.engines.split(",") if e]
    for engine in engines:
        if engine not in ("write", "fast"):
            parser.error("unknown engine: " + engine)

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

        # The same faults for both engines, write by write.
        rng = random.Random(args.seed)
        draws = [draw_faults(rng) for _ in range(args.n)]
        jobs = [(engine, i, faults) for i, faults in enumerate(draws) for engine in engines]
        results = {}
        with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
            futures = {pool.submit(one_write, tools, flash_tool, os.path.join(work, "%s-%d" % (engine, i)), hex_path, image,
                                   engine, faults, args.timeout): (engine, i)
                       for engine, i, faults in jobs}
            for future in concurrent.futures.as_completed(futures):
                results[futures[future]] = future.result()

    print("%d writes per engine, %d x %d x %d bytes, data in pages %s of %d, fault seed %d"
          % (args.n, PAGES, BLOCKS_PER_PAGE, BLOCK_SIZE, ",".join(map(str, DATA_PAGES)), PAGES, args.seed))
    print("%-8s %8s %8s %14s %6s %6s %10s" % ("engine", *CLASSES, "mean s"))
    bad = []
    failures = {}
    for engine in engines:
        counts = dict.fromkeys(CLASSES, 0)
        seconds = []
        for (e, i), (kind, took, code, tail) in sorted(results.items(), key=lambda r: r[0][1]):
            if e != engine:
                continue
            faults = draws[i]
            counts[kind] += 1
            seconds.append(took)
            if kind in ("false success", "hang", "crash"):
                bad.append("%s #%d %s: %s %s" % (engine, i, kind, " ".join(faults), tail))
        print("%-8s %8d %8d %14d %6d %6d %10.2f" % (engine, *(counts[c] for c in CLASSES),
                                                 sum(seconds) / max(1, len(seconds))))
        failures[engine] = collections.Counter(
            "exit %s %s" % (code, (re.findall(r"\b(?:error|warning)\[[a-z0-9-]+\]", tail) or ["(no tag)"])[-1])
            for (e, _), (kind, _, code, tail) in results.items() if e == engine and kind == "failure")
    for engine in engines:
        if failures[engine]:
            print("%s failures: %s" % (engine, ", ".join("%s x%d" % (why, n) for why, n in sorted(
                failures[engine].items(), key=lambda item: -item[1]))))
    for line in bad:
        print(line)
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
