#!/usr/bin/env python3
"""The user-interface thread's turns through an unlock and a search, in the real Orvi application: how long the
longest turn of its event loop kept the thread busy (its own processor time) and how long the longest kept the loop
from running (wall time), for vaults of 1,000 to 100,000 items.

A turn is what the main thread does between two waits of its event loop: input handled, timers, posted events, the
list's model and delegates, and (on the offscreen platform, which draws on that thread) the frame. Anything over
16 ms of it is a frame the window could not show. bench/turn_watch (a library loaded with LD_PRELOAD, so any build
of the application is measured the same way, also one older than it) records every turn; the application's own
unlock probe (ORVI_BENCH_UNLOCK, ORVI_BENCH_SEARCH) types the password into the unlock screen, waits for the list
drawn, saves one item, opens the search page and types a query a letter every 40 ms, printing when each step ended.

  unlock      from the turn that submits the password to the one that draws the list
  search      from opening the search page to the drawn results of the whole query
  busy ms     the most processor time the thread used in one turn (the median of the runs' longest)
  wall ms     the longest one turn lasted, waits included (for the render thread, the disk, a processor that other
              programs held)
  >16 ms      turns over a frame of busy time, per run (median)

Usage: bench/turns.py [--build build] [--app NAME=PATH ...] [--runs 5] [--sizes 1000,10000,100000] [--trace]
  (under xvfb-run, or with QT_QPA_PLATFORM=offscreen)
--app (repeatable) measures other builds of the application too, taking turns with this build's in every round.
--trace MS prints each run's turns over MS milliseconds, with their time from the submit.
"""
import argparse
import os
import statistics
import subprocess
import tempfile

PASSWORD = "Correct#Horse9"
QUERY = "account 12"
FRAME_NS = 16_000_000


def parse(out, turns_file):
    figures = {}
    for line in out.splitlines():
        parts = line.split()
        if len(parts) == 2 and parts[0] in ("submitted-ms", "list-drawn-ms"):
            figures[parts[0]] = float(parts[1])
    turns, flushes = [], []
    with open(turns_file) as f:
        for line in f:
            parts = line.split()
            if parts[0] == "turn":
                turns.append(tuple(int(p) for p in parts[1:]))
            elif parts[0] == "flush":
                flushes.append(tuple(int(p) for p in parts[1:]))
    if len(figures) != 2 or len(flushes) < 3:
        raise RuntimeError("the application did not finish the unlock and the search:\n" + out)
    # The probe flushes its unlock figures in the turn that saw the list drawn: its clock against the monotonic one.
    offset = flushes[0][0] - figures["list-drawn-ms"] * 1e6
    submitted = offset + figures["submitted-ms"] * 1e6
    unlock = between(turns, (submitted, None), flushes[0])
    # The edit's figures come next; from them to the search's, the search page opened and the query typed.
    search = between(turns, flushes[1], flushes[2])
    return submitted, unlock, search


def between(turns, begin, end):
    """The turns, as (start, wall, busy), from the moment begin to the moment end (each a monotonic time and the
    thread's processor time then, or None where unknown); a turn that holds either moment counts only its part on
    this side of it: the probe goes on to its next step in the turn that printed the last one's figures."""
    cut = []
    for start, wall, start_cpu, cpu in turns:
        stop, stop_cpu = start + wall, start_cpu + cpu
        if stop <= begin[0] or start > end[0]:
            continue
        if begin[1] is not None and start < begin[0]:
            start, start_cpu = begin
        if stop > end[0]:
            stop, stop_cpu = end
        cut.append((start, stop - start, stop_cpu - start_cpu))
    return cut


def run_once(app, data_dir, watch, trace):
    with tempfile.NamedTemporaryFile(prefix="turns-") as turns_file:
        env = dict(os.environ, ORVI_DATA_DIR=data_dir, ORVI_BENCH_UNLOCK=PASSWORD, ORVI_BENCH_SEARCH=QUERY,
                   LD_PRELOAD=watch, ORVI_TURNS_FILE=turns_file.name)
        out = subprocess.run([app], env=env, capture_output=True, text=True, timeout=300).stdout
        submitted, unlock, search = parse(out, turns_file.name)
    if trace is not None:
        for name, phase in (("unlock", unlock), ("search", search)):
            for start, wall, cpu in phase:
                if wall > trace * 1e6:
                    print(f"  {name} turn at {(start - submitted) / 1e6:8.1f} ms: wall {wall / 1e6:6.1f}, "
                          f"busy {cpu / 1e6:6.1f}")
    summary = {}
    for name, phase in (("unlock", unlock), ("search", search)):
        summary[name] = (max(t[2] for t in phase) / 1e6, max(t[1] for t in phase) / 1e6,
                         sum(1 for t in phase if t[2] > FRAME_NS))
    return summary


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default="build")
    parser.add_argument("--app", action="append", default=[])
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--sizes", default="1000,10000,100000")
    parser.add_argument("--trace", type=float, default=None)
    args = parser.parse_args()
    apps = [("this", os.path.join(args.build, "src", "app", "orvi"))]
    apps += [tuple(a.split("=", 1)) for a in args.app]
    watch = os.path.abspath(os.path.join(args.build, "bench", "libturn_watch.so"))
    make_vault = os.path.join(args.build, "bench", "make_vault")
    cli = os.path.join(args.build, "src", "cli", "orvi-cli")
    print(f"{'items':>8}{'app':>8}{'runs':>6}{'unlock busy ms':>16}{'wall ms':>9}{'>16 ms':>8}"
          f"{'search busy ms':>16}{'wall ms':>9}{'>16 ms':>8}")
    for size in (int(n) for n in args.sizes.split(",")):
        with tempfile.TemporaryDirectory() as folder:
            vault = os.path.join(folder, "vault")
            subprocess.run([make_vault, vault, str(size), PASSWORD], check=True, capture_output=True)
            # Straight to the list: synchronisation confirmed and off, so no sync screen comes first.
            for key, value in (("sync confirmed", "true"), ("sync", "false")):
                subprocess.run([cli, "--data-dir", vault, "set", key, value], check=True, capture_output=True)
            results = {name: [] for name, _ in apps}
            for round_ in range(args.runs + 1):
                for name, app in apps:
                    # Each run saves one item: every run starts from the same vault.
                    copy = os.path.join(folder, "run")
                    subprocess.run(["rm", "-rf", copy], check=True)
                    subprocess.run(["cp", "-a", vault, copy], check=True)
                    trace = args.trace if round_ > 0 else None
                    if trace is not None:
                        print(f"{size} items, {name}, run {round_}:")
                    summary = run_once(app, copy, watch, trace)
                    if round_ > 0:  # the first round warms the page cache, as every unlock but a machine's first
                        results[name].append(summary)
        for name, _ in apps:
            runs = results[name]
            cells = []
            for phase in ("unlock", "search"):
                cells += [statistics.median(r[phase][i] for r in runs) for i in range(3)]
            print(f"{size:>8}{name:>8}{len(runs):>6}{cells[0]:>16.1f}{cells[1]:>9.1f}{cells[2]:>8.0f}"
                  f"{cells[3]:>16.1f}{cells[4]:>9.1f}{cells[5]:>8.0f}")


if __name__ == "__main__":
    main()
