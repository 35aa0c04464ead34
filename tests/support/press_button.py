#!/usr/bin/python3
# Presses a program's button as a screen-reader user does: waits for a showing, enabled button of the named
# program on the accessibility bus whose name holds TEXT, and does its action.
#   press_button.py PROGRAM TEXT SECONDS     exit 0 when pressed, 1 when no such button came in time
import sys
import time

import pyatspi
from gi.repository import GLib

program, text, patience = sys.argv[1], sys.argv[2], float(sys.argv[3])


def nodes(node):
    yield node
    for child in node:
        if child is not None:
            yield from nodes(child)


def find_button():
    for app in pyatspi.Registry.getDesktop(0):
        if app is None or app.name != program:
            continue
        for node in nodes(app):
            if node.getRole() != pyatspi.ROLE_PUSH_BUTTON or text not in node.name:
                continue
            state = node.getState()
            if state.contains(pyatspi.STATE_SHOWING) and state.contains(pyatspi.STATE_ENABLED):
                return node
    return None


deadline = time.monotonic() + patience
while time.monotonic() < deadline:
    try:
        button = find_button()
        if button is not None:
            try:
                button.queryAction().doAction(0)
            except GLib.GError:
                pass  # pressed: a program busy with what the press started may answer late
            sys.exit(0)
    except Exception:  # the tree changes while it is read: read it again
        pass
    time.sleep(0.2)
sys.exit(1)
