#!/usr/bin/env python3
"""Time from Ctrl+C (SIGINT, once or twice, 20 ms apart) to the end of mtr508-flash write, at each
moment of a write, with both engines, against willing, silent, lossy, busy and late devices.

Each run starts the simulated device (its frame log on) and a write with --report, waits until the
device has heard the frame that marks the moment, sends SIGINT (a second one 20 ms later when
pressed twice) and measures the time from the first signal to the tool's end. Each run is checked:
exit 130 with a warning[cancelled] and one record of phase untouched, partial or complete, the
moment's or a later one (exit 0 and a complete record when the write ended before the signal), never a
death by signal. A write that ended before its moment came (a lossy device refused, say) is
counted as "N first" and not judged. The table gives the phases, the exit codes and the largest
time per moment.

    bench/stop_to_exit.py [build/release/tools] [runs per case] [part of a moment's name]
"""
import json
import os
import signal
import subprocess
import sys
import tempfile
import time

tools = sys.argv[1] if len(sys.argv) > 1 else "build/release/tools"
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 3
only = sys.argv[3] if len(sys.argv) > 3 else ""  # the moments whose names hold this
sim_program = os.path.join(tools, "mtr508-sim")
flash_program = os.path.join(tools, "mtr508-flash")
geometry = ["--pages", "16", "--blocks-per-page", "4", "--block-size", "64"]
hex_text = ":10000000000102030405060708090A0B0C0D0E0F78\n:00000001FF\n"

# moment: (device options, frame the device has heard, how many times, the phase a stop finds at
# the least: a later one when the write has moved on before the signal lands)
moments = {
    "wake-ups (port just opened)": ([], "host opened the port", 1, "untouched"),
    "identification": (["--answer-after", "450"], "<- k0202;", 1, "untouched"),
    "first erase": ([], "<- k04000000", 1, "partial"),
    "retries of page 0's erase": (["--mute-after", "2"], "<- k04000000", 3, "partial"),
    "mid-page": (["--answer-after", "3"], "<- k05", 2, "partial"),
    "mid-page, 30 % lost": (["--drop-rate", "0.3"], "<- k05", 2, "partial"),
    "mid-page, busy 40 ms": (["--busy-ms", "40"], "<- k05", 2, "partial"),
    "mid-page, answers 60 ms late": (["--answer-after", "60"], "<- k05", 2, "partial"),
    "final reset": ([], "<- k0101;", 1, "complete"),
}

failures = 0
print(f"{'moment':32} {'engine':9} {'presses':7} {'phases':22} {'codes':10} {'max ms':>7}")
order = ["untouched", "partial", "complete"]
for name, (device, frame, count, least) in moments.items():
    if only not in name:
        continue
    for engine in ([], ["--fast"]):
        for presses in (1, 2):
            took, seen_codes, seen_phases = [], set(), set()
            for run in range(runs):
                with tempfile.TemporaryDirectory() as work:
                    link = os.path.join(work, "port")
                    log_path = os.path.join(work, "sim.log")
                    report = os.path.join(work, "report.jsonl")
                    with open(os.path.join(work, "small.hex"), "w") as hex_file:
                        hex_file.write(hex_text)
                    with open(log_path, "w") as log:
                        sim = subprocess.Popen([sim_program, "--link", link, "--describe", "171001", "--verbose",
                                                "--seed", str(run + 1)] + geometry + device,
                                               stdout=subprocess.PIPE, stderr=log, text=True)
                    if not sim.stdout.readline().startswith("ready"):
                        sys.exit("mtr508-sim did not start")
                    tool = subprocess.Popen([flash_program, "write", "--port", link, "-H",
                                             os.path.join(work, "small.hex"), "--report", report,
                                             "--progress", "never"] + engine,
                                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
                    deadline = time.monotonic() + 60
                    while time.monotonic() < deadline and tool.poll() is None:
                        with open(log_path) as log:
                            if log.read().count(frame) >= count:
                                break
                        time.sleep(0.001)
                    if tool.poll() is not None:
                        # Ended (refused, failed or written) before the moment came: not a stop.
                        tool.communicate()
                        sim.send_signal(signal.SIGTERM)
                        sim.wait()
                        seen_codes.add(f"{tool.returncode} first")
                        continue
                    stopped = time.monotonic()
                    tool.send_signal(signal.SIGINT)
                    if presses == 2:
                        time.sleep(0.02)
                        if tool.poll() is None:
                            tool.send_signal(signal.SIGINT)
                    err = tool.communicate(timeout=120)[1]
                    took.append((time.monotonic() - stopped) * 1000)
                    sim.send_signal(signal.SIGTERM)
                    sim.wait()
                    code = tool.returncode
                    seen_codes.add(code)
                    lines = []
                    if os.path.exists(report):
                        with open(report) as records:
                            lines = records.read().splitlines()
                    phase = json.loads(lines[0])["phase"] if len(lines) == 1 else None
                    seen_phases.add(phase)
                    good = (len(lines) == 1 and
                            ((code == 130 and "warning[cancelled]" in err and phase in order[order.index(least):]) or
                             (code == 0 and phase == "complete")))
                    if not good:
                        failures += 1
                        print(f"  FAILED: {name} {engine} x{presses}: exit {code}, {len(lines)} records, "
                              f"phase {phase}\n{err}")
            print(f"{name:32} {' '.join(engine) or 'specified':9} {presses:7} "
                  f"{','.join(sorted(str(p) for p in seen_phases)):22} "
                  f"{','.join(str(c) for c in sorted(seen_codes, key=str)):10} "
                  f"{max(took) if took else 0:7.0f}")
print("every run as expected" if failures == 0 else f"{failures} runs not as expected")
sys.exit(1 if failures else 0)
