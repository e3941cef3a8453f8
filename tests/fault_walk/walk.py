#!/usr/bin/python3
"""The fault walk: every SFTP request of a run, failed once in each way a store or a line fails.

A first run (a fresh cloud) and a second run (the cloud complete, the workstation after its first
run) are made once without faults to count their requests. Then for every request N and fault kind
a cell: a store with that one fault (tools/store/other_store.py --fault N:KIND), a run of the
program against it, then a run without faults against what it left. Each cell checks:

  - a run that says "Upload naar Korvant voltooid" or ends green leaves the cloud holding exactly
    this installation: the marker with its content, both archives passing every CRC and equal to
    the installation's folders;
  - a red run leaves no marker it did not find, and a complete cloud untouched;
  - the run after it ends green over that installation, with no temporary file, lock or staging
    folder left behind;
  - the user's installation is unchanged, and no run outlasts its bound.

On the paths "two" and "killed", a second till of the shop (an installation of its own) starts
while the store holds request N of the first, or the first is killed there. Both are followed by a
run without faults, and each till's claims are checked against the cloud, which holds one till's
installation whole or no marker.

The table names each cell by path, request (number, type, path) and kind; a failing cell says why.
Cells listed in a known-failures file (lines "PATH KIND GLOB", the glob matched against the
request's log line "N TYPE PATH") are reported as known and do not fail the walk.
"""

import argparse
import concurrent.futures
import fnmatch
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

from checks import CLOUD, INSTALLATION, cloud_problems, leftovers, tree
from runs import LATE_SECONDS, RUN_BOUND_SECONDS, Store, run_program
import tills

ALL_KINDS = ("denied", "failure", "nospace", "lost", "cut", "late", "stale")
# The paths of two tills, and the name their cells carry in the kind's column.
TILL_ROUTES = {"two": "till2", "killed": "kill"}
QUICK_KINDS = ("denied", "failure", "nospace", "lost", "cut")
HELD_BACK_KINDS = ("late", "stale")
# The CI sample fails these requests (the lock's and the commit's) in the ways that cost a stall
# each; every other request gets one quick kind, the commit's.
SAMPLE_HELD_BACK_REQUESTS = ("* mkdir */.migration.lock", "* mkdir */.migration.lock/*",
                             "* rmdir *", "* rename *", "* extended posix-rename*")


def parse_arguments():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--bin", required=True, help="the folder of KorvantUploader and Powershell")
    parser.add_argument("--source", required=True, help="the project's folder")
    parser.add_argument("--paths", default="first,second,two,killed",
                        help="first, second, two (a second till), killed (the first killed)")
    parser.add_argument("--kinds", default=",".join(ALL_KINDS))
    parser.add_argument("--requests", default="all",
                        help="request numbers (1-9,12) or globs over the request's log line")
    parser.add_argument("--sample", action="store_true",
                        help="the CI sample: every request with the quick kind the commit "
                        "chooses, the lock's and the commit's with the late kinds as well")
    parser.add_argument("--known", help="a file of known failing cells")
    parser.add_argument("--jobs", type=int, default=1, help="cells run side by side")
    parser.add_argument("--work", help="a scratch folder (default: a fresh temporary one)")
    parser.add_argument("--keep", action="store_true", help="keep the scratch folder")
    return parser.parse_args()


class Walk:
    def __init__(self, arguments):
        self.arguments = arguments
        self.binaries = os.path.realpath(arguments.bin)
        self.source = os.path.realpath(arguments.source)
        self.scratch = arguments.work or tempfile.mkdtemp(prefix="korvant-fault-walk-")
        os.makedirs(self.scratch, exist_ok=True)
        self.known = self.read_known(arguments.known)
        self.counter = 0
        self.counter_lock = threading.Lock()

    @staticmethod
    def read_known(path):
        known = []
        if not path:
            return known
        with open(path) as lines:
            for line in lines:
                line = line.split("#", 1)[0].strip()
                if line:
                    route, kind, pattern = line.split(None, 2)
                    known.append((route, kind, pattern))
        return known

    def is_known(self, route, kind, request):
        return any(route == r and kind == k and fnmatch.fnmatchcase(request, p)
                   for r, k, p in self.known)

    def fresh_folder(self, name):
        with self.counter_lock:
            self.counter += 1
            number = self.counter
        folder = os.path.join(self.scratch, "%04d-%s" % (number, name))
        os.makedirs(folder)
        return folder

    def prepare_templates(self):
        """The workstation before its first run and the store's installation set."""
        template = os.path.join(self.scratch, "template")
        drives = os.path.join(template, "drives")
        shutil.copytree(os.path.join(self.source, "demo/local-installation"),
                        os.path.join(drives, "C"), symlinks=True)
        # Several writes of a pipelined upload: a file no archive shrinks.
        bulk = bytearray()
        block = b"korvant"
        while len(bulk) < 160 * 1024:
            block = hashlib.sha256(block).digest()
            bulk += block
        with open(os.path.join(drives, INSTALLATION, "data/2025/boek.dat"), "wb") as out:
            out.write(bulk)
        root = os.path.join(template, "store")
        shutil.copytree(os.path.join(self.source, "demo/installation-set"),
                        os.path.join(root, "C:/SFTP/Installation"), symlinks=True)
        os.makedirs(os.path.join(root, "C:/Installaties"))
        self.templates = {"first": (drives, root)}

    def cell_folders(self, route, name):
        drives, root = self.templates[route]
        folder = self.fresh_folder(name)
        shutil.copytree(drives, os.path.join(folder, "drives"), symlinks=True)
        shutil.copytree(root, os.path.join(folder, "store"), symlinks=True)
        return folder, os.path.join(folder, "drives"), os.path.join(folder, "store")

    def count_route(self, route):
        """A clean run of the route: its requests, and for the first the reference cloud."""
        folder, drives, root = self.cell_folders(route, route + "-clean")
        installation = os.path.join(drives, INSTALLATION)
        before = tree(installation)
        store = Store(self.source, root, os.path.join(folder, "requests.log"))
        try:
            outcome = run_program(self.binaries, drives, store, folder, "run")
        finally:
            store.close()
        cloud = os.path.join(root, CLOUD)
        if not outcome.green or tree(installation) != before:
            raise RuntimeError("the clean %s run failed (%s), see %s" % (route, outcome.said(),
                                                                        folder))
        if route == "first":
            if not outcome.said_voltooid:
                raise RuntimeError("the clean first run did not upload, see " + folder)
            with open(os.path.join(cloud, "Connection.ini"), "rb") as data:
                self.marker = data.read()
            if b"remote=1" not in self.marker:
                raise RuntimeError("the clean first run's marker is not marked for remote use")
            problems = cloud_problems(cloud, installation, self.marker) + leftovers(cloud)
            if problems:
                raise RuntimeError("the clean first run's cloud: " + "; ".join(problems))
            # The second run's starting point: this workstation and this cloud.
            self.templates["second"] = (drives, root)
        return store.requests(), outcome.seconds

    def wanted_requests(self, requests, selection=None):
        selection = selection or self.arguments.requests
        if selection == "all":
            return requests
        numbers = set()
        patterns = []
        for part in selection.split(","):
            low, dash, high = part.partition("-")
            if low.isdigit() and (not dash or high.isdigit()):
                numbers.update(range(int(low), int(high if dash else low) + 1))
            else:
                patterns.append(part)
        return [request for request in requests if int(request.split()[0]) in numbers or
                any(fnmatch.fnmatchcase(request, p) for p in patterns)]

    def run_cell(self, route, request, kind):
        if route in TILL_ROUTES:
            return tills.run_cell(self, route, request)
        number = int(request.split()[0])
        folder, drives, root = self.cell_folders(route, "%s-%d-%s" % (route, number, kind))
        installation = os.path.join(drives, INSTALLATION)
        cloud = os.path.join(root, CLOUD)
        before = tree(installation)
        cloud_before = tree(cloud) if os.path.isdir(cloud) else {}
        problems = []
        store = Store(self.source, root, os.path.join(folder, "requests.log"), (number, kind))
        try:
            faulted = run_program(self.binaries, drives, store, folder, "faulted")
            fired = any(line.endswith(" FAULT " + kind) for line in store.requests())
            store.disarm()
            if kind in ("late", "stale"):
                # What the store still holds back lands before the cloud is judged: "voltooid"
                # must hold over what the store does after the run.
                time.sleep(LATE_SECONDS)
            cloud_between = tree(cloud) if os.path.isdir(cloud) else {}
            problems += self.faulted_problems(route, faulted, cloud, installation, before,
                                              cloud_before)
            clean = run_program(self.binaries, drives, store, folder, "clean")
        finally:
            store.close()
        problems += self.clean_problems(clean, cloud, drives, installation, before)
        held = self.describe_cloud(cloud, installation, cloud_between, cloud_before)
        return {
            "route": route, "request": request, "kind": kind, "fired": fired,
            "said": faulted.said(), "held": held, "after": clean.said(),
            "problems": problems, "folder": folder,
            "seconds": faulted.seconds + clean.seconds,
        }

    def faulted_problems(self, route, outcome, cloud, installation, before, cloud_before):
        problems = []
        if outcome.hung:
            problems.append("the run outlasted its %d s" % RUN_BOUND_SECONDS)
        if tree(installation) != before:
            problems.append("the user's installation changed")
        if outcome.said_voltooid or outcome.green:
            problems += ["said %s, but %s" % ("voltooid" if outcome.said_voltooid else "green", p)
                         for p in cloud_problems(cloud, installation, self.marker)]
        if route == "second" and tree(cloud) != cloud_before:
            problems.append("the complete cloud installation was changed")
        if (outcome.red and route == "first" and
                os.path.lexists(os.path.join(cloud, "Connection.ini"))):
            problems.append("a red run left a marker")
        return problems

    def clean_problems(self, outcome, cloud, drives, installation, before):
        problems = []
        if outcome.hung:
            problems.append("the run after it outlasted its %d s" % RUN_BOUND_SECONDS)
        elif not outcome.green:
            problems.append("the run after it ended red: " + outcome.last_message[:60])
        problems += ["after the next run: " + p
                     for p in cloud_problems(cloud, installation, self.marker)]
        left = leftovers(cloud)
        if left:
            problems.append("left behind: " + ", ".join(left))
        if os.path.lexists(os.path.join(drives, "C/Korvant/.transfer")):
            problems.append("the staging folder was left behind")
        if tree(installation) != before:
            problems.append("the user's installation changed")
        return problems

    def describe_cloud(self, cloud, installation, held, before):
        if held == before and before:
            return "untouched"
        names = sorted(name for name in held if os.sep not in name)
        if "Connection.ini" not in names:
            return "no marker" + (" (%d items)" % len(names) if names else "")
        problems = cloud_problems(cloud, installation, self.marker)
        return "complete" if not problems else "BAD"

    def commits_kind(self):
        commit = subprocess.run(["git", "-C", self.source, "rev-parse", "HEAD"],
                                capture_output=True, text=True).stdout.strip()
        return QUICK_KINDS[int(commit[:8] or "0", 16) % len(QUICK_KINDS)]

    def planned_cells(self, routes, counted):
        """(path, request, kind) for every cell of this walk, in order."""
        for route in routes:
            if route not in ("first", "second") and route not in TILL_ROUTES:
                raise SystemExit("unknown path %r (first, second, two, killed)" % route)
        if self.arguments.sample:
            kind = self.commits_kind()
            held_back = ",".join(SAMPLE_HELD_BACK_REQUESTS)
            return [(route, request, TILL_ROUTES.get(route, k)) for route in routes
                    for request in counted[route]
                    for k in [kind] + (list(HELD_BACK_KINDS) if route not in TILL_ROUTES and
                                       request in self.wanted_requests(counted[route], held_back)
                                       else [])]
        kinds = [k for k in self.arguments.kinds.split(",") if k]
        for kind in kinds:
            if kind not in ALL_KINDS:
                raise SystemExit("unknown fault kind %r (%s)" % (kind, ", ".join(ALL_KINDS)))
        return [(route, request, TILL_ROUTES.get(route, kind)) for route in routes
                for request in self.wanted_requests(counted[route])
                for kind in (kinds if route not in TILL_ROUTES else kinds[:1])]

    def run(self):
        started = time.monotonic()
        self.prepare_templates()
        routes = [r for r in self.arguments.paths.split(",") if r]
        counted = {}
        for route in ("first", "second"):
            if route == "first" or route in routes:
                counted[route], seconds = self.count_route(route)
                print("%s run: %d requests, %.1f s clean" % (route, len(counted[route]), seconds),
                      flush=True)
        for route in TILL_ROUTES:
            counted[route] = counted["first"]
        cells = self.planned_cells(routes, counted)
        print("kinds: " + ", ".join(sorted({kind for _, _, kind in cells})), flush=True)
        print("%-6s %-46s %-8s %-42s %-14s %s" % ("path", "request", "kind", "the run said",
                                                  "the cloud held", "verdict"), flush=True)
        failed, known, passed = [], [], 0
        # Cells side by side: each has its own folders and store, and mostly waits.
        with concurrent.futures.ThreadPoolExecutor(self.arguments.jobs) as pool:
            results = pool.map(lambda cell: self.run_cell(*cell), cells)
            for (route, request, kind), cell in zip(cells, results):
                is_known = self.is_known(route, kind, request)
                if not cell["problems"]:
                    verdict = "ok" if not is_known else "ok (listed as known: mended?)"
                    passed += 1
                    if not self.arguments.keep:
                        shutil.rmtree(cell["folder"], ignore_errors=True)
                elif is_known:
                    verdict = "KNOWN: " + "; ".join(cell["problems"])
                    known.append(cell)
                else:
                    verdict = "FAIL: " + "; ".join(cell["problems"])
                    failed.append(cell)
                if not cell["fired"]:
                    verdict += " (the fault was not reached)"
                print("%-6s %-46s %-8s %-42s %-14s %s" % (
                    route, request[:46], kind, cell["said"][:42], cell["held"], verdict),
                    flush=True)
        minutes = (time.monotonic() - started) / 60
        print("\n%d cells (%s) in %.1f min: %d ok, %d known, %d failing" % (
            len(cells), ", ".join("%s run %d requests" % (r, len(counted[r])) for r in routes),
            minutes, passed, len(known), len(failed)))
        for cell in failed:
            print("FAILING: %s request %s, fault %s: %s (kept in %s)" % (
                cell["route"], cell["request"], cell["kind"], "; ".join(cell["problems"]),
                cell["folder"]))
        if not failed and not self.arguments.keep and not self.arguments.work:
            shutil.rmtree(self.scratch, ignore_errors=True)
        return 1 if failed else 0


def main():
    return Walk(parse_arguments()).run()


if __name__ == "__main__":
    sys.exit(main())
