#!/usr/bin/env python3
"""Password entered to the vault's list drawn, in the real Orvi application, for vaults of 1,000 to 100,000 items.

For each size, bench/make_vault (built with the benchmarks) writes a vault of logins of about 800 bytes each; the
application is started on it with ORVI_BENCH_UNLOCK set, types the password into the unlock screen, submits it and
prints when the wallet opened (the key derivation, scrypt, is done), when the first frame showing the list was
swapped, the longest stretch its user-interface thread went without running the event loop, and its resident size
once the list is drawn. It then scrolls the list to its middle and saves one item as just changed, which moves it to
the list's top, and prints the stall until the changed list is drawn. It then opens the search page and types a query a letter every 40 ms, and prints the
longest stall from the search button to the whole query's results drawn. Prints one table: the medians of RUNS runs
per size.

  beyond scrypt   list drawn - wallet opened: what the vault costs on top of the key derivation
  longest stall   the longest the user-interface thread was busy elsewhere between submit and list (16 ms = 1 frame)
  longest busy    the most processor time that thread used within one such stretch: the stall less the time it
                  waited (for the render thread, which on a machine without a graphics processor draws in software,
                  or for a processor that other programs held)
  save ms         saving the changed item, on the user-interface thread (it waits for the disk)
  edit stall      the longest stall from the save to the changed list drawn
  edit ms         from the save's start to the changed list drawn
  search stall    the same, from opening the search page to the drawn results of the last letter typed
  search ms       from the last letter typed to its results drawn

Usage: bench/unlock_to_list.py [BUILD_DIR] [RUNS] [SIZES...]   (under xvfb-run, or with QT_QPA_PLATFORM=offscreen)
"""
import os
import statistics
import subprocess
import sys
import tempfile

PASSWORD = "Correct#Horse9"
# Titles are "Service account N": every letter narrows the results, down to about one item in a thousand.
QUERY = "account 12"
KEYS = ("submitted-ms", "wallet-ms", "list-drawn-ms", "longest-stall-ms", "longest-busy-ms", "rss-kb", "save-ms",
        "edit-stall-ms", "edit-ms", "search-stall-ms", "search-ms")


def run_once(app, data_dir):
    env = dict(os.environ, ORVI_DATA_DIR=data_dir, ORVI_BENCH_UNLOCK=PASSWORD, ORVI_BENCH_SEARCH=QUERY)
    out = subprocess.run([app], env=env, capture_output=True, text=True, timeout=300).stdout
    figures = {}
    for line in out.splitlines():
        parts = line.split()
        if len(parts) == 2 and parts[0] in KEYS:
            figures[parts[0]] = float(parts[1])
    if len(figures) != len(KEYS):
        raise RuntimeError("the application printed no unlock figures:\n" + out)
    return figures


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    sizes = [int(n) for n in sys.argv[3:]] or [1000, 10000, 100000]
    # ORVI_BENCH_APP: another build of the application to time on the same vaults (a side-by-side comparison).
    app = os.environ.get("ORVI_BENCH_APP") or os.path.join(build, "src", "app", "orvi")
    make_vault = os.path.join(build, "bench", "make_vault")
    cli = os.path.join(build, "src", "cli", "orvi-cli")
    print(f"{'items':>8}{'runs':>6}{'scrypt ms':>11}{'beyond scrypt ms':>18}{'longest stall ms':>18}"
          f"{'longest busy ms':>17}{'RSS MB':>9}{'save ms':>9}{'edit stall ms':>15}{'edit ms':>9}"
          f"{'search stall ms':>17}{'search ms':>11}")
    for size in sizes:
        with tempfile.TemporaryDirectory() as folder:
            subprocess.run([make_vault, folder, str(size), PASSWORD], check=True, capture_output=True)
            # Straight to the list: synchronisation confirmed and off, so no sync screen comes first.
            for key, value in (("sync confirmed", "true"), ("sync", "false")):
                subprocess.run([cli, "--data-dir", folder, "set", key, value], check=True, capture_output=True)
            run_once(app, folder)  # warms the page cache, as every unlock but a machine's first finds it
            results = [run_once(app, folder) for _ in range(runs)]
        scrypt = statistics.median(r["wallet-ms"] - r["submitted-ms"] for r in results)
        beyond = statistics.median(r["list-drawn-ms"] - r["wallet-ms"] for r in results)
        stall = statistics.median(r["longest-stall-ms"] for r in results)
        busy = statistics.median(r["longest-busy-ms"] for r in results)
        rss = statistics.median(r["rss-kb"] for r in results) / 1024
        save, edit_stall, edit = (statistics.median(r[key] for r in results)
                                  for key in ("save-ms", "edit-stall-ms", "edit-ms"))
        search_stall = statistics.median(r["search-stall-ms"] for r in results)
        search = statistics.median(r["search-ms"] for r in results)
        print(f"{size:>8}{runs:>6}{scrypt:>11.1f}{beyond:>18.1f}{stall:>18.1f}{busy:>17.1f}{rss:>9.0f}{save:>9.1f}"
              f"{edit_stall:>15.1f}{edit:>9.1f}{search_stall:>17.1f}{search:>11.1f}")


if __name__ == "__main__":
    main()
