#!/usr/bin/env python3
"""Makes the technician's guide: guide.md (beside this script) as HTML.

  make-guide.py --messages messages/MessageList.h --screenshots DIR --out DIR
                [--version VERSION] [--require-screenshots]

- "{{version}}" in the guide becomes VERSION.
- The line "<!-- messages -->" becomes a table of the messages listed in
  messages.tsv (beside this script: id, tab, what it means and what to do),
  each with its text as the programs show it, taken from the message table,
  so the guide never quotes a text that has changed. An id that the message
  table does not hold fails the run.
- An image "screenshots/NAME.png" is copied from the screenshots folder
  (tests/wine/gui-windows.sh writes them from the real windows); NAME may hold
  "*" (the screenshots are numbered in the order they were taken). A missing
  one becomes a note, or fails the run with --require-screenshots.

Writes OUT/index.html and OUT/screenshots/. Needs Python's markdown module.
"""
import argparse
import glob
import html
import os
import re
import shutil
import sys

import markdown

HERE = os.path.dirname(os.path.abspath(__file__))

ENTRY = re.compile(r'X\(\s*\w+,\s*(\d{5}),\s*(?:KM|PS|BOTH),\s*((?:"(?:[^"\\]|\\.)*"\s*)+)\)', re.S)
LITERAL = re.compile(r'"((?:[^"\\]|\\.)*)"')
IMAGE = re.compile(r'!\[([^\]]*)\]\(screenshots/([^)\s]+)\)')

STYLE = """
body { font-family: sans-serif; max-width: 60em; margin: 2em auto; padding: 0 1em; line-height: 1.45; }
code, pre { background: #f3f3f3; }
pre { padding: .6em; overflow-x: auto; }
img { max-width: 100%; border: 1px solid #ccc; }
table { border-collapse: collapse; }
th, td { border: 1px solid #ccc; padding: .3em .5em; vertical-align: top; text-align: left; }
.missing { color: #a00; }
"""


def message_texts(path):
    """The message table's texts by id, as the programs show them."""
    with open(path, encoding="utf-8") as source:
        text = source.read()
    texts = {}
    for match in ENTRY.finditer(text):
        joined = "".join(LITERAL.findall(match.group(2)))
        texts[int(match.group(1))] = joined.encode("utf-8").decode("unicode_escape").encode("latin-1").decode("utf-8")
    if not texts:
        sys.exit(f"make-guide: no messages found in {path}")
    return texts


def messages_table(texts):
    rows = ["| Message | What it means and what to do |", "|---|---|"]
    with open(os.path.join(HERE, "messages.tsv"), encoding="utf-8") as advice:
        for number, line in enumerate(advice, 1):
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            ident, _, what = line.partition("\t")
            if not ident.isdigit() or not what:
                sys.exit(f"make-guide: messages.tsv line {number}: expected ID<tab>TEXT")
            if int(ident) not in texts:
                sys.exit(f"make-guide: messages.tsv line {number}: no message {ident} in the message table")
            shown = html.escape(texts[int(ident)].strip()).replace("%s", "…").replace("\n", "<br>")
            rows.append(f"| {shown} | {what} |")
    return "\n".join(rows)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--messages", required=True)
    parser.add_argument("--screenshots", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--version", default="")
    parser.add_argument("--require-screenshots", action="store_true")
    args = parser.parse_args()

    with open(os.path.join(HERE, "guide.md"), encoding="utf-8") as source:
        text = source.read()
    text = text.replace("{{version}}", args.version)
    text = text.replace("<!-- messages -->", messages_table(message_texts(args.messages)))

    os.makedirs(os.path.join(args.out, "screenshots"), exist_ok=True)
    missing = []

    def image(match):
        caption, name = match.group(1), match.group(2)
        found = sorted(glob.glob(os.path.join(args.screenshots, name)))
        if not found:
            missing.append(name)
            return f'<span class="missing">[Screenshot: {caption}]</span>'
        file = os.path.basename(found[0])
        shutil.copyfile(found[0], os.path.join(args.out, "screenshots", file))
        return f"![{caption}](screenshots/{file})"

    text = IMAGE.sub(image, text)
    if missing:
        print(f"make-guide: no screenshot in {args.screenshots} for: {' '.join(missing)}", file=sys.stderr)
        if args.require_screenshots:
            return 1

    body = markdown.markdown(text, extensions=["tables", "fenced_code", "toc"])
    title = "Kindlemark and Plugsmith: technician's guide"
    with open(os.path.join(args.out, "index.html"), "w", encoding="utf-8") as out:
        out.write(f'<!DOCTYPE html>\n<html lang="en">\n<head>\n<meta charset="utf-8">\n<title>{title}</title>\n'
                  f"<style>{STYLE}</style>\n</head>\n<body>\n{body}\n</body>\n</html>\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
