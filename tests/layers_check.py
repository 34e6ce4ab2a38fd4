#!/usr/bin/env python3
"""Fails when a source file includes a folder that is not below its own, or
when src/CMakeLists.txt links a library to one that is not below it.

The folders of src/ are layers, listed here from the bottom up; a file may
include its own folder and any folder of a lower layer. Folders on one line
are side by side and may not include each other. The libraries in
src/CMakeLists.txt link in the same order."""
import pathlib
import re
import sys

LAYERS = [
    ["assets", "base"],
    ["platform"],
    ["media"],
    ["ui"],
    ["audio", "net"],
    ["admin"],
    ["state"],
    ["chat", "call", "video", "dialogs", "desktop"],
    ["app"],
]
RANK = {folder: rank for rank, line in enumerate(LAYERS) for folder in line}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def edges(src):
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp", ".c") or len(path.relative_to(src).parts) < 2:
            continue
        own = path.relative_to(src).parts[0]
        for target in INCLUDE.findall(path.read_text(encoding="utf-8", errors="replace")):
            folder = target.split("/")[0] if "/" in target else None
            if folder is None and target == "embedded.h":
                folder = "assets"
            if folder in RANK and folder != own:
                yield path.relative_to(src), own, folder, target


def main():
    src = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).parent.parent / "src")
    unknown = sorted({p.name for p in src.iterdir() if p.is_dir() and p.name not in RANK})
    faults = [f"{path}: folder '{name}' has no layer" for name in unknown for path in [pathlib.Path(name)]]
    for path, own, folder, target in edges(src):
        if own not in RANK:
            continue
        if RANK[folder] >= RANK[own]:
            faults.append(f"{path}: includes \"{target}\" from layer {folder}, not below {own}")
    cmake = src / "CMakeLists.txt"
    if cmake.exists():
        for module, deps in re.findall(r"kestrune_module_deps\((\w+)([^)]*)\)", cmake.read_text()):
            for dep in deps.split():
                if dep in RANK and module in RANK and RANK[dep] >= RANK[module]:
                    faults.append(f"src/CMakeLists.txt: {module} links {dep}, which is not below it")
    for line in faults:
        print(line)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
