#!/usr/bin/env python3
"""Fails when the folders under src/ include one another in a circle.

A file in folder A that includes "B/..." makes the edge A -> B. The files directly in
src/ (the log, the application folder, the run options, the run context) are the base
every folder may use; they form the node "src" and may include only common/ and
platform/, which include nothing above them. The program's entry (main.cpp and
program.*) lives in src/program/ and is the top.
Prints each circle as a path of folders with one include that makes each step.
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def node_of(rel):
    parts = rel.split('/')
    return parts[0] if len(parts) > 1 else 'src'


def build_graph(src):
    edges = {}  # (from, to) -> first "file includes header" seen
    for dirpath, _, files in os.walk(src):
        for name in sorted(files):
            if not name.endswith(('.h', '.cpp', '.hpp', '.cc')):
                continue
            path = os.path.join(dirpath, name)
            rel = os.path.relpath(path, src).replace(os.sep, '/')
            here = node_of(rel)
            with open(path, encoding='utf-8', errors='replace') as f:
                for line in f:
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    target = m.group(1)
                    if not os.path.exists(os.path.join(src, target)):
                        continue  # generated or outside src/
                    there = node_of(target)
                    if there != here:
                        edges.setdefault((here, there), f'{rel} includes "{target}"')
    return edges


def find_cycles(edges):
    graph = {}
    for a, b in edges:
        graph.setdefault(a, set()).add(b)
        graph.setdefault(b, set())
    # Strongly connected components (Tarjan); each with more than one folder holds a circle.
    index, low, stack, on_stack, comps = {}, {}, [], set(), []
    counter = [0]

    def visit(v):
        index[v] = low[v] = counter[0]
        counter[0] += 1
        stack.append(v)
        on_stack.add(v)
        for w in sorted(graph[v]):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on_stack:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            comp = []
            while True:
                w = stack.pop()
                on_stack.discard(w)
                comp.append(w)
                if w == v:
                    break
            if len(comp) > 1:
                comps.append(sorted(comp))

    sys.setrecursionlimit(10000)
    for v in sorted(graph):
        if v not in index:
            visit(v)

    cycles = []
    for comp in comps:
        inside = set(comp)
        # One shortest circle through the component's first folder, by breadth-first search.
        start = comp[0]
        prev = {start: None}
        queue = [start]
        found = None
        while queue and not found:
            v = queue.pop(0)
            for w in sorted(graph[v] & inside):
                if w == start:
                    found = v
                    break
                if w not in prev:
                    prev[w] = v
                    queue.append(w)
        path = [start]
        v = found
        while v is not None and v != start:
            path.append(v)
            v = prev[v]
        path = [start] + list(reversed(path[1:])) + [start]
        cycles.append((comp, path))
    return cycles


def main():
    src = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..', '..', 'src')
    edges = build_graph(os.path.normpath(src))
    cycles = find_cycles(edges)
    if not cycles:
        print('no folder include circle under', os.path.normpath(src))
        return 0
    for comp, path in cycles:
        print('folder include circle: ' + ' -> '.join(path))
        for a, b in zip(path, path[1:]):
            print(f'  {a} -> {b}: {edges[(a, b)]}')
        print(f'  (folders in this tangle: {", ".join(comp)})')
    return 1


if __name__ == '__main__':
    sys.exit(main())
