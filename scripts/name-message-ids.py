#!/usr/bin/env python3
"""Replaces message numbers by their names from messages/MessageList.h.

    scripts/name-message-ids.py [FILE...]   (default: the product and test sources)

In code a number 20xxx of the list becomes MessageId::Name, in a comment the
bare Name; a number inside a string literal is left alone and reported. The
former constants (kConnectionLost...) and their definitions, and the names
that collide with windows.h macros (LoadString, MessageBox), are converted
too. Running it again changes nothing.
"""
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
LIST = ROOT / "radiolink" / "MessageList.h"
FOLDERS = ["radiolink", "flashing", "simradio", "console", "upgrader", "codeplugger", "shell", "tests", "bench"]
# The former constants of single messages, by their names in the list.
FORMER = ["ConnectionLost", "Interrupted", "JobStillRunning", "BootcodeTooLarge", "StoppedAfterErase",
          "StoppedBeforeErase", "StoppedInBootcode", "SampleLoaderRefused", "FirmwareWithoutData",
          "FirmwareChanged", "StoppedBeforeWrite", "CodeplugIncomplete", "CodeplugIncompleteWithBackup",
          "NoResetWithBackup", "OtherRadioQuestion", "OtherRadioRefused", "OtherRadioAllowed",
          "BackupReadsRefused", "CodeplugEmpty", "NoPortSet"]

names = {int(m.group(2)): m.group(1)
         for m in re.finditer(r"^X\((\w+), (\d+),", LIST.read_text(), re.M)}
# 20000 is the caption "Error", only ever used by the table; the number is
# also the EEPROM's size.
del names[20000]
number = re.compile(r"\b(20\d{3})u?\b")


def in_string(line, at):
    quotes = 0
    i = 0
    while i < at:
        if line[i] == "\\":
            i += 2
            continue
        if line[i] == '"':
            quotes += 1
        i += 1
    return quotes % 2 == 1


def convert_line(line, path, lineno, left):
    comment = line.find("//")
    if line.lstrip().startswith("*"):
        comment = 0

    def repl(m):
        value = int(m.group(1))
        # A JSON example ("id":20104) shows the number the output carries.
        if value not in names or line[:m.start()].endswith('"id":'):
            return m.group(0)
        if comment >= 0 and m.start() > comment and not in_string(line, comment):
            return names[value]
        if in_string(line, m.start()):
            left.append(f"{path}:{lineno}: {line.strip()}")
            return m.group(0)
        return "MessageId::" + names[value]

    return number.sub(repl, line)


def convert(path, left):
    text = path.read_text()
    original = text
    text = re.sub(r"^#undef (LoadString|MessageBox)\n", "", text, flags=re.M)
    text = re.sub(r"\bLoadString\b", "MessageText", text)
    text = re.sub(r"\bMessageBox\b", "BoxContent", text)
    for name in FORMER:
        text = re.sub(r"^constexpr unsigned k" + name + r" = 20\d{3};.*\n", "", text, flags=re.M)
        text = re.sub(r"\bk" + name + r"\b", "MessageId::" + name, text)
    lines = text.split("\n")
    text = "\n".join(convert_line(l, path, i + 1, left) for i, l in enumerate(lines))
    if text != original:
        path.write_text(text)
        print("converted", path.relative_to(ROOT))


def main():
    files = [pathlib.Path(a).resolve() for a in sys.argv[1:]]
    if not files:
        for folder in FOLDERS:
            for p in sorted((ROOT / folder).rglob("*")):
                if p.suffix in (".cpp", ".h") and p != LIST:
                    files.append(p)
    left = []
    for p in files:
        convert(p, left)
    for line in left:
        print("left in a string:", line)


if __name__ == "__main__":
    main()
