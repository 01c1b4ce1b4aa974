"""The include graph of src/: no cycle between modules (a header with its
source) or between folders, and each folder includes only the folders
below it, as the README's floors say."""

import os
import re
import sys
import unittest

SRC = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                   "src")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)

# The floors: what each folder may include beside itself.
MAY_INCLUDE = {
    "platform": set(),
    "errors": set(),
    "config": {"errors", "platform"},
    "terminal": {"platform"},
    "forms": {"terminal", "errors"},
    "editor": {"config", "terminal", "forms", "errors", "platform"},
    ".": {"editor", "config", "terminal", "forms", "errors", "platform"},
}


def module_graph(src=SRC):
    """module -> the modules it includes; a module is a path under src/
    without its extension, so a header and its source are one node."""
    graph = {}
    for folder, _, files in os.walk(src):
        for name in files:
            if not name.endswith((".h", ".cpp", ".h.in")):
                continue
            path = os.path.join(folder, name)
            module = os.path.relpath(path, src).split(".")[0]
            with open(path) as f:
                included = {target.split(".")[0]
                            for target in INCLUDE.findall(f.read())}
            graph.setdefault(module, set()).update(included - {module})
    return graph


def folder_of(module):
    return os.path.dirname(module) or "."


def find_cycle(graph):
    """One cycle as a list of nodes, first repeated at the end, or None."""
    state, stack = {}, []

    def visit(node):
        state[node] = "open"
        stack.append(node)
        for target in sorted(graph.get(node, ())):
            if state.get(target) == "open":
                return stack[stack.index(target):] + [target]
            if target not in state:
                cycle = visit(target)
                if cycle:
                    return cycle
        stack.pop()
        state[node] = "done"
        return None

    for node in sorted(graph):
        if node not in state:
            cycle = visit(node)
            if cycle:
                return cycle
    return None


def folder_graph(graph):
    folders = {}
    for module, targets in graph.items():
        for target in targets:
            if folder_of(target) != folder_of(module):
                folders.setdefault(folder_of(module), set()).add(
                    folder_of(target))
    return folders


class IncludeTest(unittest.TestCase):
    def setUp(self):
        self.graph = module_graph()

    def test_the_check_finds_a_cycle_where_there_is_one(self):
        self.assertEqual(find_cycle({"a/x": {"a/y"}, "a/y": {"a/x"}}),
                         ["a/x", "a/y", "a/x"])
        self.assertIsNone(find_cycle({"a/x": {"a/y"}, "a/y": set()}))

    def test_every_include_names_a_file_of_src(self):
        modules = set(self.graph)
        for module, targets in sorted(self.graph.items()):
            for target in sorted(targets):
                self.assertIn(target, modules,
                              "%s includes %s, which is not in src/"
                              % (module, target))

    def test_no_cycle_between_modules(self):
        self.assertIsNone(find_cycle(self.graph))

    def test_no_cycle_between_folders(self):
        self.assertIsNone(find_cycle(folder_graph(self.graph)))

    def test_each_folder_includes_only_the_folders_below_it(self):
        for module, targets in sorted(self.graph.items()):
            for target in sorted(targets):
                if folder_of(target) == folder_of(module):
                    continue
                self.assertIn(folder_of(target),
                              MAY_INCLUDE[folder_of(module)],
                              "%s includes %s" % (module, target))


if __name__ == "__main__":
    unittest.main(verbosity=2)
