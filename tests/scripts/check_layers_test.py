#!/usr/bin/env python3
"""The layer check on a small tree: it must name exactly the includes that go
up the order or put a window header into logic, wherever they sit (a
sub-folder belongs to its folder), and let the allowed ones pass: beside
the file, relative, a window of a lower folder, a program's entry file with
its own windows, a folder outside the layers; and that a private header is
included only from the sub-folder that owns it.

    check_layers_test.py CHECKER
"""
import os
import subprocess
import sys

EXPECTED = [
    "low/Low.cpp:2: low includes low/ui/Panel.h from low/ui",
    "low/Low.h:1: low includes high/High.h from high",
    "low/sub/Deep.h:2: low includes high/sub/Part.h from high",
    "monitor/page/Page.cpp:1: monitor includes monitor/link/MonitorLinkState.h, which only monitor/link/ may include",
    "monitor/ui/Window.cpp:1: monitor/ui includes monitor/link/MonitorLinkState.h, which only monitor/link/ may include",
]

checker = sys.argv[1]
fixture = os.path.join(os.path.dirname(os.path.abspath(__file__)), "layers-fixture")
run = subprocess.run([sys.executable, checker, fixture], capture_output=True, text=True)
found = [line for line in run.stdout.splitlines() if not line.startswith("check-layers:")]
ok = run.returncode == 1 and found == EXPECTED
if not ok:
    print(f"exit status {run.returncode} (want 1)")
    print("found:\n  " + "\n  ".join(found))
    print("want:\n  " + "\n  ".join(EXPECTED))
    print(run.stderr, end="")
sys.exit(0 if ok else 1)
