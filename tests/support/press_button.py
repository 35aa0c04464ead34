#!/usr/bin/python3
# Presses a program's button as a screen-reader user does: waits for a showing, enabled button of the named
# program on the accessibility bus whose name holds TEXT, and does its action.
#   press_button.py PROGRAM TEXT SECONDS     exit 0 when pressed, 1 when no such button came in time
import sys

import pyatspi
from gi.repository import GLib

from accessible_tree import first_showing, keep_trying

program, text, patience = sys.argv[1], sys.argv[2], float(sys.argv[3])


def press():
    button = first_showing(program, lambda node: node.getRole() == pyatspi.ROLE_PUSH_BUTTON and text in node.name and
                           node.getState().contains(pyatspi.STATE_ENABLED))
    if button is None:
        return False
    try:
        button.queryAction().doAction(0)
    except GLib.GError:
        pass  # pressed: a program busy with what the press started may answer late
    return True


sys.exit(0 if keep_trying(patience, press) else 1)
