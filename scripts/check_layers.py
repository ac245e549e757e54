#!/usr/bin/python3
"""check_layers.py LAYER-MAP SOURCE-DIR: every #include of our headers stays within the layers.

LAYER-MAP is written by the configuration (tokora_check_layers in cmake/TokoraLayers.cmake), one
line per target: "name|type|folder;folder|use;use". A folder belongs to the targets whose sources
are in it; it may include the headers of its own folder and of the folders of every target those
targets use, directly or through others (the target_link_libraries of its CMakeLists.txt). An
include of a header from any other folder of ours is reported, and the check fails (exit 1).
Headers that are not ours (system, libraries, generated) are not looked at."""
import os
import re
import sys
from collections import defaultdict

INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^">]+)[">]')
SOURCE_SUFFIXES = (".h", ".hpp", ".c", ".cpp")


def read_map(path):
    folders, uses = {}, {}
    with open(path, encoding="utf-8") as handle:
        for line in handle:
            line = line.rstrip("\n")
            if not line:
                continue
            name, _type, target_folders, target_uses = line.split("|")
            folders[name] = [f for f in target_folders.split(";") if f]
            uses[name] = [u for u in target_uses.split(";") if u]
    return folders, uses


def closure(name, uses):
    seen, todo = set(), [name]
    while todo:
        for used in uses.get(todo.pop(), []):
            if used not in seen:
                seen.add(used)
                todo.append(used)
    return seen


def main(map_path, top):
    folders, uses = read_map(map_path)
    owners = defaultdict(set)
    for name, target_folders in folders.items():
        for folder in target_folders:
            owners[folder].add(name)

    # Our headers: every header in a folder that some target owns, by name.
    headers = defaultdict(set)
    for folder in owners:
        for entry in os.listdir(os.path.join(top, folder)):
            if entry.endswith((".h", ".hpp")):
                headers[entry].add(folder)

    faults = []
    for folder in sorted(owners):
        allowed = {folder}
        names = set(owners[folder])
        for name in list(names):
            names |= closure(name, uses)
        for name in names:
            allowed.update(folders.get(name, []))
        for entry in sorted(os.listdir(os.path.join(top, folder))):
            if not entry.endswith(SOURCE_SUFFIXES):
                continue
            path = os.path.join(top, folder, entry)
            with open(path, encoding="utf-8", errors="replace") as handle:
                for number, line in enumerate(handle, 1):
                    match = INCLUDE.match(line)
                    if not match:
                        continue
                    included = match.group(1)
                    if os.path.exists(os.path.join(top, folder, included)):
                        continue  # a header of its own folder
                    places = headers.get(os.path.basename(included), set())
                    if places and not places & allowed:
                        owner = sorted(n for p in places for n in owners[p])
                        faults.append("%s/%s:%d includes %s of %s, a library that %s may not use (it may use: %s)"
                                      % (folder, entry, number, included, ", ".join(owner), folder,
                                         ", ".join(sorted(names - owners[folder])) or "nothing of ours"))
    for fault in faults:
        print(fault)
    print("%d folders, %d include(s) across the layers" % (len(owners), len(faults)))
    return 1 if faults else 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        print(__doc__)
        sys.exit(2)
    sys.exit(main(sys.argv[1], sys.argv[2]))
