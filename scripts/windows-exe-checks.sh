# The checks every build of the Windows program passes; sourced by scripts/build-windows.sh and
# its test (tests/release). Needs $triplet, the MinGW-w64 target (x86_64-w64-mingw32).

# Windows' known DLLs (the KnownDLLs of Windows 10 and 11): the loader takes them from the system
# folder whatever lies beside the program. Only these may be plain imports; every other DLL of
# Windows the program uses is imported late (cmake/windows-delay-imports.cmake), when the program
# has limited the DLL search to the system folder.
known_dlls=(advapi32 clbcatq combase comdlg32 coml2 difxapi gdi32 gdiplus imagehlp imm32 kernel32
  msctf msvcrt normaliz nsi ole32 oleaut32 psapi rpcrt4 sechost setupapi shcore shell32 shlwapi
  user32 wldap32 ws2_32)

# The DLLs of the program's import table, as `objdump -p` lists them.
plain_imports() {
  $triplet-objdump -p "$1" | awk '
    /^The .* Tables/ { inside = index($0, "The Import Tables") == 1 }
    inside && /DLL Name:/ { print $3 }'
}

# Every other DLL the program names: those it imports late (their descriptors hold the names;
# MinGW's linker leaves them out of the PE directory that objdump reads) and those it loads at run
# time.
named_dlls() {
  strings -a "$1" | grep -ixE '[a-z0-9_.-]+\.dll' | sort -fu |
    grep -ixvF -f <(plain_imports "$1"; echo ' ') || true
}

# Plain imports: known DLLs only, and the API sets, which the loader resolves without a search.
# Named DLLs: Windows' own, never anything shipped beside the program.
check_imports() {
  local exe=$1 dll name bad=0
  while read -r dll; do
    name=${dll,,}
    name=${name%.dll}
    [[ $name == api-ms-win-* ]] && continue
    if [[ " ${known_dlls[*]} " != *" $name "* ]]; then
      echo "build-windows.sh: $exe imports $dll as a plain import, and it is not one of Windows'" \
        "known DLLs: a $dll beside the program would be loaded instead; import it late" >&2
      bad=1
    fi
  done < <(plain_imports "$exe")
  while read -r dll; do
    name=${dll,,}
    if [ ! -f "/usr/$triplet/lib/lib${name%.dll}.a" ]; then
      echo "build-windows.sh: $exe names $dll, which is not part of Windows" >&2
      bad=1
    fi
  done < <(named_dlls "$exe")
  return $bad
}

# No path of the dependency cache in the program: such a path, read on a workstation, names a
# folder of the current drive that anybody may create (OpenSSL's configuration, engines, modules).
check_build_paths() {
  local exe=$1 cache=$2 found
  found=$(strings -a "$exe" | grep -F -- "$cache" | head -n 5 || true)
  if [ -n "$found" ]; then
    echo "build-windows.sh: $exe holds paths of this machine's dependency cache:" >&2
    printf '  %s\n' "$found" >&2
    return 1
  fi
}
