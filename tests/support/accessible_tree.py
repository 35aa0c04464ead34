# The accessibility tree as the desktop tests' readers walk it: a program's application object on the bus
# and every object below it.
import time

import pyatspi


def application(program):
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == program:
            return app
    return None


def nodes(node):
    yield node
    for child in node:
        if child is not None:
            yield from nodes(child)


def showing(node):
    return node.getState().contains(pyatspi.STATE_SHOWING)


def first_showing(program, fits):
    """The first showing object of the program that fits, or None."""
    app = application(program)
    for node in nodes(app) if app is not None else []:
        if fits(node) and showing(node):
            return node
    return None


def keep_trying(patience, attempt):
    """Calls attempt every 0.2 s until it says it is done or `patience` seconds are up; the tree changes
    while it is read, so an attempt that fails on it is simply made again."""
    deadline = time.monotonic() + patience
    while time.monotonic() < deadline:
        try:
            if attempt():
                return True
        except Exception:
            pass
        time.sleep(0.2)
    return False
