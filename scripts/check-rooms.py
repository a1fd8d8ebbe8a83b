#!/usr/bin/env python3
"""Holds the includes under src/ to the rooms' arrows.

usage: check-rooms.py [--src DIR]   check every C/C++ file under DIR (default: src/ of this tree)
       check-rooms.py --self-test   run the checker over small made-up trees

Each folder under src/ is one room (table/view is a room of its own). A room includes only rooms
below it in ORDER, or itself; rooms on one level do not include each other; FORBIDDEN names the
arrows that stay closed even where the order would allow them. Every include of ours names its
room ("samba/SambaDirectory.h") and a file that is there. Prints one line per offence,
"file:line: room -> room (why)", and exits 1 when there is any.
"""

import os
import re
import sys
import tempfile

# Lowest first; the rooms of one entry are on one level.
ORDER = [
    ["base"],
    ["locale", "settings"],
    ["netapi"],
    ["samba", "sample", "workbook"],
    ["table"],
    ["table/view"],
    ["directory"],
    ["export"],
    ["print"],
    ["widgets"],
    ["cli"],
    ["app"],
]
LEVEL = {room: level for level, rooms in enumerate(ORDER) for room in rooms}
ROOMS = sorted(LEVEL, key=len, reverse=True)  # longest first, so table/view wins over table

# (from, to) pairs closed whatever the order says; "*" is every room.
FORBIDDEN = {("base", "*"), ("table", "table/view"), ("cli", "app"), ("samba", "directory")}
for _room in ["netapi", "directory", "table", "table/view", "export", "print", "widgets"]:
    FORBIDDEN |= {(_room, "samba"), (_room, "sample")}
FORBIDDEN |= {(room, "workbook") for room in LEVEL if room not in ("export", "workbook")}

QT_WIDGETS_DIR = "/usr/include/x86_64-linux-gnu/qt6/QtWidgets"
# Used where Qt's headers are not installed: the Widgets classes a table is most likely to reach for.
QT_WIDGETS_FALLBACK = {
    "QAbstractItemDelegate", "QAbstractItemView", "QAbstractScrollArea", "QApplication",
    "QBoxLayout", "QCheckBox", "QComboBox", "QDialog", "QFileDialog", "QFrame", "QGridLayout",
    "QHBoxLayout", "QHeaderView", "QLabel", "QLayout", "QLineEdit", "QMainWindow", "QMenu",
    "QMenuBar", "QMessageBox", "QPushButton", "QScrollBar", "QSpinBox", "QStatusBar", "QStyle",
    "QStyleOption", "QStyledItemDelegate", "QTableView", "QToolTip", "QVBoxLayout", "QWidget",
}

SOURCE_SUFFIXES = (".h", ".hpp", ".c", ".cc", ".cpp")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]')
QT_HEADER = re.compile(r"^Qt?[A-Z]|^Qt[A-Za-z]*/")
# What AUTOMOC writes into the build folder and a source may include by its bare name.
GENERATED = re.compile(r"^moc_[^/]+\.cpp$|^[^/]+\.moc$")


def room_of(path):
    """The room a path relative to src/ lies in, or None."""
    for room in ROOMS:
        if path == room or path.startswith(room + "/"):
            return room
    return None


def is_widgets_header(name, widgets_dir=QT_WIDGETS_DIR):
    """Whether <name> is a header of Qt's Widgets module."""
    if name == "QtWidgets" or name.startswith("QtWidgets/"):
        return True
    if os.path.isdir(widgets_dir):
        return os.path.isfile(os.path.join(widgets_dir, name))
    return name in QT_WIDGETS_FALLBACK


def arrow_fault(src_room, dst_room):
    """Why src_room may not include dst_room, or None when it may."""
    if src_room == dst_room:
        return None
    if (src_room, dst_room) in FORBIDDEN or (src_room, "*") in FORBIDDEN:
        return "forbidden"
    if LEVEL[dst_room] == LEVEL[src_room]:
        return "same level"
    if LEVEL[dst_room] > LEVEL[src_room]:
        return "points up"
    return None


def include_fault(src_dir, room, kind, name, widgets_dir):
    """(target room, why) for one include that breaks a rule, or None."""
    if kind == "<":
        if not QT_HEADER.match(name):
            return None
        if room == "base":
            return "Qt", "base uses no Qt"
        if room == "table" and is_widgets_header(name, widgets_dir):
            return "QtWidgets", "table uses no Widgets"
        return None
    if GENERATED.match(name):
        return None
    if "/" not in name:
        return "?", 'bare "%s" names no room' % name
    target = room_of(name)
    if target is None:
        return "?", '"%s" names no room' % name
    if not os.path.isfile(os.path.join(src_dir, name)):
        return target, '"%s" does not exist' % name
    fault = arrow_fault(room, target)
    return (target, fault) if fault else None


def check(src_dir, widgets_dir=QT_WIDGETS_DIR, shown_as=None):
    """Every offence under src_dir, one "file:line: room -> room (why)" string each."""
    shown_as = shown_as or src_dir
    offences = []
    for folder, dirs, files in os.walk(src_dir):
        dirs.sort()
        rel_folder = os.path.relpath(folder, src_dir).replace(os.sep, "/")
        if rel_folder != "." and "CMakeLists.txt" in files and rel_folder not in LEVEL:
            offences.append("%s/%s: folder with a library is no room of the order"
                            % (shown_as, rel_folder))
        for file in sorted(files):
            if not file.endswith(SOURCE_SUFFIXES):
                continue
            rel = file if rel_folder == "." else rel_folder + "/" + file
            shown = "%s/%s" % (shown_as, rel)
            room = room_of(rel)
            if room is None:
                offences.append("%s: lies in no room" % shown)
                continue
            with open(os.path.join(folder, file), encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    fault = include_fault(src_dir, room, m.group(1), m.group(2), widgets_dir)
                    if fault:
                        offences.append("%s:%d: %s -> %s (%s)" % (shown, number, room, *fault))
    return offences


# (file, its line, the offence's "room -> room" or None when the line is allowed)
SELF_TEST_CASES = [
    ("base/A.cpp", "#include <vector>", None),
    ("base/A.cpp", '#include "base/Real.h"', None),
    ("base/A.cpp", '#include "settings/Real.h"', "base -> settings"),
    ("base/A.cpp", "#include <QString>", "base -> Qt"),
    ("base/A.cpp", "#include <QtCore/QString>", "base -> Qt"),
    ("locale/A.cpp", '#include "settings/Real.h"', "locale -> settings"),
    ("settings/A.cpp", '#include "locale/Real.h"', "settings -> locale"),
    ("netapi/A.cpp", '#include "settings/Real.h"', None),
    ("netapi/A.cpp", '#include "samba/Real.h"', "netapi -> samba"),
    ("samba/A.cpp", '#include "sample/Real.h"', "samba -> sample"),
    ("samba/A.cpp", '#include "directory/Real.h"', "samba -> directory"),
    ("samba/A.c", '  #  include "netapi/Real.h"', None),
    ("table/A.cpp", "#include <QString>", None),
    ("table/A.cpp", "#include <QWidget>", "table -> QtWidgets"),
    ("table/A.cpp", "#include <QtWidgets/QHeaderView>", "table -> QtWidgets"),
    ("table/A.cpp", '#include "table/view/Real.h"', "table -> table/view"),
    ("table/view/A.cpp", '#include "table/Real.h"', None),
    ("table/view/A.cpp", "#include <QWidget>", None),
    ("table/view/A.cpp", '#include "sample/Real.h"', "table/view -> sample"),
    ("directory/A.cpp", '#include "samba/Real.h"', "directory -> samba"),
    ("directory/A.cpp", '#include "table/view/Real.h"', None),
    ("export/A.cpp", '#include "workbook/Real.h"', None),
    ("print/A.cpp", '#include "workbook/Real.h"', "print -> workbook"),
    ("app/A.cpp", '#include "workbook/Real.h"', "app -> workbook"),
    ("print/A.cpp", '#include "widgets/Real.h"', "print -> widgets"),
    ("cli/A.cpp", '#include "samba/Real.h"', None),
    ("cli/A.cpp", '#include "app/Real.h"', "cli -> app"),
    ("app/A.cpp", '#include "cli/Real.h"', None),
    ("app/A.cpp", '#include "Real.h"', "app -> ?"),
    ("app/A.cpp", '#include "../base/Real.h"', "app -> ?"),
    ("app/A.cpp", '#include "nowhere/Real.h"', "app -> ?"),
    ("app/A.cpp", '#include "base/Missing.h"', "app -> base"),
    ("app/A.cpp", '#include "A.moc"', None),
    ("app/A.cpp", '// #include "Real.h"', None),
]


def make_tree(top, files):
    """Writes files ({path: text}) under top, with a Real.h in every room."""
    for room in LEVEL:
        os.makedirs(os.path.join(top, room), exist_ok=True)
        with open(os.path.join(top, room, "Real.h"), "w") as f:
            f.write("#pragma once\n")
    for path, text in files.items():
        os.makedirs(os.path.dirname(os.path.join(top, path)), exist_ok=True)
        with open(os.path.join(top, path), "w") as f:
            f.write(text + "\n")


def self_test():
    """Runs SELF_TEST_CASES, each in a tree of its own, with and without Qt's headers at hand."""
    failures = []
    with tempfile.TemporaryDirectory(prefix="check-rooms-") as top:
        for widgets_dir in (QT_WIDGETS_DIR, os.path.join(top, "no-qt")):
            for number, (path, line, expected) in enumerate(SELF_TEST_CASES):
                tree = os.path.join(top, "case%d" % number)
                if not os.path.isdir(tree):
                    make_tree(tree, {path: line})
                found = check(tree, widgets_dir)
                wanted = [] if expected is None else [expected]
                got = [o.split(": ", 1)[1].split(" (")[0] for o in found]
                if got != wanted:
                    failures.append("%s: %s: wanted %s, got %s" % (path, line, wanted, found))
        # A folder with a library of its own has to be in the order.
        tree = os.path.join(top, "stray")
        make_tree(tree, {"extra/CMakeLists.txt": "", "extra/A.cpp": ""})
        if len(check(tree)) != 2:
            failures.append("a stray room folder and its file were not both reported")
        # The command line fails on an offence.
        tree = os.path.join(top, "cli")
        make_tree(tree, {"table/A.cpp": '#include "table/view/Real.h"'})
        if main(["--src", tree], quiet=True) != 1:
            failures.append("--src on a bad tree did not exit 1")
    for failure in failures:
        print("self-test: " + failure)
    print("self-test: %d cases, %d failed" % (len(SELF_TEST_CASES), len(failures)))
    return 1 if failures else 0


def main(argv, quiet=False):
    if argv == ["--self-test"]:
        return self_test()
    if argv and (len(argv) != 2 or argv[0] != "--src"):
        print(__doc__.strip().split("\n\n")[1], file=sys.stderr)
        return 2
    top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    src_dir = argv[1] if argv else os.path.join(top, "src")
    if not os.path.isdir(src_dir):
        print("check-rooms: no folder %s" % src_dir, file=sys.stderr)
        return 2
    shown_as = os.path.relpath(os.path.abspath(src_dir), top)
    offences = check(src_dir, shown_as=src_dir if shown_as.startswith("..") else shown_as)
    if not quiet:
        for offence in offences:
            print(offence)
    return 1 if offences else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
