#!/usr/bin/env python3
"""Times `orvi-cli import-items` of a KeePass database beside `keepassxc-cli export` of the same file.

The database holds 10,000 entries (KDBX 4, key derivation set to 100 ms, written by `keepassxc-cli import`). Each
import runs in a fresh process into a fresh, empty vault (copied from one made once, outside the timing): it reads,
maps and writes, as a user's import does, the vault's own unlock included. "read+map" is the same command with
`--dry-run`, which stops before the write, and "vault unlock" is `orvi-cli address`, which opens the key file and
nothing else, so the rows show where the time goes. The commands run interleaved, several rounds after one that
only warms the caches; the median counts, and the ratio is over keepassxc-cli's export in the same run.

    python3 bench/import_items.py [--build build] [--runs 7] [--entries 10000]

Needs orvi-cli and make_vault built (`bash scripts/build.sh orvi-cli make_vault`) and keepassxc-cli
(`bash bench/setup.sh`).
"""

import argparse
import base64
import os
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import time
import uuid
from xml.sax.saxutils import escape

VAULT_PASSWORD = "Corr3ct!Horse"
DATABASE_PASSWORD = "bench database password"


def entry_values(i):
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

    xml_path = os.path.join(work, "source.xml")
    with open(xml_path, "w", encoding="utf-8") as xml:
        xml.write('<?xml version="1.0" encoding="utf-8" standalone="yes"?>\n<KeePassFile><Meta>'
                  "<Generator>import_items.py</Generator><DatabaseName>bench</DatabaseName></Meta><Root><Group>"
                  f"<UUID>{new_uuid()}</UUID><Name>Root</Name>\n")
        for group in range(10):
            xml.write(f"<Group><UUID>{new_uuid()}</UUID><Name>Group {group}</Name>\n")
            for i in range(group * count // 10, (group + 1) * count // 10):
                strings = "".join(f"<String><Key>{key}</Key><Value>{escape(value)}</Value></String>"
                                  for key, value in entry_values(i).items())
                # One entry's custom data makes keepassxc-cli write KDBX 4.
                custom = "<CustomData><Item><Key>k</Key><Value>v</Value></Item></CustomData>" if i == 0 else ""
                xml.write(f"<Entry><UUID>{new_uuid()}</UUID>{custom}{strings}</Entry>\n")
            xml.write("</Group>\n")
        xml.write("</Group></Root></KeePassFile>\n")
    # 100 ms is the decryption time the comparison is set at (and the least keepassxc-cli accepts).
    made = subprocess.run(["keepassxc-cli", "import", "-q", "-p", "-t", "100", xml_path, path],
                          input=f"{DATABASE_PASSWORD}\n{DATABASE_PASSWORD}\n", text=True, capture_output=True)
    if made.returncode != 0:
        sys.exit(f"keepassxc-cli import failed: {made.stderr}")
    os.remove(xml_path)
    with open(path, "rb") as database:
        _, _, _, major = struct.unpack("<IIHH", database.read(12))
    if major != 4:
        sys.exit(f"keepassxc-cli wrote a KDBX {major} database, not KDBX 4")


def run(command, stdin_text):
    start = time.perf_counter()
    done = subprocess.run(command, input=stdin_text.encode(), stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    elapsed = time.perf_counter() - start
    if done.returncode != 0:
        sys.exit(f"{' '.join(command)} failed ({done.returncode}): {done.stderr.decode(errors='replace')}")
    return elapsed, done.stdout


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(here, "..", "build"))
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--entries", type=int, default=10000)
    args = parser.parse_args()

    cli = os.path.join(args.build, "src", "cli", "orvi-cli")
    make_vault = os.path.join(args.build, "bench", "make_vault")
    for path in (cli, make_vault):
        if not os.access(path, os.X_OK):
            sys.exit(f"{path} is missing: build orvi-cli and make_vault first")
    keepass = shutil.which("keepassxc-cli")
    if not keepass:
        sys.exit("keepassxc-cli is not installed (bash bench/setup.sh)")

    work = tempfile.mkdtemp(prefix="orvi-import-bench-")
    try:
        database = os.path.join(work, "bench.kdbx")
        make_keepass(database, args.entries, work)
        empty = os.path.join(work, "empty-vault")
        subprocess.run([make_vault, empty, "0", VAULT_PASSWORD], check=True, stdout=subprocess.DEVNULL)
        both = f"{VAULT_PASSWORD}\n{DATABASE_PASSWORD}\n"
        fresh = os.path.join(work, "vault")

        def import_into_fresh_vault(extra):
            shutil.rmtree(fresh, ignore_errors=True)
            shutil.copytree(empty, fresh)
            return run([cli, "--data-dir", fresh, "import-items", *extra, database], both)

        # The import must carry every entry, and the export hold them all.
        import_into_fresh_vault([])
        _, listed = run([cli, "--data-dir", fresh, "list"], VAULT_PASSWORD + "\n")
        items = listed.count(b"\n")
        if items != args.entries:
            sys.exit(f"the vault holds {items} items after importing {args.entries} entries")
        _, exported = run([keepass, "export", "-q", "-f", "xml", database], DATABASE_PASSWORD + "\n")
        if exported.count(b"<Entry>") < args.entries:
            sys.exit("keepassxc-cli exported fewer entries than the database holds")
        print(f"{args.entries} entries, database {os.path.getsize(database) // 1024} KB, box after the import "
              f"{os.path.getsize(os.path.join(fresh, 'hive', 'items.hive')) // 1024} KB", file=sys.stderr, flush=True)

        tools = [
            ("keepassxc-cli export", lambda: run([keepass, "export", "-q", "-f", "xml", database],
                                                 DATABASE_PASSWORD + "\n")[0]),
            ("orvi-cli import-items", lambda: import_into_fresh_vault([])[0]),
            ("  read+map (dry run)", lambda: import_into_fresh_vault(["--dry-run"])[0]),
            ("  vault unlock", lambda: run([cli, "--data-dir", empty, "address"], VAULT_PASSWORD + "\n")[0]),
        ]
        times = {name: [] for name, _ in tools}
        for round_number in range(args.runs + 1):
            for name, timed in tools:
                elapsed = timed()
                if round_number > 0:  # the first round only warms the caches
                    times[name].append(elapsed)
    finally:
        shutil.rmtree(work, ignore_errors=True)

    reference = statistics.median(times["keepassxc-cli export"])
    print(f"{args.entries}-entry KDBX 4, key derivation 100 ms; median of {args.runs} runs, milliseconds; "
          "ratio over keepassxc-cli export")
    print(f"{'command':<26}{'median':>10}{'min':>10}{'max':>10}{'ratio':>8}")
    for name, _ in tools:
        values = times[name]
        print(f"{name:<26}{statistics.median(values) * 1000:>10.0f}{min(values) * 1000:>10.0f}"
              f"{max(values) * 1000:>10.0f}{statistics.median(values) / reference:>8.2f}")


if __name__ == "__main__":
    main()
