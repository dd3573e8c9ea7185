#!/usr/bin/env python3
"""Fails when an #include goes up the layers of src/.

Folders are ordered from the bottom up; a file may include files of its own
folder and of folders below it. Besides, a file of the logic library may
never include one of the widgets library, wherever that lives: the widgets
are the files of render/, tray/ and views/, and those a folder's
CMakeLists.txt adds to nephelon_widgets. cli/ is the executable over both
libraries, so it may include either.

    check_layers.py SRC_DIR
"""
import pathlib
import re
import sys

ORDER = ["core", "db", "sources", "import", "prefs", "export", "diary", "remote",
         "graph", "app", "alarm", "mqtt", "web", "render", "tray", "views", "cli"]
WIDGET_FOLDERS = {"render", "tray", "views"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z]+)/([^"]+)"', re.M)
WIDGET_SOURCES = re.compile(r"target_sources\(\s*nephelon_widgets\s+PRIVATE([^)]*)\)", re.S)


def widget_files(src):
    files = set()
    for cmake in src.glob("*/CMakeLists.txt"):
        folder = cmake.parent.name
        for block in WIDGET_SOURCES.findall(cmake.read_text()):
            for name in block.split():
                stem = pathlib.PurePosixPath(name).stem
                files.update({f"{folder}/{stem}.h", f"{folder}/{stem}.cpp"})
    return files


def source_files(src):
    """Each C++ file of src as (path, folder, "folder/file", whether it is
    logic, that is neither a widget file nor the executable's)."""
    widgets = widget_files(src)
    for path in sorted(src.glob("*/*")):
        if path.suffix in (".h", ".cpp"):
            folder = path.parent.name
            name = f"{folder}/{path.name}"
            yield path, folder, name, not (folder in WIDGET_FOLDERS or name in widgets or folder == "cli")


def report(problems):
    for problem in problems:
        print(problem)
    return 1 if problems else 0


def main():
    src = pathlib.Path(sys.argv[1])
    widgets = widget_files(src)
    problems = []
    for path, folder, name, is_logic in source_files(src):
        if folder not in ORDER:
            problems.append(f"{path}: folder {folder} has no place in the layers")
            continue
        for target_folder, target in INCLUDE.findall(path.read_text(errors="replace")):
            included = f"{target_folder}/{target}"
            if target_folder not in ORDER:
                continue  # generated headers (ui_*.h) and the like
            if ORDER.index(target_folder) > ORDER.index(folder):
                problems.append(f"{name} includes {included}: {target_folder}/ lies above {folder}/")
            elif is_logic and (target_folder in WIDGET_FOLDERS or included in widgets):
                problems.append(f"{name} is logic but includes the widget file {included}")
    return report(problems)


if __name__ == "__main__":
    sys.exit(main())
