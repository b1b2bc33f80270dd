#!/usr/bin/python3
"""Stands in for a screen reader on the accessibility bus, for the tests.

  screen_reader.py tree PID
      Prints, as JSON, every object of that process's application: its role,
      name, description, states, place on the screen, children, and for
      value controls their range and value. Exit 2 when no application of
      that process is listed.

  screen_reader.py listen LOG
      Listens, as a screen reader does all the time, to every object, focus
      and window event of every application, and asks each event's source
      for its role, name and states as a reader would. Each event is one JSON
      line appended to LOG (flushed at once); the first line, {"type":
      "listening"}, is written once the listeners are registered. Runs until
      it is killed.
"""
import json
import sys

import pyatspi

# A window holds a few hundred objects; a cycle or a runaway list must not
# hang the reader.
MAX_DEPTH = 64
MAX_CHILDREN = 5000
# An event's texts are cut in the log: a chat line can be a megabyte.
MAX_TEXT = 2000


def state_names(accessible):
    return sorted(pyatspi.stateToString(state) for state in accessible.getState().getStates())


def extents(accessible):
    """x, y, width, height on the screen; empty for what has no place (the application)."""
    try:
        return list(accessible.queryComponent().getExtents(pyatspi.DESKTOP_COORDS))
    except NotImplementedError:
        return []


def value_of(accessible):
    """minimum, maximum and current value; none for what has no value."""
    try:
        value = accessible.queryValue()
    except NotImplementedError:
        return None
    return {"minimum": value.minimumValue, "maximum": value.maximumValue, "current": value.currentValue}


def describe(accessible, depth):
    node = {
        "role": accessible.getRoleName(),
        "name": accessible.name or "",
        "description": accessible.description or "",
        "states": state_names(accessible),
        "extents": extents(accessible),
        "children": [],
    }
    value = value_of(accessible)
    if value is not None:
        node["value"] = value
    if depth < MAX_DEPTH:
        for index in range(min(accessible.childCount, MAX_CHILDREN)):
            child = accessible.getChildAtIndex(index)
            if child is not None:
                node["children"].append(describe(child, depth + 1))
    return node


def tree(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for index in range(desktop.childCount):
        application = desktop.getChildAtIndex(index)
        if application is not None and application.get_process_id() == pid:
            json.dump(describe(application, 0), sys.stdout)
            return 0
    return 2


def text(value):
    return value[:MAX_TEXT] if isinstance(value, str) else None


def listen(path):
    log = open(path, "a", encoding="utf-8")

    def write(entry):
        log.write(json.dumps(entry) + "\n")
        log.flush()

    def on_event(event):
        entry = {"type": event.type, "detail1": event.detail1, "detail2": event.detail2,
                 "text": text(event.any_data)}
        # A reader asks the source about itself while the application goes on;
        # an object already gone answers with an error, which is no fault.
        try:
            source = event.source
            entry["pid"] = source.get_process_id()
            entry["role"] = source.getRoleName()
            entry["name"] = text(source.name or "")
            entry["states"] = state_names(source)
        except Exception as error:  # noqa: BLE001 - any bus error means "gone"
            entry["error"] = str(error)[:200]
        write(entry)

    pyatspi.Registry.registerEventListener(on_event, "object:", "focus:", "window:")
    write({"type": "listening"})
    pyatspi.Registry.start()
    return 0


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "tree":
        return tree(int(sys.argv[2]))
    if len(sys.argv) == 3 and sys.argv[1] == "listen":
        return listen(sys.argv[2])
    sys.stderr.write(__doc__)
    return 64


if __name__ == "__main__":
    sys.exit(main())
