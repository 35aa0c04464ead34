#!/usr/bin/python3
# Answers a program's box as a screen-reader user does: waits for a box of the named program on the
# accessibility bus, prints the texts it reads out, one a line, and presses the named button.
#   answer_box.py PROGRAM BUTTON SECONDS     exit 0 when pressed, 1 when no such box came in time;
#                                            an empty BUTTON presses nothing: the box stays open
import sys
import time

import pyatspi

from accessible_tree import application, nodes, showing

program, button_name, patience = sys.argv[1], sys.argv[2], float(sys.argv[3])
BOX_ROLES = (pyatspi.ROLE_ALERT, pyatspi.ROLE_DIALOG)


def find_box():
    app = application(program)
    for node in nodes(app) if app is not None else []:
        if node.getRole() in BOX_ROLES and showing(node):
            return node
    return None


deadline = time.monotonic() + patience
while time.monotonic() < deadline:
    try:
        box = find_box()
        if box is not None:
            for node in nodes(box):
                if node.getRole() == pyatspi.ROLE_LABEL and node.name:
                    print(node.name, flush=True)
            if not button_name:
                sys.exit(0)
            for node in nodes(box):
                if node.getRole() == pyatspi.ROLE_PUSH_BUTTON and node.name.replace('&', '') == button_name:
                    node.queryAction().doAction(0)
                    sys.exit(0)
    except Exception:  # the tree changes while it is read: read it again
        pass
    time.sleep(0.2)
sys.exit(1)
