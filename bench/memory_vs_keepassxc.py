#!/usr/bin/env python3
"""Resident size of the Orvi application after unlocking a vault, beside KeePassXC's GUI with the same entries open
and a bare Qt Quick Material ListView of as many rows, all under the same X server in one run.

  orvi       the application on a vault of bench/make_vault's logins, the password typed into its unlock screen
             (ORVI_BENCH_UNLOCK): its resident size once the first frame showing the list was swapped;
  bare list  bench/reference_window with ORVI_REFERENCE_ROWS: a Material ListView of N rows, read half a second after
             its first frame;
  keepassxc  `keepassxc --pw-stdin` on a KDBX holding the same N entries (bench/cli_list.py writes it through
             keepassxc-cli import), in a fresh HOME: read once its window names the database as unlocked and its
             size has settled (no change above 1 MB in half a second).

The tools take turns, one run each per round, so a busy spell of the machine falls on all of them alike; medians of
RUNS rounds. Every process started here is ended before the next one starts.

Usage: xvfb-run -a -s "-screen 0 1280x800x24" python3 bench/memory_vs_keepassxc.py [--build build]
           [--app NAME=PATH ...] [--runs 3] [--sizes 10000,100000]
--app (repeatable) measures another build of the application too, e.g. one from an earlier commit, in the same run.
Needs keepassxc and x11-utils (bash bench/setup.sh).
"""

import argparse
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cli_list  # noqa: E402  the KeePass database of the same entries

ORVI_PASSWORD = "Correct#Horse9"
SETTLE_S = 0.5
SETTLED_KB = 1024
TIMEOUT_S = 180


def status_kb(pid, key="VmRSS:"):
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                if line.startswith(key):
                    return int(line.split()[1])
    except FileNotFoundError:
        pass
    return -1


def window_names():
    tree = subprocess.run(["xwininfo", "-root", "-tree"], capture_output=True, text=True).stdout
    return [line for line in tree.splitlines() if '"' in line]


def orvi_kb(app, vault):
    env = dict(os.environ, ORVI_DATA_DIR=vault, ORVI_BENCH_UNLOCK=ORVI_PASSWORD)
    env.pop("ORVI_BENCH_SEARCH", None)
    out = subprocess.run([app], env=env, capture_output=True, text=True, timeout=TIMEOUT_S).stdout
    for line in out.splitlines():
        if line.startswith("rss-kb "):
            return int(line.split()[1])
    raise RuntimeError(f"{app} printed no resident size:\n{out}")


def reference_kb(reference, rows):
    env = dict(os.environ, ORVI_REFERENCE_ROWS=str(rows))
    out = subprocess.run([reference], env=env, capture_output=True, text=True, timeout=TIMEOUT_S).stdout
    for line in out.splitlines():
        if line.startswith("rss-kb "):
            return int(line.split()[1])
    raise RuntimeError(f"{reference} printed no resident size:\n{out}")


def end(process):
    """Ends the process group this script started for process, and waits for it."""
    if process.poll() is None:
        os.killpg(process.pid, signal.SIGTERM)
        try:
            process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            process.wait()


def keepassxc_kb(database):
    """KeePassXC's resident size with the database open: its window titled with the database's name (the one
    bench/cli_list.py gives it; a locked database's title says so), and the size settled."""
    unlocked = '"bench - KeePassXC"'
    with tempfile.TemporaryDirectory(prefix="kpxc-home-") as home:
        runtime = os.path.join(home, "runtime")
        os.mkdir(runtime, 0o700)
        env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                   XDG_DATA_HOME=os.path.join(home, ".local", "share"), XDG_CACHE_HOME=os.path.join(home, ".cache"),
                   XDG_RUNTIME_DIR=runtime, TMPDIR=home)
        process = subprocess.Popen(["keepassxc", "--pw-stdin", database], env=env, stdin=subprocess.PIPE,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        try:
            process.stdin.write((cli_list.PASSWORD + "\n").encode())
            process.stdin.close()
            deadline = time.monotonic() + TIMEOUT_S
            while not any(unlocked in line for line in window_names()):
                if process.poll() is not None or time.monotonic() > deadline:
                    raise RuntimeError("keepassxc showed no unlocked window for " + database)
                time.sleep(0.1)
            last = status_kb(process.pid)
            while True:
                time.sleep(SETTLE_S)
                now = status_kb(process.pid)
                if abs(now - last) <= SETTLED_KB or time.monotonic() > deadline:
                    return now
                last = now
        finally:
            end(process)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(here, "..", "build"))
    parser.add_argument("--app", action="append", default=[], metavar="NAME=PATH")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--sizes", default="10000,100000")
    args = parser.parse_args()
    if not os.environ.get("DISPLAY"):
        sys.exit("no X server: run it under xvfb-run -a")
    for tool in ("keepassxc", "keepassxc-cli", "xwininfo"):
        if not shutil.which(tool):
            sys.exit(f"{tool} is missing: bash bench/setup.sh")

    apps = [("orvi", os.path.join(args.build, "src", "app", "orvi"))]
    apps += [tuple(spec.split("=", 1)) for spec in args.app]
    make_vault = os.path.join(args.build, "bench", "make_vault")
    cli = os.path.join(args.build, "src", "cli", "orvi-cli")
    reference = os.path.join(args.build, "bench", "reference_window")
    for path in [p for _, p in apps] + [make_vault, cli, reference]:
        if not os.access(path, os.X_OK):
            sys.exit(f"{path} is missing: build orvi, orvi-cli, make_vault and reference_window first")

    sizes = [int(n) for n in args.sizes.split(",")]
    print("resident MB, medians of {} rounds; x kpxc: over KeePassXC's; - bare: above the bare list".format(args.runs))
    width = max(12, *(len(name) + 2 for name, _ in apps))
    header = f"{'items':>8}{'bare list':>11}{'keepassxc':>11}"
    for name, _ in apps:
        header += f"{name:>{width}}{'x kpxc':>8}{'- bare':>8}"
    print(header, flush=True)
    for size in sizes:
        with tempfile.TemporaryDirectory(prefix="orvi-memory-") as work:
            vault = os.path.join(work, "vault")
            subprocess.run([make_vault, vault, str(size), ORVI_PASSWORD], check=True, capture_output=True)
            # Straight to the list: synchronisation confirmed and off, so no sync screen comes first.
            for key, value in (("sync confirmed", "true"), ("sync", "false")):
                subprocess.run([cli, "--data-dir", vault, "set", key, value], check=True, capture_output=True)
            database = os.path.join(work, f"keepass-{size}.kdbx")
            cli_list.make_keepass(database, size, work)
            tools = [("bare", lambda: reference_kb(reference, size)), ("keepassxc", lambda: keepassxc_kb(database))]
            tools += [(name, lambda path=path: orvi_kb(path, vault)) for name, path in apps]
            figures = {name: [] for name, _ in tools}
            for round_ in range(args.runs + 1):
                for name, measure in tools:
                    kb = measure()
                    if round_ > 0:  # the first round only warms the page cache
                        figures[name].append(kb)
        mb = {name: statistics.median(values) / 1024 for name, values in figures.items()}
        row = f"{size:>8}{mb['bare']:>11.0f}{mb['keepassxc']:>11.0f}"
        for name, _ in apps:
            row += f"{mb[name]:>{width}.0f}{mb[name] / mb['keepassxc']:>8.2f}{mb[name] - mb['bare']:>8.0f}"
        print(row, flush=True)


if __name__ == "__main__":
    main()
