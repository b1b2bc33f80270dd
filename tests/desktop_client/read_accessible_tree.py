#!/usr/bin/python3
"""Prints, as JSON, what a screen reader finds of one process's windows on
the accessibility bus: every object with its role, name, description,
states, place on the screen and children. Exit 2 when no application of that process is listed.

Usage: read_accessible_tree.py PID
"""
import json
import sys

import pyatspi

# A window holds a few hundred objects; a cycle or a runaway list must not
# hang the reader.
MAX_DEPTH = 64
MAX_CHILDREN = 5000


def state_names(accessible):
    return sorted(pyatspi.stateToString(state) for state in accessible.getState().getStates())


def extents(accessible):
    """x, y, width, height on the screen; empty for what has no place (the application)."""
    try:
        return list(accessible.queryComponent().getExtents(pyatspi.DESKTOP_COORDS))
    except NotImplementedError:
        return []


def describe(accessible, depth):
    node = {
        "role": accessible.getRoleName(),
        "name": accessible.name or "",
        "description": accessible.description or "",
        "states": state_names(accessible),
        "extents": extents(accessible),
        "children": [],
    }
    if depth < MAX_DEPTH:
        for index in range(min(accessible.childCount, MAX_CHILDREN)):
            child = accessible.getChildAtIndex(index)
            if child is not None:
                node["children"].append(describe(child, depth + 1))
    return node


def main():
    pid = int(sys.argv[1])
    desktop = pyatspi.Registry.getDesktop(0)
    for index in range(desktop.childCount):
        application = desktop.getChildAtIndex(index)
        if application is not None and application.get_process_id() == pid:
            json.dump(describe(application, 0), sys.stdout)
            return 0
    return 2


if __name__ == "__main__":
    sys.exit(main())
