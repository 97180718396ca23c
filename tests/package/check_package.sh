#!/usr/bin/env bash
# Checks the Linux edition's Debian package as Debian's tools see it: lintian
# with no error or warning (nor an info or pedantic hint), the manual page
# rendered by man with no warning, and the AppStream metadata valid on its
# own and beside the desktop entry and icons it names. Prints each tool's
# output.
set -uo pipefail
deb=${1:?usage: check_package.sh build/linux/dorvo_VERSION_amd64.deb}
failed=0
fail() { echo "check_package: $*" >&2; failed=1; }

[ -f "$deb" ] || { echo "check_package: no package at $deb" >&2; exit 1; }
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
dpkg-deb -x "$deb" "$tree" || exit 1

metainfo=("$tree"/usr/share/metainfo/*.metainfo.xml)
[ -e "${metainfo[0]}" ] || fail "the package has no AppStream metadata in /usr/share/metainfo"
# One application id names the metadata, the desktop entries and the id the
# program registers with the desktop portal.
id=$(basename "${metainfo[0]}" .metainfo.xml)
for file in usr/bin/dorvo usr/share/man/man1/dorvo.1.gz usr/share/doc/dorvo/copyright \
            usr/share/doc/dorvo/changelog.gz "usr/share/applications/$id.desktop" \
            "usr/share/dorvo/autostart/$id.desktop"; do
  [ -e "$tree/$file" ] || fail "the package has no /$file"
done
grep -q "<id>$id</id>" "${metainfo[0]}" || fail "the AppStream metadata's id is not $id"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "${metainfo[0]}" ||
  fail "the AppStream metadata does not launch $id.desktop"
grep -qaF "$id" "$tree/usr/bin/dorvo" || fail "the program does not register the id $id"

# Lintian with every hint shown; as root it says that it would rather not be.
hints=$(lintian --display-info --pedantic "$deb" 2>&1 | grep -v "root privileges")
echo "lintian $(lintian --print-version): ${hints:-no hints}"
[ -z "$hints" ] || fail "lintian has hints for $deb"

warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 \
  man --warnings -E UTF-8 -l -Tutf8 -Z "$tree/usr/share/man/man1/dorvo.1.gz" 2>&1 >/dev/null)
echo "man --warnings: ${warnings:-no warnings}"
[ -z "$warnings" ] || fail "the manual page renders with warnings"

appstreamcli validate --no-net --strict --pedantic "${metainfo[@]}" || fail "appstreamcli validate"
appstreamcli validate-tree --no-net --strict --pedantic "$tree" || fail "appstreamcli validate-tree"

[ "$failed" -eq 0 ] && echo "check_package: $deb: $(stat -c %s "$deb") bytes, clean"
exit "$failed"
