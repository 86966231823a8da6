#!/usr/bin/env python3
"""Runs commands in turn, several rounds, and reports each one's median.

    measure.py RUNS NAME=COMMAND [NAME=COMMAND ...]

Every round runs each command once, in the order given, so that all of them
meet the same load of the machine. A command may start with "PREP;;": PREP
runs before each run of it (a shell command, not timed, its output dropped),
for instance to remove or sync a file. COMMAND runs in the shell too, through
"exec", so that the time is that of the program itself; its standard output
is dropped. A command that fails stops everything.

The peak memory comes from three more runs of each command under GNU time
(/usr/bin/time, Debian package "time"), which starts the program from a
small process of its own: the memory of a Python child would count in the
peak of whatever it starts.

Prints one JSON object per command and line: "name", "median" and "min" wall
time in seconds, and "rss", the highest peak resident memory in bytes.
"""
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

MEMORY_RUNS = 3


def run(name, text, timed):
    prep, _, command = text.rpartition(";;")
    if prep:
        subprocess.run(prep, shell=True, check=True, stdout=subprocess.DEVNULL)
    with tempfile.NamedTemporaryFile("r") as peak:
        argv = ["/bin/sh", "-c", "exec " + command]
        if not timed:
            argv = ["/usr/bin/time", "-f", "%M", "-o", peak.name] + argv
        start = time.perf_counter()
        pid = os.posix_spawn(argv[0], argv, os.environ,
                             file_actions=[(os.POSIX_SPAWN_OPEN, 1, os.devnull,
                                            os.O_WRONLY, 0)])
        _, status, _ = os.wait4(pid, 0)
        wall = time.perf_counter() - start
        if os.waitstatus_to_exitcode(status) != 0:
            sys.exit(f"measure: {name} failed: {command}")
        return wall if timed else int(peak.read().split()[-1]) * 1024


def main():
    runs = int(sys.argv[1])
    commands = [argument.split("=", 1) for argument in sys.argv[2:]]
    walls = {name: [] for name, _ in commands}
    peaks = {name: 0 for name, _ in commands}
    for _ in range(runs):
        for name, text in commands:
            walls[name].append(run(name, text, True))
    for _ in range(MEMORY_RUNS):
        for name, text in commands:
            peaks[name] = max(peaks[name], run(name, text, False))
    for name, _ in commands:
        print(json.dumps({"name": name, "median": statistics.median(walls[name]),
                          "min": min(walls[name]), "rss": peaks[name]}))


if __name__ == "__main__":
    main()
