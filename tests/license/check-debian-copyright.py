#!/usr/bin/python3
# SPDX-FileCopyrightText: 2026 The Duplora developers
# SPDX-License-Identifier: GPL-3.0-or-later
"""Checks the package's Debian copyright file against what `reuse spdx` reads from the tree.

Every file the tree holds must fall under a Files paragraph with its own licenses and copyright
lines, and every paragraph but the catch-all must match some file.
Usage: check-debian-copyright.py SOURCE_DIR COPYRIGHT_FILE
"""
import re
import subprocess
import sys

from debian.copyright import Copyright

IDENTIFIER = re.compile(r"[A-Za-z0-9.+-]+")
OPERATORS = {"AND", "OR", "WITH", "and", "or", "with"}
COPYRIGHT_PREFIX = re.compile(r"^\s*(SPDX-FileCopyrightText:|Copyright)?\s*(\([cC]\)|©)?")


def licenses(expression):
    return {word for word in IDENTIFIER.findall(expression) if word not in OPERATORS}


def tree_files(source):
    """(path, licenses, copyright lines) of every file reuse looks at."""
    document = subprocess.run(["reuse", "--root", source, "spdx"], check=True,
                              capture_output=True, text=True).stdout
    for block in document.split("\n\n"):
        name = re.search(r"^FileName: \./(.*)$", block, re.MULTILINE)
        if not name:
            continue
        found = set(re.findall(r"^LicenseInfoInFile: (.*)$", block, re.MULTILINE))
        text = re.search(r"^FileCopyrightText: <text>(.*?)</text>", block, re.MULTILINE | re.DOTALL)
        lines = {statement(line) for line in text.group(1).splitlines()} if text else set()
        yield name.group(1), found, lines


def statement(line):
    """The holder and years of a copyright line, without the words or sign that begin it."""
    return COPYRIGHT_PREFIX.sub("", line).strip().rstrip(".")


def main(source, copyright_path):
    with open(copyright_path, encoding="utf-8") as stream:
        debian = Copyright(stream, strict=True)
    faults = []
    used = set()
    for path, found, lines in tree_files(source):
        paragraph = debian.find_files_paragraph(path)
        if paragraph is None:
            faults.append(f"{path}: in no Files paragraph")
            continue
        used.add(paragraph.files)
        said = licenses(paragraph.license.synopsis)
        if found != said:
            faults.append(f"{path}: the tree says {sorted(found)}, the copyright file {sorted(said)}")
        missing = lines - {statement(line) for line in paragraph.copyright.splitlines()}
        if missing:
            faults.append(f"{path}: copyright {sorted(missing)} is not in its paragraph")
    for paragraph in debian.all_files_paragraphs():
        if paragraph.files != ("*",) and paragraph.files not in used:
            faults.append(f"Files: {' '.join(paragraph.files)} names no file of the tree")
    for fault in faults:
        print(fault, file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
