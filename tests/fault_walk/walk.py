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

The table names each cell by path, request (number, type, path) and kind; a failing cell says why.
Cells listed in a known-failures file (lines "PATH KIND GLOB", the glob matched against the
request's log line "N TYPE PATH") are reported as known and do not fail the walk.
"""

import argparse
import fnmatch
import hashlib
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import zipfile

ALL_KINDS = ("denied", "failure", "nospace", "lost", "cut", "late", "stale")
USER = "winkel-kassa1"
PASSWORD = "geheim-7"
CLOUD = "C:/Installaties/winkel/Installer"
INSTALLATION = "C/BrindleHollows/Tarvo"
ITEMS = ("Connection.ini", "data.zip", "pdf.zip")
VOLTOOID = "Upload naar Korvant voltooid"
GREEN, RED = "#00FF00", "#FF0000"
STALL_SECONDS = 3
LATE_SECONDS = STALL_SECONDS + 3
RUN_BOUND_SECONDS = 150  # a step gives up at most 3 minutes after its first failure; one fault
STORE_START_SECONDS = 30


def parse_arguments():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--bin", required=True, help="the folder of KorvantUploader and Powershell")
    parser.add_argument("--source", required=True, help="the project's folder")
    parser.add_argument("--paths", default="first,second")
    parser.add_argument("--kinds", default=",".join(ALL_KINDS))
    parser.add_argument("--requests", default="all",
                        help="request numbers (1-9,12) or globs over the request's log line")
    parser.add_argument("--rotate-kind", action="store_true",
                        help="one kind only, chosen by the commit (the CI sample)")
    parser.add_argument("--known", help="a file of known failing cells")
    parser.add_argument("--work", help="a scratch folder (default: a fresh temporary one)")
    parser.add_argument("--keep", action="store_true", help="keep the scratch folder")
    return parser.parse_args()


# ---------------------------------------------------------------------------------------------
# Folders and their contents

def tree(folder):
    """Every entry under folder: relative path -> (kind, bytes or link target, mode)."""
    entries = {}
    for top, folders, files in os.walk(folder):
        for name in folders + files:
            path = os.path.join(top, name)
            relative = os.path.relpath(path, folder)
            status = os.lstat(path)
            if os.path.islink(path):
                entries[relative] = ("link", os.readlink(path), status.st_mode)
            elif os.path.isdir(path):
                entries[relative] = ("folder", b"", status.st_mode)
            else:
                with open(path, "rb") as data:
                    entries[relative] = ("file", data.read(), status.st_mode, status.st_mtime_ns)
    return entries


def files_of(folder):
    return {path.replace(os.sep, "/"): entry[1]
            for path, entry in tree(folder).items() if entry[0] == "file"}


def archive_problems(path, folder):
    """Why the archive at path is not a sound copy of folder's files, or None."""
    try:
        with zipfile.ZipFile(path) as archive:
            broken = archive.testzip()
            if broken is not None:
                return "CRC of %s fails" % broken
            held = {info.filename: archive.read(info) for info in archive.infolist()
                    if not info.is_dir()}
    except (OSError, zipfile.BadZipFile, EOFError) as error:
        return "unreadable (%s)" % error
    wanted = files_of(folder)
    if held != wanted:
        differing = sorted(set(held) ^ set(wanted)) or sorted(
            name for name in held if held[name] != wanted[name])
        return "differs from the folder (%s)" % ", ".join(differing[:3])
    return None


def cloud_problems(cloud, installation, marker):
    """Why the cloud folder does not hold exactly this installation, or an empty list."""
    problems = []
    ini = os.path.join(cloud, "Connection.ini")
    if not os.path.lexists(ini):
        return ["no marker"]
    if os.path.islink(ini) or not os.path.isfile(ini):
        return ["the marker is not a file"]
    with open(ini, "rb") as data:
        if data.read() != marker:
            problems.append("the marker's content differs")
    for name, folder in (("data.zip", "data"), ("pdf.zip", "pdf")):
        path = os.path.join(cloud, name)
        if not os.path.isfile(path):
            problems.append("no " + name)
            continue
        problem = archive_problems(path, os.path.join(installation, folder))
        if problem:
            problems.append(name + " " + problem)
    return problems


def leftovers(cloud):
    if not os.path.isdir(cloud):
        return []
    return sorted(name for name in os.listdir(cloud) if name not in ITEMS)


# ---------------------------------------------------------------------------------------------
# The store and the program

class Store:
    """other_store.py over root, with one fault; ended when the cell ends."""

    def __init__(self, source, root, log, fault=None):
        self.log = log
        env = root + ".env"
        command = ["/usr/bin/python3", "-W", "ignore",
                   os.path.join(source, "tools/store/other_store.py"), "--root", root,
                   "--account", USER + ":" + PASSWORD, "--env", env, "--requests", log,
                   "--late", str(LATE_SECONDS)]
        if fault:
            command += ["--fault", "%d:%s" % fault]
        self.process = subprocess.Popen(command, stderr=open(log + ".stderr", "w"))
        deadline = time.monotonic() + STORE_START_SECONDS
        while not os.path.exists(env):
            if self.process.poll() is not None or time.monotonic() > deadline:
                self.close()
                raise RuntimeError("the store did not start (python3-asyncssh missing?)")
            time.sleep(0.05)
        with open(env) as lines:
            self.settings = dict(line.strip().split("=", 1) for line in lines if "=" in line)
        os.remove(env)

    def disarm(self):
        self.process.send_signal(signal.SIGUSR1)

    def requests(self):
        with open(self.log, encoding="utf-8", errors="replace") as lines:
            return [line.rstrip("\n") for line in lines if line[:1].isdigit()]

    def close(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


class Outcome:
    def __init__(self, output, seconds, hung):
        self.output = output
        self.seconds = seconds
        self.hung = hung
        self.said_voltooid = VOLTOOID in output
        colours = [line.split(" colour ")[1].split()[0] for line in output.splitlines()
                   if line.startswith("[progress] ") and " colour " in line]
        self.colour = colours[-1] if colours else ""
        # The message's last line names the failure's reason; the log's line follows it.
        messages = [line.split("] ", 1)[-1].strip() for line in output.splitlines()
                    if line.startswith("[message")]
        messages = [line for line in messages if not line.startswith("Logboek: ")]
        self.last_message = messages[-1].strip('"') if messages else ""

    @property
    def green(self):
        return not self.hung and self.colour == GREEN

    @property
    def red(self):
        return self.hung or self.colour != GREEN

    def said(self):
        if self.hung:
            return "hung"
        word = "voltooid" if self.said_voltooid else ("green" if self.green else "red")
        if self.red and not self.hung:
            return word + ": " + self.last_message[:48]
        return word


def run_program(binaries, drives, store, scratch, name):
    """One start of the program, the user logging in and accepting what it offers."""
    work = os.path.join(scratch, name)
    os.makedirs(work)
    env = dict(os.environ)
    env.update({
        "PATH": binaries + ":" + env.get("PATH", "/usr/bin:/bin"),
        "KORVANT_DRIVES": drives,
        "KORVANT_STORE_HOST": store.settings["KORVANT_STORE_HOST"],
        "KORVANT_STORE_HOSTKEY_SHA256": store.settings["KORVANT_STORE_HOSTKEY_SHA256"],
        "KORVANT_OPEN": "/bin/true",
        "KORVANT_DEBUG_OUTPUT": os.path.join(work, "debug-output.log"),
        "XDG_STATE_HOME": os.path.join(work, "state"),
        "KORVANT_CONNECT_TIMEOUT": "10",
        "KORVANT_STALL_TIMEOUT": str(STALL_SECONDS),
        "KORVANT_LOCK_POLL_MS": "200",
        "KORVANT_LOCK_STALE_AFTER": "5",
        "KORVANT_LOCK_WAIT_LIMIT": "60",
    })
    answers = "\n".join([USER, PASSWORD] + ["j"] * 4) + "\n"
    started = time.monotonic()
    process = subprocess.Popen([os.path.join(binaries, "KorvantUploader")], cwd=work, env=env,
                               stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT, start_new_session=True)
    hung = False
    try:
        output, _ = process.communicate(answers.encode(), timeout=RUN_BOUND_SECONDS)
    except subprocess.TimeoutExpired:
        hung = True
        os.killpg(process.pid, signal.SIGKILL)
        output, _ = process.communicate()
    text = output.decode("utf-8", "replace")
    with open(os.path.join(work, "output.txt"), "w") as kept:
        kept.write(text)
    return Outcome(text, time.monotonic() - started, hung)


# ---------------------------------------------------------------------------------------------
# The walk

class Walk:
    def __init__(self, arguments):
        self.arguments = arguments
        self.binaries = os.path.realpath(arguments.bin)
        self.source = os.path.realpath(arguments.source)
        self.scratch = arguments.work or tempfile.mkdtemp(prefix="korvant-fault-walk-")
        os.makedirs(self.scratch, exist_ok=True)
        self.cells = 0
        self.known = self.read_known(arguments.known)
        self.counter = 0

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
        self.counter += 1
        folder = os.path.join(self.scratch, "%04d-%s" % (self.counter, name))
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

    def wanted_requests(self, requests):
        spec = self.arguments.requests
        if spec == "all":
            return requests
        numbers = set()
        patterns = []
        for part in spec.split(","):
            low, dash, high = part.partition("-")
            if low.isdigit() and (not dash or high.isdigit()):
                numbers.update(range(int(low), int(high if dash else low) + 1))
            else:
                patterns.append(part)
        return [request for request in requests if int(request.split()[0]) in numbers or
                any(fnmatch.fnmatchcase(request, p) for p in patterns)]

    def run_cell(self, route, request, kind):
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

    def chosen_kinds(self):
        kinds = [k for k in self.arguments.kinds.split(",") if k]
        for kind in kinds:
            if kind not in ALL_KINDS:
                raise SystemExit("unknown fault kind %r (%s)" % (kind, ", ".join(ALL_KINDS)))
        if self.arguments.rotate_kind:
            commit = subprocess.run(["git", "-C", self.source, "rev-parse", "HEAD"],
                                    capture_output=True, text=True).stdout.strip() or "0"
            kinds = [kinds[int(commit[:8], 16) % len(kinds)]]
        return kinds

    def run(self):
        started = time.monotonic()
        self.prepare_templates()
        routes = [r for r in self.arguments.paths.split(",") if r]
        counted = {}
        for route in ("first", "second"):
            if route in routes or (route == "first" and "second" in routes):
                counted[route], seconds = self.count_route(route)
                print("%s run: %d requests, %.1f s clean" % (route, len(counted[route]), seconds),
                      flush=True)
        kinds = self.chosen_kinds()
        print("kinds: " + ", ".join(kinds), flush=True)
        print("%-6s %-46s %-8s %-42s %-14s %s" % ("path", "request", "kind", "the run said",
                                                  "the cloud held", "verdict"), flush=True)
        failed, known, passed = [], [], 0
        for route in routes:
            for request in self.wanted_requests(counted[route]):
                for kind in kinds:
                    cell = self.run_cell(route, request, kind)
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
        cells = passed + len(failed) + len(known)
        print("\n%d cells (%s) in %.1f min: %d ok, %d known, %d failing" % (
            cells, " + ".join("%s %d requests" % (r, len(self.wanted_requests(counted[r])))
                              for r in routes) + " x %d kinds" % len(kinds),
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
