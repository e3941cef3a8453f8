"""The store with its one fault and the program's runs against it, for the fault walk."""

import hashlib
import os
import signal
import subprocess
import time

USER = "winkel-kassa1"
PASSWORD = "geheim-7"
VOLTOOID = "Upload naar Korvant voltooid"
GREEN = "#00FF00"
STALL_SECONDS = 3
LATE_SECONDS = STALL_SECONDS + 3
LOCK_STALE_SECONDS = 5
# A lock without a holder waits out a connection and a stalled step of its maker first.
HOLDERLESS_SECONDS = 15
RUN_BOUND_SECONDS = 150  # a step gives up at most 3 minutes after its first failure; one fault
STORE_START_SECONDS = 30


class Store:
    """other_store.py over root, with one fault; ended when the cell ends."""

    def __init__(self, source, root, log, fault=None, late=LATE_SECONDS):
        self.log = log
        env = root + ".env"
        command = ["/usr/bin/python3", "-W", "ignore",
                   os.path.join(source, "tools/store/other_store.py"), "--root", root,
                   "--account", USER + ":" + PASSWORD, "--env", env, "--requests", log,
                   "--late", str(late)]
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

    def reached(self, number):
        return any(line.split(" ", 1)[0] == str(number) for line in self.requests())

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


class Program:
    """One start of the program, the user logging in and accepting what it offers."""

    def __init__(self, binaries, drives, store, scratch, name):
        self.work = os.path.join(scratch, name)
        os.makedirs(self.work)
        env = dict(os.environ)
        env.update({
            "PATH": binaries + ":" + env.get("PATH", "/usr/bin:/bin"),
            "KORVANT_DRIVES": drives,
            "KORVANT_STORE_HOST": store.settings["KORVANT_STORE_HOST"],
            "KORVANT_STORE_HOSTKEY_SHA256": store.settings["KORVANT_STORE_HOSTKEY_SHA256"],
            "KORVANT_OPEN": "/bin/true",
            "KORVANT_DEBUG_OUTPUT": os.path.join(self.work, "debug-output.log"),
            "XDG_STATE_HOME": os.path.join(self.work, "state"),
            "KORVANT_CONNECT_TIMEOUT": "10",
            "KORVANT_STALL_TIMEOUT": str(STALL_SECONDS),
            "KORVANT_LOCK_POLL_MS": "200",
            "KORVANT_LOCK_STALE_AFTER": str(LOCK_STALE_SECONDS),
            "KORVANT_LOCK_HOLDERLESS_AFTER": str(HOLDERLESS_SECONDS),
            "KORVANT_LOCK_WAIT_LIMIT": "60",
            # The runs of one workstation are those of one user session, as a till's are on
            # Windows, though each starts a Linux session of its own.
            "KORVANT_SESSION": "desk" + hashlib.sha256(drives.encode()).hexdigest()[:12],
        })
        answers = os.path.join(self.work, "answers.txt")
        with open(answers, "w") as lines:
            lines.write("\n".join([USER, PASSWORD] + ["j"] * 4) + "\n")
        self.output = os.path.join(self.work, "output.txt")
        self.started = time.monotonic()
        with open(answers) as stdin, open(self.output, "wb") as stdout:
            self.process = subprocess.Popen(
                [os.path.join(binaries, "KorvantUploader")], cwd=self.work, env=env, stdin=stdin,
                stdout=stdout, stderr=subprocess.STDOUT, start_new_session=True)

    def kill(self):
        if self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGKILL)
        self.process.wait()

    def wait(self, bound=RUN_BOUND_SECONDS):
        hung = False
        try:
            self.process.wait(max(0.0, bound - (time.monotonic() - self.started)))
        except subprocess.TimeoutExpired:
            hung = True
            self.kill()
        with open(self.output, "rb") as output:
            text = output.read().decode("utf-8", "replace")
        return Outcome(text, time.monotonic() - self.started, hung)


def run_program(binaries, drives, store, scratch, name):
    return Program(binaries, drives, store, scratch, name).wait()
