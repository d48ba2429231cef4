#!/bin/sh
# windows_exe_check.sh LUMISK_EXE FAVICON_ICO: what lumisk.exe must be as a
# file: a 64-bit console program that needs no DLL beyond those Windows ships,
# whose icon group IDI_ICON1 (language 1033) holds the bytes of favicon.ico.
set -eu
exe=$1
icon=$2
objdump=x86_64-w64-mingw32-objdump
failed=0
fail() {
  echo "$*" >&2
  failed=1
}

"$objdump" -f "$exe" | grep -q 'file format pei-x86-64' || fail "not a 64-bit Windows program"
"$objdump" -p "$exe" | grep -q '^Subsystem.*(Windows CUI)' || fail "not a console program"

# Windows' own DLLs: the C runtime msvcrt.dll ships with every Windows.
shipped=" ADVAPI32.dll CRYPT32.dll GDI32.dll IPHLPAPI.DLL KERNEL32.dll msvcrt.dll OPENGL32.dll SHELL32.dll USER32.dll WS2_32.dll "
for dll in $("$objdump" -p "$exe" | awk '/DLL Name:/ { print $3 }'); do
  case "$shipped" in
    *" $dll "*) ;;
    *) fail "needs $dll, which Windows does not ship" ;;
  esac
done

wrestool -l "$exe" | grep -q -- "--type=14 --name='IDI_ICON1' --language=1033 " ||
  fail "no icon group IDI_ICON1 in language 1033: $(wrestool -l "$exe")"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# The group is the file's header and its one entry, with the icon's resource
# id (1) in place of the bitmap's offset; the icon is the bitmap itself.
wrestool -x --raw --type=14 --name=IDI_ICON1 --language=1033 "$exe" >"$scratch/group"
head -c 18 "$icon" >"$scratch/header"
printf '\001\000' >>"$scratch/header"
cmp -s "$scratch/group" "$scratch/header" || fail "the icon group is not favicon.ico's header"
wrestool -x --raw --type=3 --name=1 --language=1033 "$exe" >"$scratch/bitmap"
tail -c +23 "$icon" | cmp -s - "$scratch/bitmap" || fail "the icon is not favicon.ico's bitmap"
[ "$(wc -c <"$icon")" -eq 1150 ] || fail "favicon.ico is not 1150 bytes"

[ "$failed" -eq 0 ] && echo "lumisk.exe: a static 64-bit console program with favicon.ico as IDI_ICON1"
exit "$failed"
