#!/usr/bin/env python3
"""Times `orvi-cli list` beside `keepassxc-cli ls -R -f` on vaults of the same number of items.

Each command runs in a fresh process, several times, interleaved with the others so that a noisy machine weighs on
all of them alike; the median counts. "unlock" is the same tool doing only its unlock (`orvi-cli address`, which
opens the key file and nothing else; `keepassxc-cli ls DB Empty`, which opens the database and lists an empty
group), and "beyond unlock" the difference: what listing the items costs. keepassxc-cli reads its whole database
to unlock it, orvi-cli only its key file, so the ratio column compares totals. "peak" is the listing's peak
resident size, read by /usr/bin/time.

    python3 bench/cli_list.py [--build build] [--cli NAME=PATH ...] [--runs 7] [--sizes 10000,50000]

--cli (repeatable) times other orvi-cli binaries too, e.g. one built from an earlier commit, in the same run. The
vaults are written by build/bench/make_vault; the KeePass databases by keepassxc-cli import of a generated XML file,
with the smallest key derivation it accepts (bench/setup.sh installs keepassxc).
"""

import argparse
import base64
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import uuid
from xml.sax.saxutils import escape

PASSWORD = "Corr3ct!Horse"


def entry_values(i):
    """The same values make_vault gives item i, for the KeePass entry."""
    return {
        "Title": f"Service account {i}",
        "UserName": f"user{i}@example.com",
        "Password": f"Xk9#pQ2$vL7!wR4@{i}",
        "URL": f"https://service-{i}.example.org/login",
        "Notes": f"Recovery codes are in the safe; opened for project {i}, shared with nobody, renewed every spring "
        "with a new card.",
    }


def make_keepass(path, count, work):
    def new_uuid():
        return base64.b64encode(uuid.uuid4().bytes).decode()

    xml_path = os.path.join(work, f"keepass-{count}.xml")
    with open(xml_path, "w", encoding="utf-8") as xml:
        xml.write('<?xml version="1.0" encoding="utf-8" standalone="yes"?>\n<KeePassFile><Meta>'
                  "<Generator>cli_list.py</Generator><DatabaseName>bench</DatabaseName></Meta><Root><Group>"
                  f"<UUID>{new_uuid()}</UUID><Name>Root</Name>\n")
        for i in range(count):
            strings = "".join(f"<String><Key>{key}</Key><Value>{escape(value)}</Value></String>"
                              for key, value in entry_values(i).items())
            xml.write(f"<Entry><UUID>{new_uuid()}</UUID>{strings}</Entry>\n")
        xml.write(f"<Group><UUID>{new_uuid()}</UUID><Name>Empty</Name></Group></Group></Root></KeePassFile>\n")
    # 100 ms is the least decryption time keepassxc-cli accepts.
    made = subprocess.run(["keepassxc-cli", "import", "-q", "-p", "-t", "100", xml_path, path],
                          input=f"{PASSWORD}\n{PASSWORD}\n", text=True, capture_output=True)
    if made.returncode != 0:
        sys.exit(f"keepassxc-cli import failed: {made.stderr}")
    os.remove(xml_path)


def timed(command, stdin_text):
    start = time.perf_counter()
    done = subprocess.run(command, input=stdin_text.encode(), stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    elapsed = time.perf_counter() - start
    if done.returncode != 0:
        sys.exit(f"{' '.join(command)} failed ({done.returncode}): {done.stderr.decode(errors='replace')}")
    return elapsed


def peak_kb(command, stdin_text):
    """Peak resident size in KB of one run of command, read by /usr/bin/time: the rusage of a child that Python
    forked counts the size of the forking Python too."""
    with tempfile.NamedTemporaryFile(mode="r") as report:
        subprocess.run(["/usr/bin/time", "-f", "%M", "-o", report.name] + command, input=stdin_text.encode(),
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        return int(report.read().split()[-1])


def output_of(command, stdin_text):
    return subprocess.run(command, input=stdin_text.encode(), stdout=subprocess.PIPE, check=True).stdout


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(here, "..", "build"))
    parser.add_argument("--cli", action="append", default=[], metavar="NAME=PATH")
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--sizes", default="10000,50000")
    args = parser.parse_args()

    clis = [("orvi-cli", os.path.join(args.build, "src", "cli", "orvi-cli"))]
    clis += [tuple(spec.split("=", 1)) for spec in args.cli]
    make_vault = os.path.join(args.build, "bench", "make_vault")
    for _, path in clis + [("make_vault", make_vault)]:
        if not os.access(path, os.X_OK):
            sys.exit(f"{path} is missing: build orvi-cli and make_vault first")
    keepass = shutil.which("keepassxc-cli")
    if not keepass:
        print("keepassxc-cli is not installed (bash bench/setup.sh); its rows are left out.", file=sys.stderr)
    sizes = [int(n) for n in args.sizes.split(",")]
    has_time = os.access("/usr/bin/time", os.X_OK)
    if not has_time:
        print("/usr/bin/time is missing (Debian's time); the peak column is left at 0.", file=sys.stderr)

    work = tempfile.mkdtemp(prefix="orvi-cli-bench-")
    rows = []
    try:
        for count in sizes:
            vault = os.path.join(work, f"vault-{count}")
            subprocess.run([make_vault, vault, str(count), PASSWORD], check=True, stdout=subprocess.DEVNULL)
            # Each listing must print every item, and all orvi-cli binaries the same bytes.
            listings = {name: output_of([path, "--data-dir", vault, "list"], PASSWORD + "\n") for name, path in clis}
            first = next(iter(listings.values()))
            if first.count(b"\n") != count or any(out != first for out in listings.values()):
                sys.exit(f"the listings of the {count}-item vault differ or miss items")
            print(f"{count} items: orvi-cli list prints {len(first) // count} bytes per item, the box holds "
                  f"{os.path.getsize(os.path.join(vault, 'hive', 'items.hive')) // count}", file=sys.stderr, flush=True)
            tools = []
            for name, path in clis:
                tools.append((name, [path, "--data-dir", vault, "list"], [path, "--data-dir", vault, "address"]))
            if keepass:
                database = os.path.join(work, f"keepass-{count}.kdbx")
                make_keepass(database, count, work)
                listed = output_of([keepass, "ls", "-q", "-R", "-f", database], PASSWORD + "\n")
                lines = listed.count(b"\n")
                if lines < count:
                    sys.exit(f"keepassxc-cli listed {lines} lines for {count} entries")
                tools.append(("keepassxc-cli", [keepass, "ls", "-q", "-R", "-f", database],
                              [keepass, "ls", "-q", database, "Empty"]))
            times = {(name, part): [] for name, _, _ in tools for part in ("total", "unlock")}
            peaks = {name: [] for name, _, _ in tools}
            for run in range(args.runs + 1):
                for name, listing, unlock in tools:
                    for part, command in (("total", listing), ("unlock", unlock)):
                        elapsed = timed(command, PASSWORD + "\n")
                        if run > 0:  # the first round only warms the caches
                            times[(name, part)].append(elapsed)
                    if run > 0 and run <= 3 and has_time:
                        peaks[name].append(peak_kb(listing, PASSWORD + "\n"))
            for name, _, _ in tools:
                total = statistics.median(times[(name, "total")])
                unlock = statistics.median(times[(name, "unlock")])
                peak = statistics.median(peaks[name]) if peaks[name] else 0
                rows.append((name, count, total, unlock, total - unlock, peak))
            shutil.rmtree(vault)
    finally:
        shutil.rmtree(work, ignore_errors=True)

    # keepassxc-cli decrypts and reads its whole database to unlock it, so what it spends beyond that is within the
    # noise: the ratio compares totals.
    total_keepass = {count: total for name, count, total, _, _, _ in rows if name == "keepassxc-cli"}
    print(f"median of {args.runs} runs, milliseconds; ratio: total over keepassxc-cli's total at the same N; "
          "peak: resident KB of the listing (median of 3)")
    print(f"{'tool':<16}{'N':>8}{'total':>10}{'unlock':>10}{'beyond':>10}{'ratio':>8}{'peak':>10}")
    for name, count, total, unlock, beyond, peak in rows:
        ratio = f"{total / total_keepass[count]:.2f}" if count in total_keepass else "-"
        print(f"{name:<16}{count:>8}{total * 1000:>10.0f}{unlock * 1000:>10.0f}{beyond * 1000:>10.0f}{ratio:>8}"
              f"{peak:>10.0f}")
    for name, _ in clis:
        peak = {count: p for tool, count, _, _, _, p in rows if tool == name}
        if len(sizes) >= 2 and peak.get(sizes[0], 0) > 0:
            print(f"{name}: peak resident at {sizes[-1]} over {sizes[0]} items: {peak[sizes[-1]] / peak[sizes[0]]:.2f}")
        beyond = {count: b for tool, count, _, _, b, _ in rows if tool == name}
        if len(sizes) >= 2 and beyond.get(sizes[0], 0) > 0:
            print(f"{name}: beyond unlock at {sizes[-1]} over {sizes[0]} items: "
                  f"{beyond[sizes[-1]] / beyond[sizes[0]]:.2f}")


if __name__ == "__main__":
    main()
