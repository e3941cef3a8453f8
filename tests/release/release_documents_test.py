#!/usr/bin/env python3
"""The release's notices and bill of materials (scripts/release-documents.py) name every component
the program links, with the version the build used: the versions are read from the key of the
dependency prefix (korvant-deps.stamp), the linked libraries from the program's link command, the
patches from patches/. The SPDX bill of materials holds the fields SPDX 2.3 requires; the
CycloneDX one is valid by CycloneDX's own schema of version 1.5 (scripts/cyclonedx-schema.py).

  release_documents_test.py --source-dir DIR --deps-prefix PREFIX --cyclonedx-schema DIR
      --work DIR [--build-ninja FILE]
      writes the documents for a small stand-in program into DIR and checks them
  release_documents_test.py --source-dir DIR --deps-prefix PREFIX --cyclonedx-schema DIR
      --dist DIR --program EXE
      checks a release's documents (scripts/test.sh, on the release it builds)
"""

import argparse
import hashlib
import json
import pathlib
import re
import subprocess
import sys

import jsonschema

NOTICES = "KorvantUploader-notices.txt"
BILL_OF_MATERIALS = "KorvantUploader.spdx.json"
CYCLONEDX = "KorvantUploader.cdx.json"
CYCLONEDX_SCHEMA = "bom-1.5.SNAPSHOT.schema.json"
CYCLONEDX_BASE = "http://cyclonedx.org/schema/"
# The component each Debian package of the prefix's key stands for, by the name the documents give.
COMPONENT_PACKAGES = {
    "OpenSSL": "openssl",
    "libssh2": "libssh2",
    "curl": "curl",
    "libzip": "libzip",
    "zlib": "libz-mingw-w64-dev",
    "MinGW-w64 runtime": "mingw-w64-x86-64-dev",
    "winpthreads": "mingw-w64-x86-64-dev",
    "GCC runtime libraries": "gcc-mingw-w64-x86-64-posix",
}
# Texts of a licence that must be in its component's notice, whatever else is there.
LICENCE_MARKS = {
    "OpenSSL": ["Apache License", "Version 2.0"],
    "GCC runtime libraries": ["GCC RUNTIME LIBRARY EXCEPTION", "GNU GENERAL PUBLIC LICENSE"],
    "winpthreads": ["Lockless Inc."],
}
SPDX_ID = re.compile(r"^SPDXRef-[A-Za-z0-9.-]+$")

failures = []


def expect(condition, what):
    print(("ok      " if condition else "FAILED  ") + what)
    if not condition:
        failures.append(what)


def sha256(path):
    return hashlib.sha256(pathlib.Path(path).read_bytes()).hexdigest()


def key_versions(prefix):
    """The version of each Debian package the prefix's key names ("package_version" words)."""
    text = (prefix / "korvant-deps.stamp").read_text(encoding="utf-8")
    return dict(word.split("_", 1) for word in text.split() if "_" in word)


def linked_archives(build_ninja):
    """The static archives of the program's link command, by name: crypto, ssh2, curl, zip, z."""
    text = pathlib.Path(build_ninja).read_text(encoding="utf-8")
    link = re.search(r"^build bin/KorvantUploader\.exe:.*?\n((?:  .*\n)*)", text, re.M)
    if not link:
        return None
    libraries = re.search(r"LINK_LIBRARIES = (.*)", link.group(1))
    return sorted({re.sub(r"^lib|\.a$", "", pathlib.Path(word).name)
                   for word in libraries.group(1).split()
                   if word.endswith(".a") and not word.endswith("-delay.a")
                   and not pathlib.Path(word).name.startswith("libkorvant")})


def check_required_fields(document):
    for field in ("spdxVersion", "dataLicense", "SPDXID", "name", "documentNamespace",
                  "creationInfo"):
        expect(field in document, f"the document has {field}")
    expect(document.get("spdxVersion") == "SPDX-2.3", "it is SPDX 2.3")
    expect(document.get("dataLicense") == "CC0-1.0", "its data licence is CC0-1.0")
    expect(document.get("SPDXID") == "SPDXRef-DOCUMENT", "it is SPDXRef-DOCUMENT")
    expect(re.match(r"^[a-z]+://\S+$", document.get("documentNamespace", "")) is not None,
           "its namespace is a URI")
    creation = document.get("creationInfo", {})
    expect(re.match(r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$", creation.get("created", "")) is not None,
           "its creation time is in UTC, to the second")
    expect(bool(creation.get("creators")) and all(
        re.match(r"^(Person|Organization|Tool): \S", c) for c in creation["creators"]),
        "its creators are persons, organisations or tools")
    ids = ["SPDXRef-DOCUMENT"]
    for package in document.get("packages", []):
        ids.append(package.get("SPDXID", ""))
        expect(all(field in package for field in ("name", "SPDXID", "downloadLocation")),
               f"package {package.get('name')} has a name, an SPDXID and a download location")
        expect(package.get("filesAnalyzed", True) is False or "packageVerificationCode" in package,
               f"package {package.get('name')} has no files analysed, or their code")
    for file in document.get("files", []):
        ids.append(file.get("SPDXID", ""))
        expect("fileName" in file and any(c.get("algorithm") == "SHA1"
                                          for c in file.get("checksums", [])),
               f"file {file.get('fileName')} has a name and a SHA-1")
    expect(all(SPDX_ID.match(i) for i in ids) and len(ids) == len(set(ids)),
           "the SPDX identifiers are well formed and unique")
    expect(all(r.get("spdxElementId") in ids and r.get("relatedSpdxElement") in ids
               and r.get("relationshipType") for r in document.get("relationships", [])),
           "every relationship joins two of the document's elements")


def schema_errors(document, schema_dir):
    """What CycloneDX's schema of version 1.5 finds wrong with the document, its references to
    the other schemas (SPDX licence identifiers, signatures) resolved from the same folder."""
    store = {}
    for path in pathlib.Path(schema_dir).glob("*.schema.json"):
        schema = json.loads(path.read_text(encoding="utf-8"))
        store[CYCLONEDX_BASE + path.name] = schema
        if "$id" in schema:
            store[schema["$id"]] = schema
    schema = store[CYCLONEDX_BASE + CYCLONEDX_SCHEMA]
    resolver = jsonschema.RefResolver(CYCLONEDX_BASE + CYCLONEDX_SCHEMA, schema, store=store)
    validator = jsonschema.Draft7Validator(schema, resolver=resolver)
    return [f"{'/'.join(map(str, error.absolute_path))}: {error.message}"
            for error in validator.iter_errors(document)]


def check_cyclonedx(document, schema_dir, source_dir, versions, program_sha256):
    errors = schema_errors(document, schema_dir)
    expect(not errors, "the CycloneDX bill of materials is valid by the CycloneDX 1.5 schema"
           + "".join(f"\n          {error}" for error in errors[:10]))
    expect(document.get("specVersion") == "1.5", "it is CycloneDX 1.5")
    program = document.get("metadata", {}).get("component", {})
    expect({"alg": "SHA-256", "content": program_sha256} in program.get("hashes", []),
           "it names the program with the SHA-256 of the unsigned program")
    components = {c.get("name"): c for c in document.get("components", [])}
    depends = next((d.get("dependsOn", []) for d in document.get("dependencies", [])
                    if d.get("ref") == program.get("bom-ref")), [])
    for name, package_name in COMPONENT_PACKAGES.items():
        component = components.get(name, {})
        expect(component.get("version") == versions.get(package_name)
               and component.get("bom-ref") in depends,
               f"{name} is in the CycloneDX bill of materials with the version the build used, "
               "as the program's dependency")
    patched = {p.get("value") for c in document.get("components", [])
               for p in c.get("properties", []) if p.get("name") == "korvant:patch-sha256"}
    patches = sorted(source_dir.glob("patches/*/*.patch"))
    expect(patched == {f"{p.relative_to(source_dir).as_posix()} {sha256(p)}" for p in patches},
           "the CycloneDX bill of materials lists every patch with its SHA-256, and no other")


def section(notices, name, version):
    """The notice of one component: from its heading to the next."""
    found = re.search(rf"^={{78}}\n{re.escape(name)} {re.escape(version)}\n={{78}}\n(.*?)(?=^={{78}}\n|\Z)",
                      notices, re.M | re.S)
    return found.group(1) if found else None


def check(source_dir, prefix, dist, program, build_ninja, schema_dir):
    check_cyclonedx(json.loads((dist / CYCLONEDX).read_text(encoding="utf-8")), schema_dir,
                    source_dir, key_versions(prefix), sha256(program))
    document = json.loads((dist / BILL_OF_MATERIALS).read_text(encoding="utf-8"))
    notices = (dist / NOTICES).read_text(encoding="utf-8")
    check_required_fields(document)

    packages = {p["name"]: p for p in document.get("packages", [])}
    program_package = packages.get("KorvantUploader", {})
    expect({"algorithm": "SHA256", "checksumValue": sha256(program)}
           in program_package.get("checksums", []),
           "the program is listed with the SHA-256 of the unsigned program")
    expect({"spdxElementId": "SPDXRef-DOCUMENT", "relationshipType": "DESCRIBES",
            "relatedSpdxElement": program_package.get("SPDXID")} in document["relationships"],
           "the document describes the program")

    versions = key_versions(prefix)
    for name, package_name in COMPONENT_PACKAGES.items():
        version = versions.get(package_name)
        package = packages.get(name, {})
        expect(version is not None and package.get("versionInfo") == version,
               f"{name} is in the bill of materials with the version the build used ({version})")
        expect(package.get("licenseDeclared", "NOASSERTION") != "NOASSERTION"
               and re.match(r"^https?://\S*debian\S*\.dsc$", package.get("downloadLocation", "")),
               f"{name} has its licence and its Debian source's download location")
        expect({"spdxElementId": package.get("SPDXID"), "relationshipType": "STATIC_LINK",
                "relatedSpdxElement": program_package.get("SPDXID")} in document["relationships"],
               f"{name} is linked into the program")
        notice = section(notices, name, version or "?")
        expect(notice is not None and f"Licence: {package.get('licenseDeclared')}" in notice,
               f"{name} {version} has its notice, with its licence")
        expect(notice is not None and all(m in notice for m in LICENCE_MARKS.get(name, [])),
               f"{name}'s notice holds its licence's text")

    # Every text the prefix keeps of a component is in the notices as it is there.
    for folder in sorted((prefix / "share/korvant-deps/components").glob("*/")):
        texts = sorted(folder.glob("licence-*")) + [folder / "copyright"]
        expect(all(t.read_text(encoding="utf-8", errors="replace") in notices for t in texts),
               f"the notices hold {folder.name}'s licence and copyright files in full")

    files = {f["fileName"]: f for f in document.get("files", [])}
    patches = sorted(source_dir.glob("patches/*/*.patch"))
    for patch in patches:
        name = patch.relative_to(source_dir).as_posix()
        listed = files.get("./" + name, {})
        package_id = "SPDXRef-Package-" + patch.parent.name
        expect({"algorithm": "SHA256", "checksumValue": sha256(patch)}
               in listed.get("checksums", [])
               and {"spdxElementId": listed.get("SPDXID"), "relationshipType": "PATCH_APPLIED",
                    "relatedSpdxElement": package_id} in document["relationships"],
               f"the patch {name} is listed, with its SHA-256, as applied to its package")
    expect(len(files) == len(patches), "no patch is listed that is not in patches/")

    if build_ninja and pathlib.Path(build_ninja).is_file():
        archives = linked_archives(build_ninja)
        provided = " ".join(re.findall(r"^Linked: (.*)$", notices, re.M))
        expect(archives is not None and all(f"lib{a}" in provided for a in archives),
               f"every library the program links ({', '.join(archives or [])}) has its notice")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--source-dir", required=True, type=pathlib.Path)
    parser.add_argument("--deps-prefix", required=True, type=pathlib.Path)
    parser.add_argument("--cyclonedx-schema", required=True, type=pathlib.Path)
    parser.add_argument("--work", type=pathlib.Path)
    parser.add_argument("--dist", type=pathlib.Path)
    parser.add_argument("--program", type=pathlib.Path)
    parser.add_argument("--build-ninja")
    arguments = parser.parse_args()
    if arguments.work:
        arguments.work.mkdir(parents=True, exist_ok=True)
        program = arguments.work / "KorvantUploader.exe"
        program.write_bytes(b"MZ stand-in for the program\n")
        dist = arguments.work / "dist"
        subprocess.run([sys.executable, arguments.source_dir / "scripts/release-documents.py",
                        "--deps-prefix", arguments.deps_prefix, "--program", program,
                        "--dist", dist, "--version", "1.0.0.0", "--commit", "0123456789ab",
                        "--source-date-epoch", "1700000000"], check=True)
    else:
        program, dist = arguments.program, arguments.dist
    check(arguments.source_dir.resolve(), arguments.deps_prefix, dist, program,
          arguments.build_ninja, arguments.cyclonedx_schema)
    print(f"{len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
