#!/usr/bin/env python3
"""The layer check on small made-up trees, and on the repository itself."""
import pathlib
import subprocess
import sys
import tempfile
import unittest

SCRIPT = pathlib.Path(__file__).resolve().parents[2] / "scripts" / "check-layers.py"


def check(files):
    """Runs the check on a tree of files {path: text}; returns (status, output)."""
    with tempfile.TemporaryDirectory() as root:
        for name, text in files.items():
            path = pathlib.Path(root, name)
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(text)
        run = subprocess.run([sys.executable, str(SCRIPT), root], capture_output=True, text=True)
        return run.returncode, run.stdout


class CheckLayersTest(unittest.TestCase):
    def test_cases(self):
        cases = [
            # (what, files, faulty, the folder named in the fault)
            ("downward include", {"protocol/Link.h": '#include "Clock.h"\n', "serial/Clock.h": ""}, False, None),
            ("upward include", {"serial/Clock.h": '#include "Link.h"\n', "protocol/Link.h": ""}, True, "protocol/"),
            ("upward from a platform folder",
             {"serial/posix/Driver.cpp": '#include "Settings.h"\n', "records/Settings.h": ""}, True, "records/"),
            ("a platform header by its folder",
             {"simradio/Pty.cpp": '#include "posix/Driver.h"\n', "serial/posix/Driver.h": ""}, False, None),
            ("sideways between folders of one level",
             {"console/Cli.cpp": '#include "Window.h"\n', "shell/Window.h": ""}, True, "shell/"),
            ("a program's main file above the console",
             {"upgrader/cli/KindlemarkCli.cpp": '#include "Cli.h"\n', "console/Cli.h": ""}, False, None),
            ("a job including the console",
             {"upgrader/UpgradeJob.cpp": '#include "Cli.h"\n', "console/Cli.h": ""}, True, "console/"),
            ("a system header and an unknown one",
             {"serial/Clock.cpp": '#include <vector>\n#include "gtest/gtest.h"\n'}, False, None),
        ]
        for what, files, faulty, named in cases:
            with self.subTest(what):
                status, output = check(files)
                self.assertEqual(status, 1 if faulty else 0, output)
                if named:
                    self.assertIn(named, output)

    def test_repository_has_no_upward_include(self):
        run = subprocess.run([sys.executable, str(SCRIPT)], capture_output=True, text=True)
        self.assertEqual(run.returncode, 0, run.stdout)


if __name__ == "__main__":
    unittest.main()
