#!/usr/bin/python3
# Presses a program's button as a screen-reader user does: waits for a showing, enabled button of the named
# program on the accessibility bus whose name holds TEXT, and does its action.
#   press_button.py PROGRAM TEXT SECONDS     exit 0 when pressed, 1 when no such button came in time
import sys
import time

import pyatspi
from gi.repository import GLib

from accessible_tree import application, nodes, showing

program, text, patience = sys.argv[1], sys.argv[2], float(sys.argv[3])


def find_button():
    app = application(program)
    for node in nodes(app) if app is not None else []:
        if node.getRole() == pyatspi.ROLE_PUSH_BUTTON and text in node.name and showing(node) and \
                node.getState().contains(pyatspi.STATE_ENABLED):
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
