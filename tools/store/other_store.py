#!/usr/bin/python3
"""A second SFTP store for the tests, AsyncSSH's server over a folder, answering the ways stores
other than OpenSSH do: the long names of a listing in other shapes (the SFTP draft leaves their
form open), and a store that lets an account remove its file but not write into it again (no
appending, no overwriting: ProFTPD's defaults, AllowOverwrite and AllowStoreRestart off).

  other_store.py --root DIR --account NAME:PASSWORD --env FILE
                 [--long-names ls|bare|iso] [--no-overwrite]
                 [--requests FILE] [--fault N:KIND] [--late SECONDS]

DIR is what the account sees as "/" ("DIR/C:/SFTP/Installation", ...). Once it listens on
127.0.0.1 it writes KORVANT_STORE_HOST and KORVANT_STORE_HOSTKEY_SHA256 into FILE, then serves
until it is ended. Long names: "ls" as "ls -l" words them, "bare" the name alone, "iso" with the
date and time as 2026-12-13 07:49.

A store that fails on cue, for the fault walk: the SFTP requests are numbered from 1 in the order
the store reads them, across all its connections (a run opens one at a time, so a run's requests
are numbered as it makes them), and --requests FILE gets a line "N TYPE PATH [detail]" for each,
written before it is answered. --fault N:KIND makes request N fail once, one of:
  denied, failure, nospace  refused with that status, nothing done (SFTP version 3 has no status
                            for a full disk: "no space" is a failure that says so)
  lost                      carried out, then the connection drops before its answer
  cut                       the connection drops before the store reads the request
                            (with lost and cut, nothing after it on that connection is done)
  late                      carried out, its answer held back --late seconds (default 6)
  stale                     held back --late seconds, then carried out and answered
  pause                     the same, meant below the stall limit: no fault, a cue (another
                            till starts, or this one is ended, while the store holds it)
A refused write of a pipelined upload leaves the writes after it to be carried out as usual.
SIGUSR1 takes the fault back, so the runs after a faulted one meet none.
"""

import argparse
import asyncio
import os
import signal
import stat
import sys
import time

import asyncssh
from asyncssh.packet import SSHPacket, UInt32
from asyncssh.sftp import SFTPServerHandler

FAULT_KINDS = ("denied", "failure", "nospace", "lost", "cut", "late", "stale", "pause")
REFUSALS = {
    "denied": (asyncssh.FX_PERMISSION_DENIED, "Permission denied"),
    "failure": (asyncssh.FX_FAILURE, "Failure"),
    "nospace": (asyncssh.FX_NO_SPACE_ON_FILESYSTEM, "No space left on device"),
}
REQUEST_TYPES = {
    3: "open", 4: "close", 5: "read", 6: "write", 7: "lstat", 8: "fstat", 9: "setstat",
    10: "fsetstat", 11: "opendir", 12: "readdir", 13: "remove", 14: "mkdir", 15: "rmdir",
    16: "realpath", 17: "stat", 18: "rename", 19: "readlink", 20: "symlink", 200: "extended",
}
PATH_REQUESTS = {3, 7, 9, 11, 13, 14, 15, 16, 17, 18, 19, 20}
HANDLE_REQUESTS = {4, 5, 6, 8, 10, 12}


def parse_arguments():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--account", required=True)
    parser.add_argument("--env", required=True)
    parser.add_argument("--long-names", choices=("ls", "bare", "iso"), default="ls")
    parser.add_argument("--no-overwrite", action="store_true")
    parser.add_argument("--requests")
    parser.add_argument("--fault", type=parse_fault)
    parser.add_argument("--late", type=float, default=6.0)
    return parser.parse_args()


def parse_fault(text):
    number, _, kind = text.partition(":")
    if not number.isdigit() or int(number) < 1 or kind not in FAULT_KINDS:
        raise argparse.ArgumentTypeError("N:KIND, KIND one of " + ", ".join(FAULT_KINDS))
    return int(number), kind


def printable(raw):
    return raw.decode("utf-8", "backslashreplace").replace(" ", "\\x20")


class RequestCue:
    """Numbers the requests, logs them, and makes the cued one fail."""

    def __init__(self, arguments):
        self.count = 0
        self.fault = arguments.fault
        self.late = arguments.late
        self.log = open(arguments.requests, "a", buffering=1) if arguments.requests else None
        self.handle_paths = {}

    def disarm(self):
        self.fault = None

    def describe(self, pkttype, payload):
        peek = SSHPacket(payload)
        name = REQUEST_TYPES.get(pkttype, str(pkttype))
        try:
            if pkttype == 200:
                words = [printable(peek.get_string())]
                while peek.get_remaining_payload() and len(words) < 3:
                    words.append(printable(peek.get_string()))
                return "extended", " ".join(words)
            if pkttype in HANDLE_REQUESTS:
                path = self.handle_paths.get(peek.get_string(), "?")
                if pkttype in (5, 6):
                    offset = peek.get_uint64()
                    length = len(peek.get_string()) if pkttype == 6 else peek.get_uint32()
                    return name, "%s @%d+%d" % (path, offset, length)
                return name, path
            if pkttype in PATH_REQUESTS:
                path = printable(peek.get_string())
                if pkttype == 18:
                    path += " -> " + printable(peek.get_string())
                return name, path
        except asyncssh.PacketDecodeError:
            pass
        return name, ""

    def note_handle(self, pkttype, path, sent):
        # An open's answer names the handle that later requests carry.
        for answer_type, _, *args in sent:
            if pkttype in (3, 11) and answer_type == asyncssh.FXP_HANDLE:
                answer = SSHPacket(b"".join(args))
                answer.get_uint32()
                self.handle_paths[answer.get_string()] = path

    async def process(self, handler, original, pkttype, pktid, packet):
        if getattr(handler, "dropped", False):
            return  # read before the connection dropped: it never reaches the store
        self.count += 1
        number = self.count
        name, path = self.describe(pkttype, packet.get_remaining_payload())
        kind = self.fault[1] if self.fault and self.fault[0] == number else None
        if self.log:
            self.log.write("%d %s %s%s\n" % (number, name, path, " FAULT " + kind if kind else ""))
        connection = handler._writer.channel.get_extra_info("connection")
        if kind == "cut":
            handler.dropped = True
            connection.abort()
            return
        if kind in REFUSALS:
            code, reason = REFUSALS[kind]
            handler.send_packet(asyncssh.FXP_STATUS, pktid, UInt32(pktid),
                                asyncssh.SFTPError(code, reason).encode(handler._version))
            return
        if kind in ("stale", "pause"):
            await asyncio.sleep(self.late)
        sent = []
        handler.send_packet = lambda *answer: sent.append(answer)
        try:
            await original(handler, pkttype, pktid, packet)
        finally:
            del handler.send_packet
        self.note_handle(pkttype, path, sent)
        if kind == "lost":
            handler.dropped = True
            connection.abort()
            return
        if kind == "late":
            await asyncio.sleep(self.late)
        for answer in sent:
            handler.send_packet(*answer)


def cue_requests(arguments):
    cue = RequestCue(arguments)
    original = SFTPServerHandler._process_packet

    async def process_packet(handler, pkttype, pktid, packet):
        await cue.process(handler, original, pkttype, pktid, packet)

    SFTPServerHandler._process_packet = process_packet
    return cue


def store_class(arguments):
    root = os.path.realpath(arguments.root).encode()

    class OtherStore(asyncssh.SFTPServer):
        def __init__(self, chan):
            super().__init__(chan, chroot=root)

        def format_longname(self, name):
            if arguments.long_names == "bare":
                name.longname = name.filename
                return None
            if arguments.long_names == "ls":
                return super().format_longname(name)
            attrs = name.attrs
            mode = stat.filemode(attrs.permissions) if attrs.permissions is not None else ""
            when = time.strftime("%Y-%m-%d %H:%M", time.localtime(attrs.mtime or 0))
            detail = "%s 1 owner group %d %s " % (mode, attrs.size or 0, when)
            name.longname = detail.encode() + name.filename
            return None

        def open(self, path, pflags, attrs):
            if arguments.no_overwrite and pflags & asyncssh.FXF_WRITE:
                if os.path.exists(self.map_path(path)):
                    raise asyncssh.SFTPError(asyncssh.FX_PERMISSION_DENIED,
                                             "Overwriting is not allowed")
            return super().open(path, pflags, attrs)

    return OtherStore


def server_class(name, password):
    class Server(asyncssh.SSHServer):
        def begin_auth(self, username):
            return True

        def password_auth_supported(self):
            return True

        def validate_password(self, username, given):
            return username == name and given == password

    return Server


async def serve(arguments):
    if arguments.requests or arguments.fault:
        cue = cue_requests(arguments)
        asyncio.get_running_loop().add_signal_handler(signal.SIGUSR1, cue.disarm)
    name, _, password = arguments.account.partition(":")
    key = asyncssh.generate_private_key("ssh-ed25519")
    server = await asyncssh.listen(
        "127.0.0.1", 0, server_host_keys=[key], server_factory=server_class(name, password),
        sftp_factory=store_class(arguments), allow_scp=False)
    port = server.sockets[0].getsockname()[1]
    fingerprint = key.get_fingerprint("sha256").split(":", 1)[1].rstrip("=")
    partial = arguments.env + ".new"
    with open(partial, "w") as env:
        env.write("KORVANT_STORE_HOST=127.0.0.1:%d\n" % port)
        env.write("KORVANT_STORE_HOSTKEY_SHA256=%s\n" % fingerprint)
    os.replace(partial, arguments.env)
    await server.wait_closed()


def main():
    arguments = parse_arguments()
    try:
        asyncio.run(serve(arguments))
    except KeyboardInterrupt:
        return 0
    return 0


if __name__ == "__main__":
    sys.exit(main())
