#!/usr/bin/env bash
# The checks of scripts/windows-exe-checks.sh on small programs made here: a plain import of a DLL
# that is not one of Windows' known DLLs (version.dll) is refused and named, the same DLL imported
# late passes, a DLL that is not Windows' own is refused, and a path of the dependency cache in the
# program is found.
#
#   exe_checks_test.sh <source dir> <work dir>
set -uo pipefail
source_dir=$1
work=$2
triplet=x86_64-w64-mingw32
rm -rf "$work"
mkdir -p "$work"
cd "$work" || exit 1
# shellcheck source=../../scripts/windows-exe-checks.sh
source "$source_dir/scripts/windows-exe-checks.sh"

cat >version.c <<'C'
#include <windows.h>
int main(void) { DWORD h; return (int)GetFileVersionInfoSizeA("x", &h); }
C
cat >other.c <<'C'
#include <windows.h>
int main(void) { return LoadLibraryA("korvant-extra.dll") != NULL; }
C
cat >path.c <<'C'
#include <stdio.h>
int main(void) { puts("/var/cache/korvant-test-cache/abc/C:/Program Files/Common Files/SSL"); return 0; }
C
printf 'LIBRARY version.dll\nEXPORTS\nGetFileVersionInfoSizeA\n' >version.def
$triplet-gcc -o plain.exe version.c -lversion &&
  $triplet-dlltool --input-def version.def --dllname version.dll --output-delaylib libversion-late.a &&
  $triplet-gcc -o late.exe version.c -L. -lversion-late -ldelayimp &&
  $triplet-gcc -o other.exe other.c &&
  $triplet-gcc -o path.exe path.c || {
  echo "exe_checks_test.sh: cannot build the programs to check" >&2
  exit 1
}

# expect, expect_summary
source "$source_dir/tests/release/expect.sh"
refused_naming() { # <exe> <text the refusal names>
  ! check_imports "$1" 2>"$1.err" && grep -qiF -- "$2" "$1.err"
}

expect "a plain import of version.dll is refused and named" refused_naming plain.exe version.dll
expect "version.dll imported late passes" check_imports late.exe
expect "its late import is listed" bash -c "source '$source_dir/scripts/windows-exe-checks.sh';
  triplet=$triplet; named_dlls late.exe | grep -qix version.dll"
expect "a DLL that is not Windows' own is refused and named" refused_naming other.exe korvant-extra.dll
expect "a path of the dependency cache is found" \
  eval '! check_build_paths path.exe /var/cache/korvant-test-cache 2>/dev/null'
expect "a program without one passes" check_build_paths late.exe /var/cache/korvant-test-cache

expect_summary
