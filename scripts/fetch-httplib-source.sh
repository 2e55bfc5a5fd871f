#!/usr/bin/env bash
# The MinGW builds serve the station's board with cpp-httplib too, but Debian's libcpp-httplib-dev
# is a split build whose implementation is a Linux shared library. Its Debian source package (the
# same version, with Debian's patches) holds the whole single-header library: this takes that
# header into build/third_party/cpp-httplib/, through a source list of its own, leaving the
# system's apt configuration as it is.
set -euo pipefail
cd "$(dirname "$0")/.."
target="$PWD/build/third_party/cpp-httplib"
version=$(dpkg-query -W -f='${Version}' libcpp-httplib-dev)
if [ -f "$target/httplib.h" ] && [ "$(cat "$target/VERSION" 2>/dev/null)" = "$version" ]; then
  exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/lists/partial"
# The system's own Debian mirror, for sources.
uris=$(sed -n 's/^URIs: *//p' /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -1)
uris=${uris:-http://deb.debian.org/debian}
cat >"$work/src.sources" <<SOURCES
Types: deb-src
URIs: $uris
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
apt_options=(-o "Dir::Etc::SourceList=$work/src.sources" -o Dir::Etc::SourceParts=/dev/null
             -o "Dir::State::Lists=$work/lists" -o "APT::Sandbox::User=$(id -un)" -qq)
apt-get "${apt_options[@]}" update >/dev/null
(cd "$work" && apt-get "${apt_options[@]}" source --download-only "cpp-httplib=$version" >/dev/null)
# apt checked the files against the signed index; dpkg-source has no key to check the .dsc with.
if ! dpkg-source -x "$work"/cpp-httplib_*.dsc "$work/src" >"$work/log" 2>&1; then cat "$work/log" >&2; exit 1; fi
# Only the whole header declares its inline implementation; a split header would not link.
grep -q 'inline void Server::stop()' "$work/src/httplib.h" || { echo "cpp-httplib $version: no single header" >&2; exit 1; }
mkdir -p "$target"
cp "$work/src/httplib.h" "$work/src/LICENSE" "$target/"
echo "$version" >"$target/VERSION"
echo "cpp-httplib $version (Debian source) in $target" >&2
