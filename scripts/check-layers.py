#!/usr/bin/env python3
"""Checks that each folder of the programs includes only from itself and the
folders below it (docs/architecture.md), so the folders form no cycle.

Usage: check-layers.py [ROOT]    (ROOT: the repository, by default this
script's parent folder). Prints each include that reaches up or sideways and
exits 1 when there is one; prints nothing and exits 0 otherwise.
"""
import pathlib
import re
import sys

# Bottom up. A folder may include from the folders of lower levels; folders of
# one level do not include each other. posix/ and win32/ belong to the folder
# they sit in; a folder inside another is a folder of its own (a job's
# programs, cli/ and gui/, sit inside the job's folder).
LEVELS = [
    ["serial"],
    ["messages"],
    ["records"],
    ["protocol"],
    ["flashing"],
    ["simradio"],
    ["ports"],
    ["codeplugger", "upgrader"],
    ["console", "shell"],
    # The programs: the command lines and the desktop programs.
    ["codeplugger/cli", "upgrader/cli", "codeplugger/gui", "upgrader/gui"],
]

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)
SOURCE_SUFFIXES = {".h", ".hpp", ".cpp", ".c"}


def folder_of(path, root):
    """The folder of LEVELS that path belongs to (the longest that holds it), or None."""
    relative = path.relative_to(root).as_posix()
    best = None
    for level in LEVELS:
        for folder in level:
            if relative.startswith(folder + "/") and (best is None or len(folder) > len(best)):
                best = folder
    return best


def level_of(folder):
    for index, level in enumerate(LEVELS):
        if folder in level:
            return index
    raise KeyError(folder)


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent)
    root = root.resolve()
    sources = [p for level in LEVELS for folder in level
               for p in sorted((root / folder).rglob("*")) if p.suffix in SOURCE_SUFFIXES]
    sources = [p for p in dict.fromkeys(sources) if folder_of(p, root)]
    # Quoted includes name a file beside the includer, or one under a
    # folder's root ("Clock.h", "posix/PosixSerialDriver.h").
    by_name = {}
    for path in sources:
        folder = folder_of(path, root)
        by_name.setdefault(path.relative_to(root / folder).as_posix(), []).append(path)

    faults = []
    for path in sources:
        folder = folder_of(path, root)
        for name in INCLUDE.findall(path.read_text(encoding="utf-8", errors="replace")):
            beside = path.parent / name
            if beside.is_file():
                targets = [beside.resolve()]
            else:
                targets = by_name.get(name, [])
            for target in targets:
                other = folder_of(target, root)
                if other is None or other == folder:
                    continue
                if level_of(other) >= level_of(folder):
                    where = "above" if level_of(other) > level_of(folder) else "beside"
                    faults.append(f"{path.relative_to(root)}: includes {target.relative_to(root)} ({other}/ is {where} {folder}/)")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
