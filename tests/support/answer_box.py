#!/usr/bin/python3
# Answers a program's box as a screen-reader user does: waits for a box of the named program on the
# accessibility bus, prints the texts it reads out, one a line, and presses the named button.
#   answer_box.py PROGRAM BUTTON SECONDS     exit 0 when pressed, 1 when no such box came in time;
#                                            an empty BUTTON presses nothing: the box stays open
import sys

import pyatspi

from accessible_tree import first_showing, keep_trying, nodes

program, button_name, patience = sys.argv[1], sys.argv[2], float(sys.argv[3])
BOX_ROLES = (pyatspi.ROLE_ALERT, pyatspi.ROLE_DIALOG)


def answer():
    box = first_showing(program, lambda node: node.getRole() in BOX_ROLES)
    if box is None:
        return False
    for node in nodes(box):
        if node.getRole() == pyatspi.ROLE_LABEL and node.name:
            print(node.name, flush=True)
    if not button_name:
        return True
    for node in nodes(box):
        if node.getRole() == pyatspi.ROLE_PUSH_BUTTON and node.name.replace('&', '') == button_name:
            node.queryAction().doAction(0)
            return True
    return False


sys.exit(0 if keep_trying(patience, answer) else 1)
