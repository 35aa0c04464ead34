#!/usr/bin/python3
# A screen reader for tests: it reads a program over the accessibility bus and presses keys on the
# display, as Orca does, and hears every event the program sends.
#   screen_reader.py PROGRAM
# Commands, one a line on standard input as a JSON array; each answer is one line of JSON on standard
# output:
#   ["keys", CHORD...]             presses the keys on the display, modifiers held ("ctrl+shift+o", "tab")
#   ["type", TEXT]                 types the text on the display
#   ["focused"]                    the object that has the focus, in full (see describe())
#   ["find", ROLE, NAME]           the first showing object of the program with that role and name
#   ["tree"]                       every showing object of the program
#   ["events"]                     the events heard since the last time this was asked
#   ["texts", ROLE, NAME]          every text query on that object, at the start, inside and at the end
#   ["action", ROLE, NAME, ACTION] does the named action of that object
#   ["wait", SECONDS]              hears events for that long, then answers
#   ["await-dialog", SECONDS]      waits until a dialog of the program shows, at most that long
#   ["await-no-dialog", SECONDS]   waits until no dialog of the program shows, at most that long
#   ["script", COMMAND...]         the commands one after the other, without a word in between: a key
#                                  that opens a modal dialog holds the program (and a test waiting in it)
#                                  until the keys after it close the dialog; answers {"answers": [...]}
# An object that is not there is answered {"missing": true}.
import json
import sys
import time

import pyatspi
from gi.repository import GLib

import accessible_tree
from accessible_tree import nodes, showing

program = sys.argv[1]
heard = []

# Keycodes of X's standard keyboard map (evdev), which Xvfb uses.
KEYCODES = {
    'escape': 9, '1': 10, '2': 11, '3': 12, '4': 13, '5': 14, '6': 15, '7': 16, '8': 17, '9': 18, '0': 19,
    'backspace': 22, 'tab': 23, 'return': 36, 'ctrl': 37, 'a': 38, 'shift': 50, 'o': 32, 'x': 53, 'space': 65,
    'alt': 64, 'f1': 67, 'f4': 70, 'home': 110, 'up': 111, 'pageup': 112, 'left': 113, 'right': 114, 'end': 115,
    'down': 116, 'pagedown': 117,
}
BOUNDARIES = {
    'char': pyatspi.TEXT_BOUNDARY_CHAR, 'word-start': pyatspi.TEXT_BOUNDARY_WORD_START,
    'word-end': pyatspi.TEXT_BOUNDARY_WORD_END, 'sentence-start': pyatspi.TEXT_BOUNDARY_SENTENCE_START,
    'sentence-end': pyatspi.TEXT_BOUNDARY_SENTENCE_END, 'line-start': pyatspi.TEXT_BOUNDARY_LINE_START,
    'line-end': pyatspi.TEXT_BOUNDARY_LINE_END,
}


def application():
    return accessible_tree.application(program)


def role_name(node):
    return node.getRoleName().replace(' ', '-')


def find(role, name):
    app = application()
    if app is None:
        return None
    for node in nodes(app):
        if role_name(node) == role and node.name == name and showing(node):
            return node
    return None


def text_of(node):
    try:
        text = node.queryText()
        return text.getText(0, -1), text.caretOffset
    except NotImplementedError:
        return None, None


def value_of(node):
    try:
        return node.queryValue().currentValue
    except NotImplementedError:
        return None


def describe(node):
    states = node.getState()
    text, caret = text_of(node)
    labels = []
    for relation in node.getRelationSet():
        if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
            labels += [relation.getTarget(i).name for i in range(relation.getNTargets())]
    actions = []
    try:
        action = node.queryAction()
        actions = [[action.getName(i), action.getKeyBinding(i)] for i in range(action.nActions)]
    except NotImplementedError:
        pass
    children = [{'role': role_name(child), 'name': child.name, 'showing': showing(child)} for child in node if child is not None]
    return {
        'role': role_name(node), 'name': node.name, 'description': node.description, 'text': text, 'caret': caret,
        'value': value_of(node), 'labels': labels, 'actions': actions, 'children': children,
        'sensitive': states.contains(pyatspi.STATE_SENSITIVE), 'focused': states.contains(pyatspi.STATE_FOCUSED),
        'window': window_of(node),
    }


def window_of(node):
    while node is not None and node.getRole() not in (pyatspi.ROLE_FRAME, pyatspi.ROLE_DIALOG, pyatspi.ROLE_WINDOW):
        node = node.parent
    return node.name if node is not None else None


def focused():
    # The innermost: a list has the focus with the row the keys are on.
    app = application()
    found = None
    for node in nodes(app) if app is not None else []:
        if node.getState().contains(pyatspi.STATE_FOCUSED) and showing(node):
            found = node
    return found


def press(chord):
    codes = [KEYCODES[key.lower()] for key in chord.split('+')]
    for code in codes:
        pyatspi.Registry.generateKeyboardEvent(code, None, pyatspi.KEY_PRESS)
    for code in reversed(codes):
        pyatspi.Registry.generateKeyboardEvent(code, None, pyatspi.KEY_RELEASE)
    time.sleep(0.05)


def text_queries(node):
    text = node.queryText()
    length = text.characterCount
    answers = []
    for offset in sorted({0, min(3, length), length // 2, length}):
        for name, boundary in BOUNDARIES.items():
            for side in ('before', 'at', 'after'):
                ask = {'before': text.getTextBeforeOffset, 'at': text.getTextAtOffset, 'after': text.getTextAfterOffset}[side]
                started = time.monotonic()
                try:
                    piece, start, end = ask(offset, boundary)
                    answer = {'text': piece, 'start': start, 'end': end}
                except Exception as error:  # a call that times out: the program did not answer
                    answer = {'error': str(error)}
                answer.update({'offset': offset, 'boundary': name, 'side': side, 'seconds': time.monotonic() - started})
                answers.append(answer)
    return {'length': length, 'answers': answers}


def answer(command):
    words = json.loads(command)
    verb = words[0]
    if verb == 'keys':
        for chord in words[1:]:
            press(chord)
        return {'done': True}
    if verb == 'type':
        pyatspi.Registry.generateKeyboardEvent(0, words[1], pyatspi.KEY_STRING)
        return {'done': True}
    if verb == 'focused':
        node = focused()
        return describe(node) if node is not None else {'missing': True}
    if verb == 'tree':
        app = application()
        return {'nodes': [describe(node) for node in nodes(app) if showing(node)] if app is not None else []}
    if verb == 'script':
        return {'answers': [answer(json.dumps(step)) for step in words[1:]]}
    if verb == 'wait':
        end = time.monotonic() + float(words[1])
        context = GLib.MainContext.default()
        while time.monotonic() < end:
            if not context.iteration(False):
                time.sleep(0.02)
        return {'done': True}
    if verb in ('await-dialog', 'await-no-dialog'):
        # A dialog of the program showing (a busy machine may take seconds to show one), or none showing
        # any more (the reader's view of one just closed lags behind), or the time is up.
        wanted = verb == 'await-dialog'
        end = time.monotonic() + float(words[1])
        context = GLib.MainContext.default()
        while time.monotonic() < end:
            app = application()
            shown = app is not None and any(showing(node) and node.getRole() in (pyatspi.ROLE_DIALOG, pyatspi.ROLE_FILE_CHOOSER)
                                            for node in nodes(app))
            if shown == wanted:
                return {'done': True}
            if not context.iteration(False):
                time.sleep(0.05)
        return {'missing': True}
    if verb == 'events':
        told = list(heard)
        heard.clear()
        return {'events': told}
    node = find(words[1], words[2]) if len(words) > 2 else None
    if node is None:
        return {'missing': True}
    if verb == 'find':
        return describe(node)
    if verb == 'texts':
        return text_queries(node)
    if verb == 'action':
        action = node.queryAction()
        for i in range(action.nActions):
            if action.getName(i) == words[3]:
                action.doAction(i)
                return {'done': True}
        return {'missing': True}
    return {'error': 'unknown command: ' + verb}


def on_command(source, condition):
    line = sys.stdin.readline()
    if not line:
        pyatspi.Registry.stop()
        return False
    try:
        reply = answer(line.strip())
    except Exception as error:  # the tree changes while it is read: say so, the test asks again
        reply = {'error': repr(error)}
    print(json.dumps(reply, ensure_ascii=False), flush=True)
    return True


def on_event(event):
    try:
        if event.host_application is None or event.host_application.name != program:
            return
        source = event.source
        heard.append({'type': event.type, 'role': role_name(source), 'name': source.name, 'detail1': event.detail1,
                      'detail2': event.detail2, 'data': str(event.any_data) if event.any_data is not None else None})
    except Exception:  # an object gone before its event is read
        pass


pyatspi.Registry.registerEventListener(on_event, 'object:text-changed', 'object:text-caret-moved',
                                       'object:property-change', 'object:state-changed', 'object:value-changed',
                                       'focus:', 'window:activate', 'window:deactivate')
GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, on_command)
print(json.dumps({'ready': True}), flush=True)
pyatspi.Registry.start()
