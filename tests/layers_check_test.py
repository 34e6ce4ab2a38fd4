#!/usr/bin/env python3
"""The layering check fails on each kind of fault planted in a small tree and
passes the same tree without it."""
import pathlib
import sys
import tempfile
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).parent))
import layers_check  # noqa: E402

# A small tree that keeps every rule: state includes base, chat's messages
# include chat's navigation one way only, a system header shares a folder name.
CLEAN = {
    "base/json.h": "#pragma once\n",
    "state/record.h": '#include "base/json.h"\n',
    "chat/navigation/avatar.h": '#include "state/record.h"\n',
    "chat/messages/list.cpp": '#include "chat/navigation/avatar.h"\n#include "list.h"\n',
    "chat/messages/list.h": "#pragma once\n",
    "chat/room.cpp": '#include "chat/messages/list.h"\n',
    "net/socket.cpp": "#include <net/if.h>\n#include <nlohmann/json.hpp>\n",
    "CMakeLists.txt": "kestrune_module_deps(state base)\nkestrune_module_deps(chat base state)\n",
}

# Each fault: the files it adds or replaces, and a word its report names.
FAULTS = [
    ("an include that points down", {"base/down.h": '#include "state/record.h"\n'}, "not below base"),
    ("a relative include that points down", {"base/rel.h": '#include "../state/record.h"\n'}, "not below base"),
    ("an angled include that points down", {"base/angled.h": "#include <state/record.h>\n"}, "not below base"),
    ("an include between folders side by side", {"chat/call_link.cpp": '#include "call/tile.h"\n',
                                                  "call/tile.h": "#pragma once\n"}, "not below chat"),
    ("two sub-folders that include each other",
     {"chat/navigation/avatar.cpp": '#include "chat/messages/list.h"\n'}, "include each other"),
    ("a relative include that closes a cycle",
     {"chat/navigation/avatar.cpp": '#include "../messages/list.h"\n'}, "include each other"),
    ("a cycle round three sub-folders",
     {"chat/navigation/avatar.cpp": '#include "chat/search/find.h"\n',
      "chat/search/find.h": '#include "chat/messages/list.h"\n'}, "include each other"),
    ("a library linked to one above it", {"CMakeLists.txt": "kestrune_module_deps(state base chat)\n"},
     "links chat"),
    ("a folder without a layer", {"extra/thing.h": "#pragma once\n"}, "has no layer"),
]


def plant(root, files):
    for name, text in files.items():
        path = root / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text)


class LayersCheck(unittest.TestCase):
    def test_a_tree_that_keeps_the_rules_passes(self):
        with tempfile.TemporaryDirectory() as tmp:
            plant(pathlib.Path(tmp), CLEAN)
            self.assertEqual(layers_check.check(pathlib.Path(tmp)), [])

    def test_every_planted_fault_fails_the_check(self):
        for what, files, word in FAULTS:
            with self.subTest(what), tempfile.TemporaryDirectory() as tmp:
                plant(pathlib.Path(tmp), {**CLEAN, **files})
                faults = layers_check.check(pathlib.Path(tmp))
                self.assertTrue(any(word in line for line in faults), f"{what}: {faults}")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
