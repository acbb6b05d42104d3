#!/usr/bin/env python3
"""What the tray icon costs in resident memory: the real Orvi application unlocked on a 10,000-item vault, with the
setting "minimise to tray" off and on, runs alternating, in one session.

The icon is Qt's own StatusNotifierItem, which comes with Qt Labs Platform's QML module; that module links QtWidgets,
so the first icon maps libQt6Widgets into a process that otherwise never loads it. With the setting off neither is
loaded. The script starts Debian's status-notifier-watcher on the session bus and registers a host with it, so the
icon really registers in the "on" runs (checked: a run whose icon never reached the watcher is an error). The
resident size is the one the unlock probe prints once the list is drawn (see bench/unlock_to_list.py).

Usage: xvfb-run -a dbus-run-session -- python3 bench/tray_resident.py [BUILD_DIR] [RUNS] [ITEMS]
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time

PASSWORD = "Correct#Horse9"
WATCHER = ["org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher"]


def dbus(*args):
    return subprocess.run(["dbus-send", "--session", "--print-reply", *args], capture_output=True, text=True).stdout


def registered_items():
    out = dbus("--dest=" + WATCHER[0], WATCHER[1], "org.freedesktop.DBus.Properties.Get",
               "string:org.kde.StatusNotifierWatcher", "string:RegisteredStatusNotifierItems")
    return out.count("string ")


def run_once(app, data_dir, tray):
    env = dict(os.environ, ORVI_DATA_DIR=data_dir, ORVI_BENCH_UNLOCK=PASSWORD, ORVI_BENCH_SEARCH="account 12",
               QT_QPA_PLATFORM="xcb")
    process = subprocess.Popen([app], env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    seen = 0
    while process.poll() is None:
        seen = max(seen, registered_items())
        time.sleep(0.05)
    out = process.stdout.read()
    if tray and not seen:
        raise RuntimeError("the tray icon never reached the watcher")
    if not tray and seen:
        raise RuntimeError("a tray icon registered with the setting off")
    for line in out.splitlines():
        parts = line.split()
        if len(parts) == 2 and parts[0] == "rss-kb":
            return float(parts[1])
    raise RuntimeError("the application printed no resident size:\n" + out)


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    items = int(sys.argv[3]) if len(sys.argv) > 3 else 10000
    app = os.path.join(build, "src", "app", "orvi")
    cli = os.path.join(build, "src", "cli", "orvi-cli")
    watcher = subprocess.Popen(["status-notifier-watcher"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        for _ in range(100):
            if "StatusNotifierWatcher" in dbus("--dest=org.freedesktop.DBus", "/", "org.freedesktop.DBus.ListNames"):
                break
            time.sleep(0.05)
        # The panel's part: a host that draws the icons.
        dbus("--dest=" + WATCHER[0], WATCHER[1], "org.kde.StatusNotifierWatcher.RegisterStatusNotifierHost",
             "string:org.kde.StatusNotifierHost-bench")
        with tempfile.TemporaryDirectory() as folder:
            subprocess.run([os.path.join(build, "bench", "make_vault"), folder, str(items), PASSWORD], check=True,
                           capture_output=True)
            for key, value in (("sync confirmed", "true"), ("sync", "false")):
                subprocess.run([cli, "--data-dir", folder, "set", key, value], check=True, capture_output=True)
            sizes = {False: [], True: []}
            run_once(app, folder, False)  # warms the page cache
            for _ in range(runs):
                for tray in (False, True):
                    subprocess.run([cli, "--data-dir", folder, "set", "minimise to tray", str(tray).lower()],
                                   check=True, capture_output=True)
                    sizes[tray].append(run_once(app, folder, tray))
    finally:
        watcher.terminate()
        watcher.wait()
    off = statistics.median(sizes[False]) / 1024
    on = statistics.median(sizes[True]) / 1024
    print(f"{'items':>8}{'runs':>6}{'tray off MB':>13}{'tray on MB':>12}{'difference MB':>15}")
    print(f"{items:>8}{runs:>6}{off:>13.1f}{on:>12.1f}{on - off:>15.1f}")


if __name__ == "__main__":
    main()
