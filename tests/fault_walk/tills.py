"""The fault walk's cells of two tills: a second till of the shop started while the store holds
request N of the first, and the first till killed there."""

import os
import shutil
import time

from checks import CLOUD, INSTALLATION, cloud_problems, leftovers, tree
from runs import RUN_BOUND_SECONDS, Program, Store, run_program

# Below the stall limit: the first till waits for its answer, no fault of its own.
PAUSE_SECONDS = 1.5
SECOND_CUSTOMER = b"klant=Demo Bakkerij 2"


def second_till(drives, folder):
    """A workstation of the same shop whose installation differs from the first's."""
    second = os.path.join(folder, "drives-2")
    shutil.copytree(drives, second, symlinks=True)
    installation = os.path.join(second, INSTALLATION)
    ini = os.path.join(installation, "Connection.ini")
    with open(ini, "rb") as data:
        content = data.read()
    with open(ini, "wb") as data:
        data.write(content.replace(b"klant=Demo Bakkerij", SECOND_CUSTOMER, 1))
    with open(os.path.join(installation, "data/klanten.dat"), "ab") as data:
        data.write(b"klant van de tweede kassa\n")
    return second


def wait_until_reached(store, number, program):
    deadline = time.monotonic() + RUN_BOUND_SECONDS
    while not store.reached(number):
        if program.process.poll() is not None or time.monotonic() > deadline:
            return False
        time.sleep(0.05)
    return True


def whose(cloud, installations):
    """Which till's installation the cloud holds whole ("1", "2"), "none" without a marker, or
    "BAD"."""
    ini = os.path.join(cloud, "Connection.ini")
    if not os.path.lexists(ini):
        return "none"
    # The fence of a commit cut short between its mkdir and rmdir: an empty folder, which no run
    # takes for an installation (the next one removes it under the lock).
    if os.path.isdir(ini) and not os.path.islink(ini) and not os.listdir(ini):
        return "none"
    for name, (installation, marker) in installations.items():
        if not cloud_problems(cloud, installation, marker):
            return name
    return "BAD"


def claims_problems(name, outcome, held):
    if outcome.hung:
        return ["till %s outlasted its %d s" % (name, RUN_BOUND_SECONDS)]
    if outcome.said_voltooid and held != name:
        return ["till %s said voltooid, the cloud holds %s" % (name, held)]
    if outcome.green and held not in ("1", "2"):
        return ["till %s ended green, the cloud holds %s" % (name, held)]
    return []


def after_problems(outcome, cloud, drives, held):
    problems = []
    if outcome.hung or not outcome.green:
        problems.append("the run after it: " + outcome.said())
    if held not in ("1", "2"):
        problems.append("after the next run the cloud holds " + held)
    left = leftovers(cloud)
    if left:
        problems.append("left behind: " + ", ".join(left))
    if os.path.lexists(os.path.join(drives, "C/Korvant/.transfer")):
        problems.append("the staging folder was left behind")
    return problems


def run_cell(walk, route, request):
    number = int(request.split()[0])
    folder, drives, root = walk.cell_folders("first", "%s-%d" % (route, number))
    cloud = os.path.join(root, CLOUD)
    installations = {"1": (os.path.join(drives, INSTALLATION), walk.marker)}
    programs_drives = {"1": drives}
    if route == "two":
        programs_drives["2"] = second_till(drives, folder)
        installations["2"] = (os.path.join(programs_drives["2"], INSTALLATION),
                              walk.marker.replace(b"klant=Demo Bakkerij", SECOND_CUSTOMER, 1))
    before = {name: tree(installation) for name, (installation, _) in installations.items()}
    store = Store(walk.source, root, os.path.join(folder, "requests.log"), (number, "pause"),
                  late=PAUSE_SECONDS)
    outcomes = {}
    try:
        first = Program(walk.binaries, drives, store, folder, "till-1")
        fired = wait_until_reached(store, number, first)
        if route == "two":
            second = Program(walk.binaries, programs_drives["2"], store, folder, "till-2")
            outcomes["2"] = second.wait()
            outcomes["1"] = first.wait()
        else:
            first.kill()
            time.sleep(PAUSE_SECONDS)  # the request the store held lands
        held = whose(cloud, installations)
        clean = run_program(walk.binaries, drives, store, folder, "clean")
    finally:
        store.close()
    problems = []
    for name, outcome in sorted(outcomes.items()):
        problems += claims_problems(name, outcome, held)
    if held == "BAD":
        problems.append("the cloud holds a marker over what is no till's installation")
    for name, (installation, _) in installations.items():
        if tree(installation) != before[name]:
            problems.append("the installation of till %s changed" % name)
    held_after = whose(cloud, installations)
    problems += after_problems(clean, cloud, drives, held_after)
    said = " / ".join("%s: %s" % (name, outcome.said()) for name, outcome in
                      sorted(outcomes.items())) if outcomes else "killed"
    return {
        "route": route, "request": request, "kind": "till2" if route == "two" else "kill",
        "fired": fired, "said": said, "held": "till " + held if held in ("1", "2") else held,
        "after": clean.said(), "problems": problems, "folder": folder,
    }
