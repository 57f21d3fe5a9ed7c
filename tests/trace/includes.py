#!/usr/bin/env python3
"""Every include of a tracer part's header must follow the libraries' links downwards: a part may
include its own headers and those of the parts it links, directly or through others. A header
include that goes up or sideways builds today and becomes a circle tomorrow.
Usage: includes.py SRC_TRACE_DIR"""
import os, re, sys

root = sys.argv[1]
cmake = open(os.path.join(root, "CMakeLists.txt")).read()
folder = {}  # library -> folder
for name, files in re.findall(r"^tracepart\((\w+)\s+([^)]*)\)", cmake, re.M):
    dirs = {f.split("/")[0] for f in files.split()}
    assert len(dirs) == 1, f"part {name} spans {dirs}"
    folder["d6502" + name] = dirs.pop()
links = {}
for lib, deps in re.findall(r"^target_link_libraries\((\w+)\s+PUBLIC\s+([^)]*)\)", cmake, re.M):
    links.setdefault(lib, set()).update(deps.split())

def below(lib, seen=None):
    seen = set() if seen is None else seen
    for dep in links.get(lib, ()):
        if dep not in seen:
            seen.add(dep)
            below(dep, seen)
    return seen

byfolder = {f: lib for lib, f in folder.items()}
faults = 0
for f, lib in sorted(byfolder.items()):
    if lib in below(lib):
        print(f"circle through {lib}")
        faults += 1
    allowed = {f} | {folder[d] for d in below(lib) if d in folder}
    for dirpath, _, names in os.walk(os.path.join(root, f)):
        for n in sorted(names):
            text = open(os.path.join(dirpath, n)).read()
            for inc in re.findall(r'#include "trace/(\w+)/', text):
                if inc not in allowed:
                    print(f"{f}/{n} includes trace/{inc}/, which {lib} does not link")
                    faults += 1
for dirpath, dirs, names in os.walk(root):
    rel = os.path.relpath(dirpath, root)
    if rel != "." and rel.split(os.sep)[0] not in byfolder:
        print(f"{rel} is in no part")
        faults += 1
    if rel == ".":
        for n in names:
            if n != "CMakeLists.txt":
                print(f"{n} is in no part's folder")
                faults += 1
print("includes follow the links down" if faults == 0 else f"{faults} faults")
sys.exit(1 if faults else 0)
