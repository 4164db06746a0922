#!/usr/bin/env python3
"""Checks that each folder of the programs includes only from itself and the
folders below it (docs/architecture.md), so the folders form no cycle, and
that no source file outside a posix/ or win32/ folder, tests included, asks
which platform or toolchain it is built for (#ifdef _WIN32, Q_OS_WIN,
__linux__, _MSC_VER, ...).

Usage: check-layers.py [ROOT]    (ROOT: the repository, by default this
script's parent folder). Prints each include that reaches up or sideways and
each platform conditional out of place, and exits 1 when there is one;
prints nothing and exits 0 otherwise.
"""
import pathlib
import re
import sys

# Bottom up. A folder may include from the folders of lower levels; folders of
# one level do not include each other. posix/ and win32/ belong to the folder
# they sit in; any other folder inside one is a folder of its own.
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
    # The programs: the command lines (cli/) and the desktop programs (gui/).
    ["plugsmith", "kindlemark"],
]

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)
SOURCE_SUFFIXES = {".h", ".hpp", ".cpp", ".c"}

# The folders where code for one platform lives.
PLATFORM_FOLDERS = {"posix", "win32"}
# A preprocessor condition on a macro that names a platform or a platform's
# toolchain: the system's, the compilers' for one system, Qt's.
PLATFORM_MACROS = (r"_WIN32|_WIN64|WIN32|WIN64|__WIN32__|__CYGWIN__|__MINGW32__|__MINGW64__|_MSC_VER"
                   r"|__linux__|__linux|linux|__gnu_linux__|__unix__|__unix|unix|__APPLE__|__MACH__"
                   r"|__FreeBSD__|__NetBSD__|__OpenBSD__|__ANDROID__|_POSIX_VERSION|Q_OS_\w+|Q_CC_MSVC|Q_CC_MINGW")
CONDITIONAL = re.compile(r"^[ \t]*#[ \t]*(?:if|ifdef|ifndef|elif|elifdef|elifndef)\b[^\n]*?\b(?:%s)\b"
                         % PLATFORM_MACROS, re.MULTILINE)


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


def source_files(root):
    """Every source file under root, build trees (a CMakeCache.txt) and hidden folders left out."""
    folders = [root]
    while folders:
        folder = folders.pop()
        if (folder / "CMakeCache.txt").exists():
            continue
        for path in sorted(folder.iterdir()):
            if path.name.startswith("."):
                continue
            if path.is_dir() and not path.is_symlink():
                folders.append(path)
            elif path.suffix in SOURCE_SUFFIXES:
                yield path


def platform_conditionals(root):
    """Each platform conditional outside a posix/ or win32/ folder, as "file:line: the line"."""
    faults = []
    for path in sorted(source_files(root)):
        relative = path.relative_to(root)
        if PLATFORM_FOLDERS.intersection(relative.parts[:-1]):
            continue
        # A condition continued over several lines is read as one (the
        # continuations marked, to count the lines).
        text = path.read_text(encoding="utf-8", errors="replace").replace("\\\n", "\0")
        for match in CONDITIONAL.finditer(text):
            line = text.count("\n", 0, match.start()) + text.count("\0", 0, match.start()) + 1
            end = text.find("\n", match.start())
            condition = " ".join(text[match.start():end if end >= 0 else None].replace("\0", " ").split())
            faults.append(f"{relative}:{line}: {condition} (platform code goes in posix/ or win32/)")
    return faults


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
    faults += platform_conditionals(root)
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
