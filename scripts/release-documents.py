#!/usr/bin/env python3
"""Writes a release's notices and its bill of materials (SPDX 2.3 and CycloneDX 1.5, JSON) into
its dist folder.

  release-documents.py --deps-prefix PREFIX --program UNSIGNED.exe --dist DIR
                       --version VERSION --commit COMMIT --source-date-epoch SECONDS

Everything comes from the dependency prefix scripts/build-deps.sh made (its key in
korvant-deps.stamp, and per component what it was built from: share/korvant-deps/components) and
from the project's patches it applied (patches/<package>/). Licence and copyright texts are copied
as the Debian sources and packages hold them, never retyped. Given the same inputs, the documents
are the same, byte for byte.
"""

import argparse
import datetime
import hashlib
import json
import pathlib
import re
import sys
import uuid

NOTICES = "KorvantUploader-notices.txt"
BILL_OF_MATERIALS = "KorvantUploader.spdx.json"
CYCLONEDX = "KorvantUploader.cdx.json"
PROGRAM_ID = "SPDXRef-Package-KorvantUploader"


def digest(path, algorithm):
    return hashlib.new(algorithm, pathlib.Path(path).read_bytes()).hexdigest()


def read_fields(path):
    fields = {}
    for line in pathlib.Path(path).read_text(encoding="utf-8").splitlines():
        name, _, value = line.partition(": ")
        fields[name] = value.strip() if value else ""
    return fields


def dep5_paragraphs(text):
    """The paragraphs of a machine-readable Debian copyright file, each as {field: value}."""
    paragraphs = []
    for block in re.split(r"\n[ \t]*\n", text):
        fields, current = {}, None
        for line in block.splitlines():
            if line[:1] in (" ", "\t") and current:
                fields[current] += "\n" + line.strip()
            elif ":" in line:
                current, _, value = line.partition(":")
                fields[current] = value.strip()
        if fields:
            paragraphs.append(fields)
    return paragraphs


def copyright_lines(text, stanza):
    """The copyright lines of one part of the copyright file: the Copyright field of the paragraph
    whose Files are exactly `stanza` (machine-readable files), else every line that names a
    copyright and holds `stanza`."""
    if text.startswith("Format:"):
        for fields in dep5_paragraphs(text):
            if fields.get("Files", "").split() == stanza.split():
                return [line for line in fields.get("Copyright", "").splitlines() if line]
        return []
    return sorted({line.strip() for line in text.splitlines()
                   if re.match(r"\s*Copyright\s+(\([Cc]\)|[0-9])", line) and stanza in line})


class Component:
    def __init__(self, folder, source_dir):
        self.id = folder.name
        self.fields = read_fields(folder / "component")
        self.copyright_text = (folder / "copyright").read_text(encoding="utf-8", errors="replace")
        self.licence_files = sorted(folder.glob("licence-*"))
        self.patches = []
        for line in (folder / "patches").read_text(encoding="utf-8").splitlines():
            sha256, name = line.split(None, 1)
            patch = source_dir / name
            if not patch.is_file() or digest(patch, "sha256") != sha256:
                sys.exit(f"release-documents.py: {name} is not the patch the dependencies were "
                         "built with: rebuild them (scripts/build-deps.sh)")
            self.patches.append((name, sha256, digest(patch, "sha1")))

    name = property(lambda self: self.fields["name"])
    version = property(lambda self: self.fields["version"])
    licence = property(lambda self: self.fields["licence"])

    def copyright(self):
        return copyright_lines(self.copyright_text, self.fields.get("copyright-stanza", ""))


def spdx_id(text):
    return re.sub(r"[^A-Za-z0-9.-]", "-", text)


def bill_of_materials(components, program, arguments, key_text, created):
    program_sha256 = digest(program, "sha256")
    packages = [{
        "name": "KorvantUploader",
        "SPDXID": PROGRAM_ID,
        "versionInfo": arguments.version,
        "packageFileName": "KorvantUploader.exe",
        "primaryPackagePurpose": "APPLICATION",
        "downloadLocation": "NOASSERTION",
        "filesAnalyzed": False,
        "checksums": [{"algorithm": "SHA256", "checksumValue": program_sha256}],
        "sourceInfo": f"built from commit {arguments.commit}",
        "comment": "The checksum is of the unsigned program: strip the Authenticode signature "
                   "of the shipped one (osslsigncode remove-signature) to compare.",
        "licenseConcluded": "NOASSERTION",
        "licenseDeclared": "NOASSERTION",
        "copyrightText": "NOASSERTION",
    }]
    files, relationships = [], [
        {"spdxElementId": "SPDXRef-DOCUMENT", "relationshipType": "DESCRIBES",
         "relatedSpdxElement": PROGRAM_ID}]
    for component in components:
        package_id = "SPDXRef-Package-" + spdx_id(component.id)
        source_package, source_version = component.fields["debian-source"].split(" ", 1)
        packages.append({
            "name": component.name,
            "SPDXID": package_id,
            "versionInfo": component.version,
            "supplier": "Organization: Debian",
            "primaryPackagePurpose": "LIBRARY",
            "downloadLocation": component.fields["download"] or "NOASSERTION",
            "filesAnalyzed": False,
            "checksums": [{"algorithm": "SHA256", "checksumValue": component.fields["dsc-sha256"]}],
            "sourceInfo": f"Debian source package {source_package} {source_version} (the checksum "
                          "is its .dsc's); linked statically: " + component.fields["provides"],
            "externalRefs": [{
                "referenceCategory": "PACKAGE-MANAGER", "referenceType": "purl",
                "referenceLocator": f"pkg:deb/debian/{source_package}@{source_version}?arch=source",
            }],
            "licenseConcluded": "NOASSERTION",
            "licenseDeclared": component.licence,
            "copyrightText": "\n".join(component.copyright()) or "NOASSERTION",
        })
        relationships.append({"spdxElementId": package_id, "relationshipType": "STATIC_LINK",
                              "relatedSpdxElement": PROGRAM_ID})
        for name, sha256, sha1 in component.patches:
            file_id = "SPDXRef-File-" + spdx_id(name)
            files.append({
                "fileName": "./" + name,
                "SPDXID": file_id,
                "fileTypes": ["SOURCE"],
                "checksums": [{"algorithm": "SHA1", "checksumValue": sha1},
                              {"algorithm": "SHA256", "checksumValue": sha256}],
                "licenseConcluded": "NOASSERTION",
                "copyrightText": "NOASSERTION",
            })
            relationships.append({"spdxElementId": file_id, "relationshipType": "PATCH_APPLIED",
                                  "relatedSpdxElement": package_id})
    return {
        "spdxVersion": "SPDX-2.3",
        "dataLicense": "CC0-1.0",
        "SPDXID": "SPDXRef-DOCUMENT",
        "name": f"KorvantUploader {arguments.version}",
        "documentNamespace": f"https://spdx.org/spdxdocs/KorvantUploader-{program_sha256}",
        "creationInfo": {
            "created": created,
            "creators": ["Organization: Korvant", "Tool: scripts/release-documents.py"],
            "comment": "The libraries' build (scripts/build-deps.sh), by its key: " + key_text,
        },
        "packages": packages,
        "files": files,
        "relationships": relationships,
    }


def cyclonedx(components, program, arguments, created):
    """The same bill of materials as CycloneDX 1.5, the form many scanners read."""
    program_sha256 = digest(program, "sha256")
    libraries = []
    for component in components:
        source_package, source_version = component.fields["debian-source"].split(" ", 1)
        library = {
            "type": "library",
            "bom-ref": component.id,
            "supplier": {"name": "Debian"},
            "name": component.name,
            "version": component.version,
            "licenses": [{"expression": component.licence}],
            "copyright": "\n".join(component.copyright()) or None,
            "purl": f"pkg:deb/debian/{source_package}@{source_version}?arch=source",
            "externalReferences": [{
                "type": "distribution",
                "url": component.fields["download"],
                "comment": "the Debian source package's .dsc",
                "hashes": [{"alg": "SHA-256", "content": component.fields["dsc-sha256"]}],
            }],
            "properties": [{"name": "korvant:linked", "value": component.fields["provides"]}],
        }
        if library["copyright"] is None:
            del library["copyright"]
        if component.patches:
            library["pedigree"] = {"patches": [
                {"type": "unofficial", "diff": {"url": name}} for name, _, _ in component.patches]}
            library["properties"] += [{"name": "korvant:patch-sha256", "value": f"{name} {sha256}"}
                                      for name, sha256, _ in component.patches]
        libraries.append(library)
    return {
        "bomFormat": "CycloneDX",
        "specVersion": "1.5",
        "serialNumber": "urn:uuid:" + str(uuid.uuid5(uuid.NAMESPACE_URL,
                                                     f"KorvantUploader-{program_sha256}")),
        "version": 1,
        "metadata": {
            "timestamp": created,
            "tools": {"components": [{"type": "application", "name": "release-documents.py"}]},
            "component": {
                "type": "application",
                "bom-ref": "KorvantUploader",
                "name": "KorvantUploader",
                "version": arguments.version,
                "hashes": [{"alg": "SHA-256", "content": program_sha256}],
                "description": "The hash is of the unsigned program: strip the Authenticode "
                               "signature of the shipped one (osslsigncode remove-signature) to "
                               "compare.",
                "properties": [{"name": "korvant:commit", "value": arguments.commit}],
            },
        },
        "components": libraries,
        "dependencies": [{"ref": "KorvantUploader",
                          "dependsOn": [component.id for component in components]}],
    }


def rule(title):
    return f"\n{'=' * 78}\n{title}\n{'=' * 78}\n"


def notices(components, version):
    out = [f"KorvantUploader {version}\n\n"
           "KorvantUploader.exe holds, linked statically, the software listed here. Its copyright\n"
           "notices and licences follow, as the Debian sources and packages it was built from\n"
           "hold them.\n\n"]
    for component in components:
        out.append(f"  {component.name} {component.version} ({component.fields['provides']}): "
                   f"{component.licence}\n")
    for component in components:
        source_package, source_version = component.fields["debian-source"].split(" ", 1)
        out.append(rule(f"{component.name} {component.version}"))
        out.append(f"Linked: {component.fields['provides']}\n"
                   f"Licence: {component.licence}\n"
                   f"Debian source: {source_package} {source_version}, "
                   f"{component.fields['download']}\n")
        if component.patches:
            out.append("Changed by this project's patches: "
                       + ", ".join(name for name, _, _ in component.patches) + "\n")
        out.append("\nCopyright:\n")
        out.extend(f"  {line}\n" for line in component.copyright() or ["(see below)"])
        for licence in component.licence_files:
            out.append(f"\n--- {licence.name[len('licence-'):]} ---\n\n")
            out.append(licence.read_text(encoding="utf-8", errors="replace"))
        out.append("\n--- Debian's copyright file ---\n\n")
        out.append(component.copyright_text)
    return "".join(out)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--deps-prefix", required=True, type=pathlib.Path)
    parser.add_argument("--program", required=True, type=pathlib.Path)
    parser.add_argument("--dist", required=True, type=pathlib.Path)
    parser.add_argument("--version", required=True)
    parser.add_argument("--commit", required=True)
    parser.add_argument("--source-date-epoch", required=True, type=int)
    arguments = parser.parse_args()

    source_dir = pathlib.Path(__file__).resolve().parent.parent
    folders = sorted((arguments.deps_prefix / "share/korvant-deps/components").glob("*/"))
    if not folders:
        sys.exit(f"release-documents.py: {arguments.deps_prefix} names no components: rebuild "
                 "the dependencies (scripts/build-deps.sh)")
    components = [Component(folder, source_dir) for folder in folders]
    key_text = (arguments.deps_prefix / "korvant-deps.stamp").read_text(encoding="utf-8").strip()
    created = datetime.datetime.fromtimestamp(arguments.source_date_epoch, datetime.timezone.utc)
    document = bill_of_materials(components, arguments.program, arguments, key_text,
                                 created.strftime("%Y-%m-%dT%H:%M:%SZ"))
    arguments.dist.mkdir(parents=True, exist_ok=True)
    (arguments.dist / BILL_OF_MATERIALS).write_text(
        json.dumps(document, indent=2, ensure_ascii=False) + "\n", encoding="utf-8")
    (arguments.dist / CYCLONEDX).write_text(
        json.dumps(cyclonedx(components, arguments.program, arguments,
                             created.strftime("%Y-%m-%dT%H:%M:%SZ")), indent=2,
                   ensure_ascii=False) + "\n", encoding="utf-8")
    (arguments.dist / NOTICES).write_text(notices(components, arguments.version), encoding="utf-8")


if __name__ == "__main__":
    main()
