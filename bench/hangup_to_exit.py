#!/usr/bin/env python3
"""Time from a device's hang-up in the middle of a write to the end of mtr508-flash.

The simulated device answers a number of frames, then hangs its terminal up (as a pulled USB
adapter does) and exits; the time from its exit to the exit of mtr508-flash is measured, over
several runs, each hanging up at another point of the write.

    bench/hangup_to_exit.py [build/release/tools]
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time

tools = sys.argv[1] if len(sys.argv) > 1 else "build/release/tools"
sim_program = os.path.join(tools, "mtr508-sim")
flash_program = os.path.join(tools, "mtr508-flash")
times = []
codes = set()
for frames in (40, 60, 150, 300, 451, 700, 909, 1000):
    with tempfile.TemporaryDirectory() as work:
        link = os.path.join(work, "port")
        sim = subprocess.Popen([sim_program, "--link", link, "--describe", "171001", "--hangup-after", str(frames)],
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        if not sim.stdout.readline().startswith("ready"):
            sys.exit("mtr508-sim did not start")
        tool = subprocess.Popen([flash_program, "write", "--port", link, "--progress", "never"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        while sim.poll() is None:
            time.sleep(0.0005)
        hung_up = time.monotonic()
        tool.wait(timeout=60)
        times.append((time.monotonic() - hung_up) * 1000)
        codes.add(tool.returncode)
print(f"hang-up to exit over {len(times)} runs: median {statistics.median(times):.1f} ms, "
      f"max {max(times):.1f} ms; exit codes {sorted(codes)}")
