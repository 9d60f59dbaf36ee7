#!/usr/bin/env bash
# Packs the build into the Debian package, installs it on this machine, checks that the tracker runs
# from the PATH and that the people module is in the system OpenNI registry, removes it, and checks
# that nothing of it is left: no file, no link, no registry entry. Also checks that `cmake --install`
# lists every file it installs, the link on the PATH included, so that an uninstall by the manifest
# is complete.
#
# Changes the machine (it installs a package as root), so it runs only as root and only where the
# package is not installed already: CI runs as root on a fresh machine. Exit 77 marks a skip.
#   package-roundtrip.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
registry=/var/lib/ni/modules.xml
fail() { echo "FAIL: $*" >&2; exit 1; }

# The manifest: a staged install must list the link on the PATH.
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
DESTDIR="$stage" cmake --install "$build" --prefix /usr >/dev/null
# The manifest names the files without DESTDIR.
grep -qx "/usr/bin/corvane-tracker" "$build/install_manifest.txt" ||
  fail "install_manifest.txt does not list /usr/bin/corvane-tracker"
installed=$(cd "$stage" && find . \( -type f -o -type l \) | sed 's|^\.||' | sort)
listed=$(sort "$build/install_manifest.txt")
[ "$installed" = "$listed" ] || fail "installed files and install_manifest.txt differ: $(diff <(echo "$installed") <(echo "$listed") | tr '\n' ' ')"

if [ "$(id -u)" -ne 0 ]; then
  echo "skipped: installing the package needs root"
  exit 77
fi
if dpkg-query -W -f='${Status}' corvane-tracker 2>/dev/null | grep -q "install ok installed"; then
  echo "skipped: corvane-tracker is installed on this machine already; this test installs and removes it"
  exit 77
fi

(cd "$build" && cpack -G DEB >/dev/null) || fail "cpack could not make the package"
deb=$(ls "$build"/corvane-tracker_*_amd64.deb)
[ "$(echo "$deb" | wc -l)" -eq 1 ] || fail "expected one package, found: $deb"
dpkg-deb -f "$deb" Depends | grep -q libopenni0 || fail "the package does not declare libopenni0"

registry_before=$(cat "$registry" 2>/dev/null || true)
# Whatever happens below, the machine is left without the package.
trap 'dpkg --purge corvane-tracker >/dev/null 2>&1 || true; rm -rf "$stage"' EXIT
dpkg -i "$deb" >/dev/null || fail "dpkg -i $deb failed"

files=$(dpkg -L corvane-tracker | while read -r f; do [ -d "$f" ] || echo "$f"; done)
version=$(env -u OPEN_NI_INSTALL_PATH PATH=/usr/bin:/bin corvane-tracker --version) ||
  fail "corvane-tracker --version failed from the PATH"
echo "$version" | grep -q "0\.[0-9]" || fail "unexpected version line: $version"
grep -qF '/usr/lib/corvane-tracker/modules/libcorvane-people.so' "$registry" ||
  fail "the people module is not in $registry"
if grep -qF 'libcorvane-virtual-sensor.so' "$registry"; then
  fail "the virtual sensor was registered without being asked for"
fi
listing=$(env -u OPEN_NI_INSTALL_PATH niReg -l 2>&1)
echo "$listing" | grep -q "User: Corvane/CorvaneUserGenerator" ||
  fail "niReg -l does not list the user generator: $listing"

# A user who registered the virtual sensor too gets both entries removed with the package.
niReg -r /usr/lib/corvane-tracker/modules/libcorvane-virtual-sensor.so >/dev/null
dpkg --purge corvane-tracker >/dev/null || fail "dpkg --purge failed"

for f in $files; do
  if [ -e "$f" ] || [ -L "$f" ]; then fail "$f is left after the removal"; fi
done
[ ! -e /usr/lib/corvane-tracker ] || fail "/usr/lib/corvane-tracker is left after the removal"
if grep -qF corvane "$registry" 2>/dev/null; then fail "$registry still names a corvane module"; fi
[ "$(cat "$registry" 2>/dev/null || true)" = "$registry_before" ] ||
  fail "$registry differs from before the install"
echo "package installed, checked and removed: $(basename "$deb")"
