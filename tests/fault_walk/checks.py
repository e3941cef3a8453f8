"""What the fault walk checks: the cloud, the user's installation and what runs leave behind."""

import os
import zipfile

CLOUD = "C:/Installaties/winkel/Installer"
INSTALLATION = "C/BrindleHollows/Tarvo"
ITEMS = ("Connection.ini", "data.zip", "pdf.zip")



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
