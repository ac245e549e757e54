#!/usr/bin/python3
"""check_link_cycles.py [--layers LAYER-MAP] ARCHIVE...: the link graph of our static libraries,
read from their symbols.

An edge A -> B means an object of A uses a symbol that B defines (and A does not). The check fails
(exit 1) when the graph has a cycle, which only a linker group could link, or when a symbol is
defined for real (not weak, not inline) in two libraries, so that which one a program gets would
depend on the link order. With the layer map of the configuration (see check_layers.py) it also
fails on an edge that A's target_link_libraries do not allow, directly or through others. It
prints the graph, then each fault."""
import os
import subprocess
import sys
from collections import defaultdict

STRONG = set("TDBRGS")  # text, data, bss, read-only, small data: one definition each
DEFINED = STRONG | set("WVui")  # weak, inline and unique definitions join the graph too


def read_symbols(path):
    """(defined, strong, used) symbol sets of one archive."""
    out = subprocess.run(["nm", "-g", path], capture_output=True, text=True, check=True).stdout
    defined, strong, used = set(), set(), set()
    for line in out.splitlines():
        parts = line.split()
        if len(parts) == 2 and parts[0] == "U":
            used.add(parts[1])
        elif len(parts) == 3 and parts[1] in DEFINED:
            defined.add(parts[2])
            if parts[1] in STRONG:
                strong.add(parts[2])
    return defined, strong, used


def strongly_connected(nodes, edges):
    """Tarjan's components, iteratively."""
    index, low, on_stack, stack, found, counter = {}, {}, set(), [], [], [0]
    for root in nodes:
        if root in index:
            continue
        work = [(root, iter(sorted(edges[root])))]
        index[root] = low[root] = counter[0]
        counter[0] += 1
        stack.append(root)
        on_stack.add(root)
        while work:
            node, children = work[-1]
            advanced = False
            for child in children:
                if child not in index:
                    index[child] = low[child] = counter[0]
                    counter[0] += 1
                    stack.append(child)
                    on_stack.add(child)
                    work.append((child, iter(sorted(edges[child]))))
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
                found.append(sorted(component))
    return found


def allowed_uses(map_path):
    """name -> every target it may use (the closure of its direct uses), from the layer map."""
    uses = {}
    with open(map_path, encoding="utf-8") as handle:
        for line in handle:
            fields = line.rstrip("\n").split("|")
            if len(fields) == 4:
                uses[fields[0]] = [u for u in fields[3].split(";") if u]
    allowed = {}
    for name in uses:
        seen, todo = set(), [name]
        while todo:
            for used in uses.get(todo.pop(), []):
                if used not in seen:
                    seen.add(used)
                    todo.append(used)
        allowed[name] = seen
    return allowed


def main(arguments):
    allowed = None
    if arguments[:1] == ["--layers"] and len(arguments) >= 2:
        allowed = allowed_uses(arguments[1])
        arguments = arguments[2:]
    paths = arguments
    if not paths:
        print(__doc__)
        return 2
    libraries = {}
    for path in paths:
        name = os.path.basename(path)
        if name.startswith("lib") and name.endswith(".a"):
            name = name[3:-2]
        libraries[name] = read_symbols(path)

    owners, strong_owners = defaultdict(set), defaultdict(set)
    for name, (defined, strong, _) in libraries.items():
        for symbol in defined:
            owners[symbol].add(name)
        for symbol in strong:
            strong_owners[symbol].add(name)

    edges = defaultdict(set)
    for name, (defined, _, used) in libraries.items():
        for symbol in used - defined:
            # Type information and vtables may be emitted in every user; they make no edge.
            if symbol.startswith(("_ZTV", "_ZTI", "_ZTS")):
                continue
            edges[name] |= owners.get(symbol, set()) - {name}

    for name in sorted(libraries):
        print("%s -> %s" % (name, " ".join(sorted(edges[name])) or "(none)"))
    faults = 0
    for component in strongly_connected(sorted(libraries), edges):
        if len(component) > 1:
            print("cycle: " + " <-> ".join(component))
            faults += 1
    if allowed is not None:
        for name in sorted(libraries):
            for used in sorted(edges[name] - allowed.get(name, set())):
                print("not allowed: %s uses %s, which its CMakeLists.txt does not link" % (name, used))
                faults += 1
    for symbol in sorted(strong_owners):
        if len(strong_owners[symbol]) > 1:
            print("defined twice: %s in %s" % (symbol, " and ".join(sorted(strong_owners[symbol]))))
            faults += 1
    print("%d libraries, %d fault(s)" % (len(libraries), faults))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
