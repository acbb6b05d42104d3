#!/usr/bin/python3
"""What a screen reader finds of one running application through the desktop's accessibility bus (AT-SPI).

Usage: atspi_walk.py PID

Prints one JSON object: the title of the application's first shown window, the number of nodes walked, and every
shown element a user acts on (buttons, boxes, fields, menu entries, list rows, links, tabs...) with its role, name,
description and the path of roles and names above it. Branches that are not visible are not entered; an element
counts when it is showing. Judging the elements is the caller's business. The application must keep answering while
this runs: it serves the calls on its own event loop.
"""

import json
import sys
import time

import pyatspi
from gi.repository import GLib

# The roles a user acts on, as Qt's bridge exports them.
INTERACTIVE = {
    pyatspi.ROLE_PUSH_BUTTON,
    pyatspi.ROLE_TOGGLE_BUTTON,
    pyatspi.ROLE_CHECK_BOX,
    pyatspi.ROLE_RADIO_BUTTON,
    pyatspi.ROLE_MENU_ITEM,
    pyatspi.ROLE_CHECK_MENU_ITEM,
    pyatspi.ROLE_RADIO_MENU_ITEM,
    pyatspi.ROLE_LIST_ITEM,
    pyatspi.ROLE_TEXT,
    pyatspi.ROLE_ENTRY,
    pyatspi.ROLE_PASSWORD_TEXT,
    pyatspi.ROLE_COMBO_BOX,
    pyatspi.ROLE_SPIN_BUTTON,
    pyatspi.ROLE_SLIDER,
    pyatspi.ROLE_LINK,
    pyatspi.ROLE_PAGE_TAB,
    pyatspi.ROLE_TREE_ITEM,
}

# How long the application may take to appear on the bus after its start.
REGISTRATION_WAIT_S = 20
# Deeper than any screen nests; a cycle in a broken tree stops here.
MAX_DEPTH = 80


def find_application(pid):
    deadline = time.monotonic() + REGISTRATION_WAIT_S
    while True:
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            try:
                if app is not None and app.get_process_id() == pid:
                    return app
            except GLib.GError:
                continue  # an application that left the bus while we looked
        if time.monotonic() > deadline:
            return None
        time.sleep(0.2)


def label(node):
    return "%s '%s'" % (node.getRoleName(), node.name or "")


def walk(node, path, depth, found, counts):
    counts["nodes"] += 1
    if depth > MAX_DEPTH:
        counts["errors"].append("deeper than %d at %s" % (MAX_DEPTH, " / ".join(path)))
        return
    for i in range(node.childCount):
        try:
            child = node.getChildAtIndex(i)
            if child is None:
                continue
            states = child.getState()
            if not states.contains(pyatspi.STATE_VISIBLE):
                continue  # a hidden branch: nothing under it is shown either
            role = child.getRole()
            if role in INTERACTIVE and states.contains(pyatspi.STATE_SHOWING):
                found.append(
                    {
                        "role": child.getRoleName(),
                        "name": child.name or "",
                        "description": child.description or "",
                        "path": " / ".join(path),
                    }
                )
            walk(child, path + [label(child)], depth + 1, found, counts)
        except GLib.GError as error:
            # An element that went away under the walk (a row recycled, a popup closed) is a fault of the moment,
            # reported so that the caller can tell it from a tree that answers.
            counts["errors"].append("%s: %s" % (" / ".join(path), error.message))


def main():
    pid = int(sys.argv[1])
    app = find_application(pid)
    if app is None:
        print(json.dumps({"error": "no application with process %d on the accessibility bus" % pid}))
        return 1
    title = ""
    for i in range(app.childCount):
        window = app.getChildAtIndex(i)
        if window is not None and window.getState().contains(pyatspi.STATE_SHOWING):
            title = window.name or ""
            break
    found = []
    counts = {"nodes": 0, "errors": []}
    walk(app, [label(app)], 0, found, counts)
    print(json.dumps({"title": title, "nodes": counts["nodes"], "errors": counts["errors"], "elements": found}))
    return 0


if __name__ == "__main__":
    sys.exit(main())
