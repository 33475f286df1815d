#!/usr/bin/env python3
"""Checks that every #include "..." in the layered folders points down the
layer order written in README.md's Layout section (its first code block,
lowest layer first), and that no folder's logic includes a window header.

    check-layers.py [ROOT]     ROOT: the source tree (default: this script's)

Rules:
  - a folder includes headers of its own folder and of lower ones only;
  - a folder's logic (everything outside <folder>/ui/) includes no ui/ header
    of any folder; <folder>/ui/ may include the logic and the windows of its
    own folder and of lower ones;
  - a sub-folder (monitor/link/) belongs to its folder;
  - a program's entry file (*_main.cpp) counts as its folder's window part:
    it builds the program, not the folder's library;
  - headers outside the layered folders (packaging's version stamp, Qt) are
    not checked;
  - a header of PRIVATE is included only by files of the sub-folder that
    owns it (the monitor engine's state: everyone else reads its view and
    calls its methods).
Each violation is printed as `file:line: <folder> includes <header> from
<folder>` (or `... which only <owner> may include`), and the exit status is
then 1.
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
LAYOUT_LINE = re.compile(r'^([A-Za-z0-9_-]+)/\s')
# Header -> the folder whose files alone may include it.
PRIVATE = {
    "monitor/link/MonitorLinkState.h": "monitor/link/",
}


def layer_order(root):
    """The folders of the first code block under '## Layout', in order."""
    with open(os.path.join(root, "README.md"), encoding="utf-8") as f:
        lines = f.read().splitlines()
    try:
        i = next(n for n, line in enumerate(lines) if line.strip() == "## Layout")
    except StopIteration:
        sys.exit("check-layers: README.md has no '## Layout' section")
    order, inside = [], False
    for line in lines[i + 1:]:
        if line.startswith("## "):
            break
        if line.startswith("```"):
            if inside:
                return order
            inside = True
            continue
        if inside:
            m = LAYOUT_LINE.match(line)
            if m:
                order.append(m.group(1))
    sys.exit("check-layers: no code block with the layer order under '## Layout'")


def place(rel):
    """(folder, is_window_part) of a path relative to the root."""
    parts = rel.split("/")
    windows = "ui" in parts[1:-1] or parts[-1].endswith("_main.cpp")
    return parts[0], windows


def part_name(folder, windows):
    return folder + "/ui" if windows else folder


def check(root):
    order = layer_order(root)
    rank = {folder: n for n, folder in enumerate(order)}
    problems = []
    for folder in order:
        top = os.path.join(root, folder)
        for dirpath, dirnames, filenames in os.walk(top):
            dirnames.sort()
            for name in sorted(filenames):
                if not name.endswith((".h", ".cpp")):
                    continue
                path = os.path.join(dirpath, name)
                rel = os.path.relpath(path, root).replace(os.sep, "/")
                _, from_windows = place(rel)
                with open(path, encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if not m:
                            continue
                        header = m.group(1)
                        # Beside the file first, as the compiler looks.
                        beside = os.path.normpath(os.path.join(dirpath, header))
                        if os.path.exists(beside) or "/" not in header:
                            target = os.path.relpath(beside, root).replace(os.sep, "/")
                        else:
                            target = os.path.normpath(header).replace(os.sep, "/")
                        owner = PRIVATE.get(target)
                        if owner and not rel.startswith(owner):
                            problems.append(f"{rel}:{number}: {part_name(folder, from_windows)} includes "
                                            f"{target}, which only {owner} may include")
                            continue
                        to_folder, to_windows = place(target)
                        if to_folder not in rank:
                            continue
                        higher = rank[to_folder] > rank[folder]
                        if higher or (to_windows and not from_windows):
                            problems.append(f"{rel}:{number}: {part_name(folder, from_windows)} includes "
                                            f"{target} from {part_name(to_folder, to_windows)}")
    return problems


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else
                           os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    problems = check(root)
    for p in problems:
        print(p)
    if problems:
        print(f"check-layers: {len(problems)} include(s) against the layer order in README.md's Layout")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
