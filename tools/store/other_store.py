#!/usr/bin/python3
"""A second SFTP store for the tests, AsyncSSH's server over a folder, answering the ways stores
other than OpenSSH do: the long names of a listing in other shapes (the SFTP draft leaves their
form open), and a store that lets an account remove its file but not write into it again (no
appending, no overwriting: ProFTPD's defaults, AllowOverwrite and AllowStoreRestart off).

  other_store.py --root DIR --account NAME:PASSWORD --env FILE
                 [--long-names ls|bare|iso] [--no-overwrite]

DIR is what the account sees as "/" ("DIR/C:/SFTP/Installation", ...). Once it listens on
127.0.0.1 it writes KORVANT_STORE_HOST and KORVANT_STORE_HOSTKEY_SHA256 into FILE, then serves
until it is ended. Long names: "ls" as "ls -l" words them, "bare" the name alone, "iso" with the
date and time as 2026-12-13 07:49.
"""

import argparse
import asyncio
import os
import stat
import sys
import time

import asyncssh


def parse_arguments():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--account", required=True)
    parser.add_argument("--env", required=True)
    parser.add_argument("--long-names", choices=("ls", "bare", "iso"), default="ls")
    parser.add_argument("--no-overwrite", action="store_true")
    return parser.parse_args()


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
