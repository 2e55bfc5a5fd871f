#!/usr/bin/env python3
"""The station: several ports at once, and the wait loop with devices swapped behind the ports.

1. Four simulated devices written at once (mtr508-flash write -p A -p B -p C -p D) against one
   written alone, in the same run, alternating, three times each: the ratio of the median wall
   times. Once with the line paced as a serial line at 115200 baud (what a real device costs),
   once unpaced (the simulator answers at once: what the processes themselves cost).
2. mtr508-flash write --wait --count 5 over two ports, the devices behind each port swapped
   through the simulator's control FIFO as soon as the station waits for the last one to go:
   every record present and right (the device's description, the result, the SHA-256 that the
   device's own flash has when it is unplugged), and no device written twice (each device's
   page 0 erased once).

    bench/station.py [build/release/tools]
"""
import json
import os
import statistics
import subprocess
import sys
import tempfile
import threading
import time

tools = sys.argv[1] if len(sys.argv) > 1 else "build/release/tools"
sim_program = os.path.join(tools, "mtr508-sim")
flash_program = os.path.join(tools, "mtr508-flash")


def start_sim(link, *options):
    sim = subprocess.Popen([sim_program, "--link", link, "--describe", "171001", *options],
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    if not sim.stdout.readline().startswith("ready"):
        sys.exit("mtr508-sim did not start")
    return sim


def timed_write(ports):
    arguments = [flash_program, "write", "--progress", "never", "-q"]
    for port in ports:
        arguments += ["-p", port]
    start = time.monotonic()
    code = subprocess.run(arguments, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode
    elapsed = time.monotonic() - start
    if code != 0:
        sys.exit(f"write {ports} ended with {code}")
    return elapsed


def parallel_ratio(label, sim_options):
    with tempfile.TemporaryDirectory() as work:
        links = [os.path.join(work, f"port{i}") for i in range(4)]
        sims = [start_sim(link, *sim_options) for link in links]
        try:
            alone, together = [], []
            for _ in range(3):
                alone.append(timed_write(links[:1]))
                together.append(timed_write(links))
        finally:
            for sim in sims:
                sim.terminate()
                sim.wait()
    one, four = statistics.median(alone), statistics.median(together)
    print(f"{label}: 1 port {one:.2f} s, 4 ports {four:.2f} s (medians of 3): ratio {four / one:.2f}")


def count_in(path, text):
    try:
        with open(path, encoding="utf-8") as f:
            return f.read().count(text)
    except FileNotFoundError:
        return 0


def eventually(condition, limit=120):
    deadline = time.monotonic() + limit
    while not condition():
        if time.monotonic() > deadline:
            raise TimeoutError("the station did not get there")
        time.sleep(0.02)


def wait_loop(devices_per_port=5, ports=2):
    with tempfile.TemporaryDirectory() as work:
        report = os.path.join(work, "report.jsonl")
        out = os.path.join(work, "out.txt")
        links, controls, events, sims = [], [], [], []
        for p in range(ports):
            links.append(os.path.join(work, f"port{p}"))
            controls.append(os.path.join(work, f"control{p}"))
            events.append(os.path.join(work, f"events{p}.txt"))
            sims.append(start_sim(links[p], "--describe", f"17{p + 1:02d}01", "--control", controls[p],
                                  "--events", events[p]))
        arguments = [flash_program, "write", "--wait", "--count", str(devices_per_port), "--report", report,
                     "--progress", "never"]
        for link in links:
            arguments += ["-p", link]
        start = time.monotonic()
        with open(out, "w") as stdout:
            station = subprocess.Popen(arguments, stdout=stdout, stderr=subprocess.DEVNULL)

        def operator(p):
            # The line operator of one port: takes each written device away and plugs the next.
            for device in range(1, devices_per_port):
                eventually(lambda: count_in(out, f"{links[p]}: waiting for the device to be taken away") == device)
                with open(controls[p], "w") as control:
                    control.write("unplug\n")
                eventually(lambda: count_in(out, f"{links[p]}: waiting for a device") == device + 1)
                with open(controls[p], "w") as control:
                    control.write(f"plug 17{p + 1:02d}{device + 1:02d}\n")

        operators = [threading.Thread(target=operator, args=(p,)) for p in range(ports)]
        for thread in operators:
            thread.start()
        code = station.wait(timeout=600)
        elapsed = time.monotonic() - start
        for thread in operators:
            thread.join()
        for p in range(ports):
            with open(controls[p], "w") as control:
                control.write("unplug\n")
            eventually(lambda: count_in(events[p], "unplugged") == devices_per_port)
            sims[p].terminate()
            sims[p].wait()

        with open(report, encoding="utf-8") as f:
            records = [json.loads(line) for line in f]
        unplugged = {}
        for path in events:
            with open(path) as f:
                for line in f:
                    words = line.split()
                    if words[0] == "unplugged":
                        unplugged[words[2]] = dict(word.split("=") for word in words[3:])
        problems = []
        if code != 0:
            problems.append(f"exit code {code}")
        if len(records) != ports * devices_per_port:
            problems.append(f"{len(records)} records")
        seen = set()
        for r in records:
            description = r["description"]
            device = unplugged.get(description)
            if description in seen:
                problems.append(f"{description} recorded twice")
            seen.add(description)
            if r["result"]["name"] != "done":
                problems.append(f"{description}: {r['result']}")
            if device is None or device["passes"] != "1":
                problems.append(f"{description}: written {device and device['passes']} times")
            elif device["sha256"] != r["firmware"]["sha256"]:
                problems.append(f"{description}: flash differs from the recorded firmware")
        for p in range(ports):
            mine = [r["description"] for r in records if r["port"] == links[p]]
            expected = [f"17{p + 1:02d}{d:02d}" for d in range(1, devices_per_port + 1)]
            if mine != expected:
                problems.append(f"port {p}: {mine}")
        print(f"--wait --count {devices_per_port} over {ports} ports: {len(records)} records, "
              f"{len(unplugged)} devices unplugged, {elapsed:.1f} s in all; "
              + ("every record present and right, no device written twice" if not problems
                 else "PROBLEMS: " + "; ".join(problems)))
        return not problems


parallel_ratio("paced at 115200 baud", ["--line-rate", "115200"])
parallel_ratio("unpaced", [])
sys.exit(0 if wait_loop() else 1)
