#!/usr/bin/env bash
# Checks the 32-bit release program: a PE32 GUI executable whose only
# imports are DLLs that ship with Windows, and which binds the layered-
# window and region calls by name at run time instead of importing them.
set -euo pipefail
exe=${1:?usage: check_release.sh dorvo.exe}
dump=$(i686-w64-mingw32-objdump -p "$exe")
fail() { echo "check_release: $*" >&2; exit 1; }

grep -q '^Magic[[:space:]]*010b' <<<"$dump" || fail "not a 32-bit (PE32) program"
grep -q '^Subsystem[[:space:]]*00000002' <<<"$dump" || fail "not a GUI-subsystem program"

allowed='^(KERNEL32|USER32|GDI32|SHELL32|WINMM|msvcrt)\.dll$'
dlls=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$dump")
[ -n "$dlls" ] || fail "no import table found"
while read -r dll; do
  grep -qiE "$allowed" <<<"$dll" || fail "imports $dll, which does not ship with Windows"
done <<<"$dlls"

for late in SetLayeredWindowAttributes GetWindowLongA SetWindowLongA CreateRoundRectRgn SetWindowRgn; do
  ! grep -qE "[[:space:]]$late\$" <<<"$dump" || fail "$late is imported; it must be bound at first call"
done
for needed in Shell_NotifyIconA mciSendStringA GetDriveTypeA TrackPopupMenu GetAsyncKeyState; do
  grep -qE "[[:space:]]$needed\$" <<<"$dump" || fail "$needed is not imported"
done
echo "check_release: $(stat -c %s "$exe") bytes; imports: $(tr '\n' ' ' <<<"$dlls")"
