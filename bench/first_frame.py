#!/usr/bin/env python3
"""Start-up to first frame of the Orvi application, measured from outside the process.

Launches the built application N times with ORVI_FIRST_FRAME_EXIT set; the application prints the wall-clock
time at which its first frame was swapped and quits. The figure is that time minus the moment just before the
process was spawned, so it includes loading the program and its libraries. Prints a table per case:
  - "bare": bench/reference_window, a bare Qt Quick Material window with a few controls, the reference,
  - "fresh": an empty data folder (the welcome screen),
  - "vault": a folder holding a vault (the unlock screen), as on every later start.
The cases take turns, one run each per round, so a busy spell of the machine falls on all of them alike; the last
column is each case's median over the reference's.

Usage: bench/first_frame.py [BUILD_DIR] [RUNS]   (run it under xvfb-run, or with QT_QPA_PLATFORM=offscreen)
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time

PHRASE = " ".join(["abandon"] * 23 + ["art"])
PASSWORD = "Correct#Horse9"


def first_frame_ms(program, data_dir):
    env = dict(os.environ, ORVI_DATA_DIR=data_dir, ORVI_FIRST_FRAME_EXIT="1")
    start = time.time_ns()
    out = subprocess.run([program], env=env, capture_output=True, text=True, timeout=60).stdout
    for line in out.splitlines():
        if line.startswith("first-frame-ns "):
            return (int(line.split()[1]) - start) / 1e6
    raise RuntimeError(program + " printed no first-frame time:\n" + out)


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 10
    app = os.path.join(build, "src", "app", "orvi")
    cli = os.path.join(build, "src", "cli", "orvi-cli")
    reference = os.path.join(build, "bench", "reference_window")
    print(f"{'case':<8}{'runs':>6}{'min ms':>10}{'median ms':>12}{'max ms':>10}{'x bare':>9}")
    with tempfile.TemporaryDirectory() as fresh, tempfile.TemporaryDirectory() as vault:
        subprocess.run([cli, "--data-dir", vault, "init"], input=f"{PHRASE}\n{PASSWORD}\n", text=True,
                       capture_output=True, check=True)
        cases = (("bare", reference, fresh), ("fresh", app, fresh), ("vault", app, vault))
        for _, program, folder in cases:
            first_frame_ms(program, folder)  # warms the page cache, as any start after the first finds it
        times = {name: [] for name, _, _ in cases}
        for _ in range(runs):
            for name, program, folder in cases:
                times[name].append(first_frame_ms(program, folder))
        bare = statistics.median(times["bare"])
        for name, _, _ in cases:
            t = times[name]
            median = statistics.median(t)
            print(f"{name:<8}{runs:>6}{min(t):>10.1f}{median:>12.1f}{max(t):>10.1f}{median / bare:>9.2f}")

if __name__ == "__main__":
    main()
