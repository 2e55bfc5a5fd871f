#!/usr/bin/env python3
"""The station: many ports at once, its CPU time per device, its board, and the wait loop.

1. Sixteen simulated devices written at once (mtr508-flash write --fast -p A ... -p P) against one
   written alone, the line paced as a serial line at 115200 baud (what a real device costs):
   alternating, several runs each (each round in another order), the ratio of the median wall
   times. Then the same unpaced (the simulator answers at once: what the processes cost).
2. The station's CPU time per written device: the station process's own user + system time, and
   the station's with its workers'. Both come from the kernel once the station has ended, so
   nothing is sampled while it runs:
   - the bench waits for the station's end with waitid(WEXITED | WNOWAIT), which leaves the
     station a zombie, not yet reaped. A zombie's /proc/PID/stat still holds its final counters:
     utime and stime of the whole process (every thread, ended ones included) and cutime and
     cstime of the children it reaped. Nothing can run in the process any more, so the figures are
     final, and the station's own time (utime + stime) is apart from its workers';
   - then os.wait4 reaps it: its rusage is the station's with every child it waited for, that is
     its workers (the station waits for each one before its summary; each worker is a child of
     its own that reaps nothing). That is station + workers, in microseconds.
   /proc counts in whole clock ticks (10 ms at 100 Hz), each figure cut down: utime + stime is at
   most 2 ticks short of the station's own time, and the rusage less cutime + cstime at most 2
   ticks long; the bench takes the midpoint, within one tick (10 ms a run, under 1 ms a device
   with 16 ports), and the CPU columns give the mean over the runs, which evens the cutting out
   further (the wall times are medians).
   One port alone is no station (the write runs in the process itself): its row gives the
   process's CPU time per device in the station + workers column.
3. The board: the same 16-port paced run with --board 127.0.0.1:PORT and the board's page open in
   Debian's chromium throughout (bench/board-open/open-board.js under playwright-core: chromium
   starts before the first run; the page is loaded as the first board run's station starts, tried
   again every 20 ms until the station serves it, and then stays open, as on an operator's screen,
   its EventSource finding each later station on the same address by itself; a run counts once
   the page's events stream from its station has answered), in the same rounds as 1; the change of the 16-port ratio with the board against without, in %, and
   the CPU time that chromium and node spent meanwhile (their processes' /proc/PID/stat, before
   the station starts and once it has ended; a chromium process that ends meanwhile is not
   counted: the page's renderer stays). Skipped
   with a line when this mtr508-flash has no --board (its write --help does not name it) or when
   node or chromium are missing. playwright-core is installed with npm ci into
   BUILD/board-open/node_modules from bench/board-open's package-lock.json.
4. mtr508-flash write --wait --count 5 over two ports, the devices behind each port swapped
   through the simulator's control FIFO as soon as the station waits for the last one to go:
   every record present and right (the device's description, the result, the SHA-256 that the
   device's own flash has when it is unplugged), and no device written twice (each device's
   page 0 erased once).

    bench/station.py [--bin build/release/tools] [--ports 16] [--runs 5] [--unpaced-runs 3]

Exits 1 when a write failed or the wait loop went wrong; the figures are reported, not judged.
"""
import argparse
import json
import os
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

here = os.path.dirname(os.path.abspath(__file__))
parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
parser.add_argument("tools", nargs="?", help=argparse.SUPPRESS)
parser.add_argument("--bin", default="build/release/tools", help="the folder of mtr508-flash and mtr508-sim")
parser.add_argument("--ports", type=int, default=16, help="ports written at once")
parser.add_argument("--runs", type=int, default=5, help="paced runs of each kind")
parser.add_argument("--unpaced-runs", type=int, default=3, help="unpaced runs of each kind")
options = parser.parse_args()
if options.ports < 2 or options.runs < 1 or options.unpaced_runs < 1:
    parser.error("--ports takes 2 or more, --runs and --unpaced-runs 1 or more")
tools = options.tools or options.bin
sim_program = os.path.join(tools, "mtr508-sim")
flash_program = os.path.join(tools, "mtr508-flash")
board_folder = os.path.join(os.path.dirname(os.path.abspath(tools)), "board-open")
clock_ticks = os.sysconf("SC_CLK_TCK")


def start_sim(link, *sim_options):
    sim = subprocess.Popen([sim_program, "--link", link, "--describe", "171001", *sim_options],
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    if not sim.stdout.readline().startswith("ready"):
        sys.exit("mtr508-sim did not start")
    return sim


def zombie_times(pid):
    """(own, children): utime + stime and cutime + cstime of an ended, unreaped process, in seconds."""
    with open(f"/proc/{pid}/stat") as f:
        text = f.read()
    fields = text[text.rindex(")") + 2:].split()  # after "pid (comm) ": fields[0] is the state
    if fields[0] != "Z":
        raise RuntimeError(f"process {pid} is in state {fields[0]}, not a zombie")
    own = (int(fields[11]) + int(fields[12])) / clock_ticks
    return own, (int(fields[13]) + int(fields[14])) / clock_ticks


class Run:
    """One mtr508-flash write: wall time, its own CPU time, and its CPU time with its children's."""

    def __init__(self, ports, extra=()):
        arguments = [flash_program, "write", "--fast", "--progress", "never", "-q", *extra]
        for port in ports:
            arguments += ["-p", port]
        self.ports = ports
        self.start = time.monotonic()
        self.process = subprocess.Popen(arguments, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def finish(self):
        pid = self.process.pid
        os.waitid(os.P_PID, pid, os.WEXITED | os.WNOWAIT)
        self.wall = time.monotonic() - self.start
        own, children = zombie_times(pid)
        _, status, usage = os.wait4(pid, 0)
        self.process.returncode = os.waitstatus_to_exitcode(status)
        self.total = usage.ru_utime + usage.ru_stime
        # own is at most 2 ticks short (utime and stime are each cut to whole ticks), total - children
        # at most 2 ticks long: the midpoint is within a tick of the station's own time.
        self.own = (own + self.total - children) / 2
        if self.process.returncode != 0:
            sys.exit(f"write over {len(self.ports)} ports ended with {self.process.returncode}")
        return self


def free_tcp_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def board_missing():
    """Why the board part cannot run, or None."""
    help_text = subprocess.run([flash_program, "write", "--help"], capture_output=True, text=True).stdout
    if "--board" not in help_text:
        return "this mtr508-flash has no --board (write --help does not name it)"
    if not shutil.which("node") or not shutil.which("npm"):
        return "node or npm is missing"
    if not os.access("/usr/bin/chromium", os.X_OK):
        return "Debian's chromium (/usr/bin/chromium) is missing"
    return None


class Browser:
    """chromium under bench/board-open/open-board.js: opens the board's page as a station starts."""

    def __init__(self, work):
        # npm ci again only when bench/board-open's lock is not the one installed from.
        os.makedirs(board_folder, exist_ok=True)
        lock = os.path.join(here, "board-open", "package-lock.json")
        installed = os.path.join(board_folder, "package-lock.json")
        current = (os.path.isdir(os.path.join(board_folder, "node_modules", "playwright-core"))
                   and os.path.exists(installed) and open(installed).read() == open(lock).read())
        for name in ("package.json", "package-lock.json"):
            shutil.copy(os.path.join(here, "board-open", name), board_folder)
        if not current:
            subprocess.run(["npm", "ci", "--no-audit", "--no-fund"], cwd=board_folder, check=True,
                           stdout=subprocess.DEVNULL)
        environment = dict(os.environ, NODE_PATH=os.path.join(board_folder, "node_modules"))
        self.process = subprocess.Popen(["node", os.path.join(here, "board-open", "open-board.js"),
                                         os.path.join(work, "chromium-profile")],
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, env=environment)
        self.expect("ready")
        self.port = free_tcp_port()

    def expect(self, word):
        line = self.process.stdout.readline().strip()
        if not line.startswith(word):
            sys.exit(f"open-board.js: expected {word}, got {line or 'its end'}")
        return line[len(word):].strip()

    def tell(self, line):
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()

    def cpu(self):
        """The CPU time so far of node and chromium (every process under the script), in seconds."""
        parents, times = {}, {}
        for name in os.listdir("/proc"):
            if name.isdigit():
                try:
                    with open(f"/proc/{name}/stat") as f:
                        text = f.read()
                except OSError:  # ended meanwhile
                    continue
                fields = text[text.rindex(")") + 2:].split()
                parents[int(name)] = int(fields[1])
                times[int(name)] = (int(fields[11]) + int(fields[12])) / clock_ticks

        def under_script(pid):
            while pid > 1:
                if pid == self.process.pid:
                    return True
                pid = parents.get(pid, 0)
            return False
        return sum(time for pid, time in times.items() if under_script(pid))

    def run(self, ports):
        """A station with a board on the bench's one address, followed by the page that stays open
        across the runs (as on an operator's screen: loaded once, it finds each new station on its
        address by itself)."""
        browser_before = self.cpu()
        self.tell("expect")
        self.expect("expecting")
        station = Run(ports, ["--board", f"127.0.0.1:{self.port}"])
        self.tell(f"open http://127.0.0.1:{self.port}/")
        station.opened = int(self.expect("opened")) / 1000
        station.finish()
        station.browser = self.cpu() - browser_before
        if station.opened >= station.wall:
            sys.exit(f"the board's page opened {station.opened:.2f} s after the station started, "
                     f"but the station ended after {station.wall:.2f} s")
        return station

    def quit(self):
        """Ends chromium: at once when the script waits for a command, else (it is still opening a
        page after a failed run) by ending the script."""
        self.process.stdin.close()
        try:
            self.process.wait(timeout=20)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


def measure(label, sim_options, rounds, browser=None):
    """Rounds of one port alone, all ports at once, and (with a browser) all ports with the board."""
    with tempfile.TemporaryDirectory() as work:
        links = [os.path.join(work, f"port{i}") for i in range(options.ports)]
        sims = [start_sim(link, *sim_options) for link in links]
        kinds = {"1 port": lambda: Run(links[:1]).finish(),
                 f"{options.ports} ports": lambda: Run(links).finish()}
        if browser:
            kinds[f"{options.ports} ports + board"] = lambda: browser.run(links)
        runs = {name: [] for name in kinds}
        names = list(kinds)
        try:
            for r in range(rounds):
                for name in names[r % len(names):] + names[:r % len(names)]:
                    runs[name].append(kinds[name]())
        finally:
            for sim in sims:
                sim.terminate()
                sim.wait()
    return [(f"{label}, {name}", runs[name]) for name in names]


def ms(seconds):
    return f"{seconds * 1000:.1f} ms"


def print_table(rows):
    """The rows of measure(); each ratio against the 1-port row of its own group (paced, unpaced)."""
    alone = {label.rsplit(", ", 1)[0]: statistics.median(run.wall for run in runs)
             for label, runs in rows if label.endswith(", 1 port")}
    print(f"{'':32} {'runs':>4} {'wall median':>11} {'min..max':>12} {'ratio':>6}"
          f" {'station CPU/device':>19} {'+ workers/device':>17}")
    ratios = {}
    for label, runs in rows:
        walls = [run.wall for run in runs]
        wall = statistics.median(walls)
        devices = len(runs[0].ports)
        own = ms(statistics.mean(run.own for run in runs) / devices) if devices > 1 else "(no station)"
        total = ms(statistics.mean(run.total for run in runs) / devices)
        ratios[label] = wall / alone[label.rsplit(", ", 1)[0]]
        print(f"{label:32} {len(runs):>4} {wall:>9.2f} s {min(walls):>5.2f}..{max(walls):<5.2f}"
              f" {ratios[label]:>6.3f} {own:>19} {total:>17}")
    return ratios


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


print(f"mtr508-flash write --fast, {options.ports} ports at once against 1 port; {os.cpu_count()} CPUs, "
      f"load average {os.getloadavg()[0]:.2f} at the start")
missing = board_missing()
with tempfile.TemporaryDirectory() as browser_work:
    browser = None if missing else Browser(browser_work)
    try:
        rows = measure("paced 115200", ["--line-rate", "115200"], options.runs, browser)
    finally:
        if browser:
            browser.quit()
rows += measure("unpaced", [], options.unpaced_runs)
ratios = print_table(rows)
if missing:
    print(f"board: skipped: {missing}")
else:
    plain = ratios[f"paced 115200, {options.ports} ports"]
    board = ratios[f"paced 115200, {options.ports} ports + board"]
    opened = statistics.median(run.opened for run in rows[2][1])
    browser_cpu = statistics.mean(run.browser for run in rows[2][1])
    print(f"board: the {options.ports}-port ratio with the page open is {board:.3f} against {plain:.3f} "
          f"without: {(board / plain - 1) * 100:+.1f} %; the page opened {opened:.2f} s (median) after the "
          f"station started; chromium and node used {browser_cpu:.2f} s CPU time a run (mean)")
sys.exit(0 if wait_loop() else 1)
