#!/usr/bin/env python3
"""Fails when a source file includes a folder that is not below its own, when
two sub-folders of one folder include each other (directly or round a longer
cycle), or when src/CMakeLists.txt links a library to one that is not below it.

The folders of src/ are layers, listed here from the bottom up; a file may
include its own folder and any folder of a lower layer. Folders on one line
are side by side and may not include each other. The libraries in
src/CMakeLists.txt link in the same order.

An include names a project file however it is spelled: "x/y.h" from the top of
src/, "y.h" or "../x/y.h" from the including file's folder, or <x/y.h>. An
include that names no file of src/ (<net/if.h>, a library header) is not read."""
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
INCLUDE = re.compile(r'^\s*#\s*include\s+(?:"([^"]+)"|<([^>]+)>)', re.MULTILINE)
SOURCES = (".h", ".hpp", ".cpp", ".c")
# The embedded pictures' header is generated into the build tree.
GENERATED = {"embedded.h": ("assets", "embedded.h")}


def resolve(src, path, quoted, target):
    """The included file as parts below src/, or None when it is not ours."""
    if target in GENERATED:
        return GENERATED[target]
    candidates = []
    if quoted:
        candidates.append(path.parent / target)
    candidates.append(src / target)
    for candidate in candidates:
        try:
            parts = candidate.resolve().relative_to(src.resolve()).parts
        except ValueError:
            continue
        if candidate.exists() and parts and parts[0] in RANK:
            return parts
    return None


def edges(src):
    for path in sorted(src.rglob("*")):
        if path.suffix not in SOURCES or len(path.relative_to(src).parts) < 2:
            continue
        own = path.relative_to(src).parts
        text = path.read_text(encoding="utf-8", errors="replace")
        for quoted_target, angled_target in INCLUDE.findall(text):
            target = quoted_target or angled_target
            parts = resolve(src, path, bool(quoted_target), target)
            if parts is not None:
                yield own, parts, target


def sibling_edges(own, parts):
    """The edge between the two sibling folders that hold `own` and `parts`
    below their deepest shared folder, when there are two such folders."""
    own_dirs, target_dirs = own[:-1], parts[:-1]
    shared = 0
    while shared < min(len(own_dirs), len(target_dirs)) and own_dirs[shared] == target_dirs[shared]:
        shared += 1
    if shared == 0 or shared >= len(own_dirs) or shared >= len(target_dirs):
        return None  # top-level folders are layers; a file of the shared folder itself joins no sibling
    parent = "/".join(own_dirs[:shared])
    return parent, own_dirs[shared], target_dirs[shared]


def cycles(graph):
    """The strongly connected groups of more than one node (Tarjan)."""
    index, low, stack, on_stack, found = {}, {}, [], set(), []

    def visit(node):
        index[node] = low[node] = len(index)
        stack.append(node)
        on_stack.add(node)
        for nxt in sorted(graph.get(node, ())):
            if nxt not in index:
                visit(nxt)
                low[node] = min(low[node], low[nxt])
            elif nxt in on_stack:
                low[node] = min(low[node], index[nxt])
        if low[node] == index[node]:
            group = []
            while True:
                top = stack.pop()
                on_stack.discard(top)
                group.append(top)
                if top == node:
                    break
            if len(group) > 1:
                found.append(sorted(group))

    for node in sorted(graph):
        if node not in index:
            visit(node)
    return found


def check(src):
    unknown = sorted({p.name for p in src.iterdir() if p.is_dir() and p.name not in RANK})
    faults = [f"{name}: folder '{name}' has no layer" for name in unknown]
    siblings = {}  # parent folder -> {sub-folder: {sub-folders it includes}}
    examples = {}
    for own, parts, target in edges(src):
        path = "/".join(own)
        if own[0] not in RANK:
            continue
        if parts[0] != own[0] and RANK[parts[0]] >= RANK[own[0]]:
            faults.append(f"{path}: includes \"{target}\" from layer {parts[0]}, not below {own[0]}")
        edge = sibling_edges(own, parts)
        if edge:
            parent, a, b = edge
            siblings.setdefault(parent, {}).setdefault(a, set()).add(b)
            examples.setdefault((parent, a, b), f"{path} includes \"{target}\"")
    for parent, graph in sorted(siblings.items()):
        for group in cycles(graph):
            detail = "; ".join(examples[(parent, a, b)] for a in group for b in sorted(graph.get(a, ())) if b in group)
            faults.append(f"{parent}: sub-folders {', '.join(group)} include each other ({detail})")
    cmake = src / "CMakeLists.txt"
    if cmake.exists():
        for module, deps in re.findall(r"kestrune_module_deps\((\w+)([^)]*)\)", cmake.read_text()):
            for dep in deps.split():
                if dep in RANK and module in RANK and RANK[dep] >= RANK[module]:
                    faults.append(f"src/CMakeLists.txt: {module} links {dep}, which is not below it")
    return faults


def main():
    src = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).parent.parent / "src")
    faults = check(src)
    for line in faults:
        print(line)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
