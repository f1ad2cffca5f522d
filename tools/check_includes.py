#!/usr/bin/env python3
"""Checks the program's include structure; exits 1 and names each fault.

Two rules:
  * A folder includes only itself and the folders below it, in this order:
      platform < framework < scene < raster < views < document < editors < odb
               < catalogue < files < app
    (platform's headers are included as "plat/...").
  * Inside one folder, modules do not include each other in a loop. A module is a
    header and its source file together (same name, wherever they sit in the folder),
    so a.cpp including b.h while b.cpp includes a.h is a loop.
tools/, tests/ and bench/ are not checked.

Usage: tools/check_includes.py [source root]   (default: the folder above tools/)
"""
import os
import re
import sys

ORDER = ["platform", "framework", "scene", "raster", "views", "document", "editors", "odb",
         "catalogue", "files", "app"]
# The first component of an include path names the folder it lives in.
PREFIX_TO_FOLDER = {name: name for name in ORDER}
PREFIX_TO_FOLDER["plat"] = "platform"

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def module_of(path):
    return os.path.splitext(os.path.basename(path))[0]


def scan(root):
    """Yields (folder, file path relative to root, line number, included path)."""
    for folder in ORDER:
        top = os.path.join(root, folder)
        if not os.path.isdir(top):
            continue
        for here, _, names in os.walk(top):
            for name in sorted(names):
                if not name.endswith((".h", ".hpp", ".cpp", ".cc", ".c", ".inc")):
                    continue
                path = os.path.join(here, name)
                with open(path, encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if m:
                            yield folder, os.path.relpath(path, root), number, m.group(1)


def find_cycles(graph):
    """Strongly connected components of more than one node (Tarjan, iterative)."""
    index, low, on_stack, stack, result = {}, {}, set(), [], []
    counter = 0
    for start in sorted(graph):
        if start in index:
            continue
        work = [(start, iter(sorted(graph[start])))]
        index[start] = low[start] = counter
        counter += 1
        stack.append(start)
        on_stack.add(start)
        while work:
            node, children = work[-1]
            advanced = False
            for child in children:
                if child not in index:
                    index[child] = low[child] = counter
                    counter += 1
                    stack.append(child)
                    on_stack.add(child)
                    work.append((child, iter(sorted(graph.get(child, ())))))
                    advanced = True
                    break
                if child in on_stack:
                    low[node] = min(low[node], index[child])
            if advanced:
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[node])
            if low[node] == index[node]:
                component = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    component.append(member)
                    if member == node:
                        break
                if len(component) > 1:
                    result.append(sorted(component))
    return result


def one_loop(graph, members):
    """A shortest loop through the component's first member, for the message."""
    members = set(members)
    first = min(members)
    previous = {first: None}
    queue = [first]
    while queue:
        node = queue.pop(0)
        for child in sorted(graph.get(node, ())):
            if child not in members:
                continue
            if child == first:
                path = [node]
                while previous[path[-1]] is not None:
                    path.append(previous[path[-1]])
                return list(reversed(path)) + [first]
            if child not in previous:
                previous[child] = node
                queue.append(child)
    return sorted(members)


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    root = os.path.abspath(root)
    faults = []
    graphs = {folder: {} for folder in ORDER}
    for folder, path, number, included in scan(root):
        prefix = included.split("/", 1)[0]
        target = PREFIX_TO_FOLDER.get(prefix)
        if target is None:
            continue  # a header beside the file, or a library's
        if ORDER.index(target) > ORDER.index(folder):
            faults.append(f"{path}:{number}: {folder}/ includes \"{included}\" from {target}/, "
                          f"which is above it")
            continue
        if target == folder:
            source, dest = module_of(path), module_of(included)
            graph = graphs[folder]
            graph.setdefault(source, set())
            graph.setdefault(dest, set())
            if source != dest:
                graph[source].add(dest)
    for folder in ORDER:
        for component in find_cycles(graphs[folder]):
            loop = " -> ".join(one_loop(graphs[folder], component))
            faults.append(f"{folder}/: include loop among {', '.join(component)} (for one: {loop})")
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} include fault(s)")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
