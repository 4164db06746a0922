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
            # (what, files, faulty, what the fault names: a text or several)
            ("downward include", {"protocol/Link.h": '#include "Clock.h"\n', "serial/Clock.h": ""}, False, None),
            ("upward include", {"serial/Clock.h": '#include "Link.h"\n', "protocol/Link.h": ""}, True, "protocol/"),
            ("upward from a platform folder",
             {"serial/posix/Driver.cpp": '#include "Settings.h"\n', "records/Settings.h": ""}, True, "records/"),
            ("a platform header by its folder",
             {"simradio/Pty.cpp": '#include "posix/Driver.h"\n', "serial/posix/Driver.h": ""}, False, None),
            ("sideways between folders of one level",
             {"console/Cli.cpp": '#include "Window.h"\n', "shell/Window.h": ""}, True, "shell/"),
            ("a program's main file above the console",
             {"kindlemark/cli/KindlemarkCli.cpp": '#include "Cli.h"\n', "console/Cli.h": ""}, False, None),
            ("a job including the console",
             {"upgrader/UpgradeJob.cpp": '#include "Cli.h"\n', "console/Cli.h": ""}, True, "console/"),
            ("a system header and an unknown one",
             {"serial/Clock.cpp": '#include <vector>\n#include "gtest/gtest.h"\n'}, False, None),
            # Platform conditionals: only in posix/ and win32/, tests included.
            ("a platform conditional in a platform folder",
             {"serial/win32/Driver.cpp": "#ifdef _WIN32\n#endif\n", "tests/gui/posix/A.cpp": "#if __linux__\n#endif\n"},
             False, None),
            ("_WIN32 in a shared file", {"records/Store.cpp": "int a;\n#ifdef _WIN32\n#endif\n"}, True,
             "records/Store.cpp:2: #ifdef _WIN32"),
            ("Q_OS_WIN in the shell", {"shell/Dialogs.cpp": "#if 1\n#elif defined(Q_OS_WIN)\n#endif\n"}, True,
             "shell/Dialogs.cpp:2"),
            ("a test outside a platform folder", {"tests/records/SettingsTests.cpp": "#ifndef _WIN32\n#endif\n"}, True,
             "tests/records/SettingsTests.cpp:1"),
            ("a toolchain's macro in a header", {"tests/support/Support.h": "#  if _MSC_VER >= 1900\n#  endif\n"}, True,
             "tests/support/Support.h:1"),
            ("a condition continued on the next line",
             {"benchmarks/Benchmark.cpp": "#if defined(RADIO_X) \\\n    || defined(__linux__)\n#endif\n#ifdef _WIN64\n#endif\n"},
             True, ("benchmarks/Benchmark.cpp:1: #if defined(RADIO_X) || defined(__linux__) (", "benchmarks/Benchmark.cpp:4: #ifdef _WIN64 (")),
            ("project macros and windows.h's own", {"shell/posixlike/Keys.cpp":
                                                    "#ifdef RADIO_HAVE_X11\n#endif\n#ifndef WIN32_LEAN_AND_MEAN\n"
                                                    "#endif\n// #ifdef _WIN32 in a comment\n#endif // _WIN32\n"},
             False, None),
            ("a build tree", {"build-win/CMakeCache.txt": "", "build-win/CompilerId.cpp": "#if defined(_WIN32)\n#endif\n"},
             False, None),
        ]
        for what, files, faulty, named in cases:
            with self.subTest(what):
                status, output = check(files)
                self.assertEqual(status, 1 if faulty else 0, output)
                for part in (named,) if isinstance(named, str) else named or ():
                    self.assertIn(part, output)

    def test_repository_has_no_upward_include(self):
        run = subprocess.run([sys.executable, str(SCRIPT)], capture_output=True, text=True)
        self.assertEqual(run.returncode, 0, run.stdout)


if __name__ == "__main__":
    unittest.main()
