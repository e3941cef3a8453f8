#!/usr/bin/env python3
"""Prints the folder of CycloneDX's JSON schemas (bom-1.5 and the schemas it refers to), which the
release's bill-of-materials test validates against. They come from the CycloneDX project's own
library on the npm registry, a pinned version whose tarball must match its published SHA-512,
and are kept outside the clone (KORVANT_DEPS_CACHE, default /var/cache/korvant-deps), so a machine
fetches them once.

  cyclonedx-schema.py        prints the folder, fetching the schemas where they are not there yet
"""

import base64
import hashlib
import io
import os
import pathlib
import sys
import tarfile
import tempfile
import urllib.request

PACKAGE = "cyclonedx-library"
VERSION = "10.5.1"
TARBALL = f"https://registry.npmjs.org/@cyclonedx/{PACKAGE}/-/{PACKAGE}-{VERSION}.tgz"
# The registry's integrity value of that tarball.
SHA512 = "qI9SP3s0OmEaRdNbdcvwJ3POKXtKX8EJJdmUqhil2TrUNA3xN20Yc8sM73LcnzRHfiFcJVEY0WOmfNj9ZktesA=="
SCHEMA_FOLDER = "package/res/schema/"
# The package's licence travels with the schemas taken from it.
LICENCE_FILES = ("package/LICENSE", "package/NOTICE")


def main():
    cache = pathlib.Path(os.environ.get("KORVANT_DEPS_CACHE", "/var/cache/korvant-deps"))
    folder = cache / f"cyclonedx-schema-{VERSION}"
    if (folder / "bom-1.5.SNAPSHOT.schema.json").is_file():
        print(folder)
        return 0
    with urllib.request.urlopen(TARBALL, timeout=120) as answer:
        tarball = answer.read()
    if base64.b64encode(hashlib.sha512(tarball).digest()).decode() != SHA512:
        sys.exit(f"cyclonedx-schema.py: {TARBALL} is not the published tarball (SHA-512 differs)")
    cache.mkdir(parents=True, exist_ok=True)
    # Complete or not there: unpacked beside its name, then renamed into place.
    with tempfile.TemporaryDirectory(dir=cache) as scratch:
        unpacked = pathlib.Path(scratch) / "schema"
        unpacked.mkdir()
        with tarfile.open(fileobj=io.BytesIO(tarball), mode="r:gz") as archive:
            for member in archive.getmembers():
                name = member.name
                wanted = (name.startswith(SCHEMA_FOLDER) and name.endswith(".schema.json")
                          and "/" not in name[len(SCHEMA_FOLDER):]) or name in LICENCE_FILES
                if member.isfile() and wanted:
                    (unpacked / pathlib.PurePosixPath(name).name).write_bytes(
                        archive.extractfile(member).read())
        try:
            unpacked.rename(folder)
        except OSError:
            if not (folder / "bom-1.5.SNAPSHOT.schema.json").is_file():
                raise
    print(folder)
    return 0


if __name__ == "__main__":
    sys.exit(main())
