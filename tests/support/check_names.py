#!/usr/bin/env python3
"""Fails where the code still speaks the old forms' names.

The first design named its classes after forms and modules of another
language (clsWeather, frmOptions, modMain) and its controls by kind and
index (cboCurrSource, cmdDate4, Txt(12), chk(3), DPick(0)). Those names stay
where a file, a peer or a person meets them: the .ui files, widget
objectNames and other texts in quotes. Elsewhere:
  - no file names a cls/frm/mod class;
  - no file of the logic library names a control, in code or comment.
The widgets' own code may reach its controls (ui_->cmdDate4_0), since the
.ui files generate those members.

    check_names.py SRC_DIR
"""
import pathlib
import re
import sys

sys.path.insert(0, str(pathlib.Path(__file__).parent))
from check_layers import report, source_files  # noqa: E402

STRING = re.compile(r'"(?:[^"\\\n]|\\.)*"')
GENERATED = re.compile(r"\b(?:ui_->|Ui::)\w+")
FORM_CLASS = re.compile(r"\b(?:cls|frm|mod)[A-Z]\w*")
CONTROL = re.compile(r"\b(?:cmd|cbo|chk|txt|Txt|opt|lst|lbl|mnu|DPick)(?:[A-Z0-9_(]\w*)")


def main():
    problems = []
    for path, _, name, is_logic in source_files(pathlib.Path(sys.argv[1])):
        for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
            if line.lstrip().startswith("#include"):
                continue
            code = GENERATED.sub("", STRING.sub('""', line))
            found = FORM_CLASS.findall(code)
            if is_logic:
                found += CONTROL.findall(code)
            for word in found:
                problems.append(f"{name}:{number}: {word}")
    return report(problems)


if __name__ == "__main__":
    sys.exit(main())
