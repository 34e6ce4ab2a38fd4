#!/usr/bin/env python3
"""Fails when a colour is spelled as a literal outside the theme.

Every colour of the program lives in the theme (src/ui/theme.h, theme.cpp and
the theme_*.h/.cpp files beside them); screens name it. A colour literal is
rgb(0xRRGGBB), IM_COL32(...) or ImColor(...) of numbers, ImVec4(...) of four
numbers, or a hex number given to a constant named as a colour (..._COLOR,
..._FILL, ..._BORDER, ..._BGRA, ...). Comments and texts are not read.

Usage: colours_check.py [src folder]; colours_check.py --self-test."""
import pathlib
import re
import sys

NUMBER = r"\s*(?:0[xX][0-9A-Fa-f]+|\d+(?:\.\d*)?(?:[eE][-+]?\d+)?)[fFuU]*\s*"
PATTERNS = [
    ("rgb() of a number", re.compile(r"\brgb\(" + NUMBER + r"\)")),
    ("IM_COL32 of numbers", re.compile(r"\bIM_COL32\((?:" + NUMBER + r",){3}" + NUMBER + r"\)")),
    ("ImColor of numbers", re.compile(r"\bImColor\((?:" + NUMBER + r",)*" + NUMBER + r"\)")),
    ("ImVec4 of numbers", re.compile(r"\bImVec4\((?:" + NUMBER + r",){3}" + NUMBER + r"\)")),
    ("a colour constant of a hex number",
     re.compile(r"\b\w*(?:COLOU?RS?|FILLS?|BORDER|TINT|SHADE|BGRA|RGBA|ARGB)\b\s*(?:\[\w*\])?\s*=\s*\{?\s*0[xX][0-9A-Fa-f]{6,8}\b")),
]
SOURCES = (".h", ".hpp", ".cpp", ".c")


def in_theme(relative):
    parts = relative.parts
    return len(parts) == 2 and parts[0] == "ui" and (parts[1].startswith("theme.") or parts[1].startswith("theme_"))


def code_only(text):
    """The text with comments, string and character literals blanked, lines kept."""
    out, i, n = [], 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            i = n if j < 0 else j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append("".join(ch if ch == "\n" else " " for ch in text[i:j]))
            i = j
        elif c in "\"'":
            # Raw strings are rare here and hold no code; treat them as text.
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(" " * (min(j, n - 1) - i + 1))
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


def check_text(text):
    """(line number, what) of each colour literal in one file's text."""
    found = []
    for number, line in enumerate(code_only(text).splitlines(), 1):
        for what, pattern in PATTERNS:
            if pattern.search(line):
                found.append((number, what))
    return found


def check(src):
    faults = []
    for path in sorted(src.rglob("*")):
        relative = path.relative_to(src)
        if path.suffix not in SOURCES or in_theme(relative):
            continue
        for number, what in check_text(path.read_text(encoding="utf-8", errors="replace")):
            faults.append(f"{relative}:{number}: {what}; name it in the theme (ui/theme.h)")
    return faults


SELF_TEST = [
    ("constexpr ImU32 X = rgb(0x50D7A1);", True),
    ("draw->AddRect(a, b, IM_COL32(0, 0, 0, 187));", True),
    ("ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1.0f, 0.5f, 0.0f, 1.0f));", True),
    ("ImU32 c = ImColor(255, 0, 0);", True),
    ("constexpr std::uint32_t INSET_BORDER_BGRA = 0xFFB6CFFA;", True),
    ("constexpr ImU32 TILE_COLORS[4] = {0x363151FF, 1, 2, 3};", True),
    ("constexpr ImU32 X = COLOR_GREEN;", False),
    ("ImU32 to_color(Rgb8 c) { return IM_COL32(c.r, c.g, c.b, 255); }", False),
    ("const ImVec4 clip = ImVec4(rect.Min.x, rect.Min.y, rect.Max.x, rect.Max.y);", False),
    ("inline constexpr Permissions PERM_MANAGE_SERVER = 0x100000;", False),
    ("// the old green was rgb(0x50D7A1)", False),
    ('label("IM_COL32(0, 0, 0, 1)");', False),
    ("/* rgb(0x123456) */ int x = 1;", False),
]


def self_test():
    wrong = [(line, expected) for line, expected in SELF_TEST if bool(check_text(line)) != expected]
    for line, expected in wrong:
        print(f"self-test: {'missed' if expected else 'wrongly flagged'}: {line}")
    return 1 if wrong else 0


def main():
    if len(sys.argv) > 1 and sys.argv[1] == "--self-test":
        return self_test()
    src = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).parent.parent / "src")
    faults = check(src)
    for line in faults:
        print(line)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
