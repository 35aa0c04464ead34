# The accessibility tree as the desktop tests' readers walk it: a program's application object on the bus
# and every object below it.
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
