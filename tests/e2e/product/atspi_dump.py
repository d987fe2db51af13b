#!/usr/bin/python3
# SPDX-License-Identifier: MIT
# What a screen reader can tell of one process's windows: every showing
# object of its accessibility tree as one tab-separated line
#   role <TAB> name <TAB> x,y,w,h <TAB> text
# (text: the object's text contents or value, if any; tabs and line breaks
# inside become blanks). Usage: atspi_dump.py PID
import sys

import pyatspi


def clean(s):
    return " ".join((s or "").split())


def text_of(acc):
    try:
        t = acc.queryText()
        return t.getText(0, t.characterCount)
    except Exception:
        pass
    try:
        return str(acc.queryValue().currentValue)
    except Exception:
        return ""


def walk(acc, out, depth=0):
    if depth > 60:
        return
    try:
        states = acc.getState()
        if not states.contains(pyatspi.STATE_SHOWING):
            return
        try:
            e = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            box = "%d,%d,%d,%d" % (e.x, e.y, e.width, e.height)
        except Exception:
            box = "0,0,0,0"
        out.append("\t".join([acc.getRoleName(), clean(acc.name), box, clean(text_of(acc))]))
        for i in range(acc.childCount):
            child = acc.getChildAtIndex(i)
            if child is not None:
                walk(child, out, depth + 1)
    except Exception:
        return


def main():
    pid = int(sys.argv[1])
    desktop = pyatspi.Registry.getDesktop(0)
    out = []
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        try:
            if app is None or app.get_process_id() != pid:
                continue
        except Exception:
            continue
        for j in range(app.childCount):
            win = app.getChildAtIndex(j)
            if win is not None:
                walk(win, out)
    sys.stdout.write("\n".join(out) + ("\n" if out else ""))


if __name__ == "__main__":
    main()
