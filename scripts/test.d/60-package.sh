# The packages: cpack's Debian package of the command-line tools (release build) and zip of the
# Windows programs (i686 product build), then tests/package/package-tests.sh on both.
set -euo pipefail
jobs=$(nproc)
cmake --preset release >/dev/null
# Everything of the release build, the benchmarks included, so that they are always built.
cmake --build --preset release -j "$jobs"
rm -f build/release/*.deb
(cd build/release && cpack -G DEB >/dev/null)
cmake --preset windows-i686 >/dev/null
cmake --build --preset windows-i686 -j "$jobs" --target MTR508Bootloader mtr508-flash
rm -f build/windows-i686/*.zip
(cd build/windows-i686 && cpack -G ZIP >/dev/null)
tests/package/package-tests.sh build/release/*.deb build/windows-i686/*.zip
