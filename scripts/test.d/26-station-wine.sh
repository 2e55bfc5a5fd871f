# The station of the x86_64 Windows build under wine64: several COM ports at once, each mapped onto
# the link of a native mtr508-sim (a pseudo-terminal), with the rig's LD_PRELOAD library giving
# the pty slaves their modem lines, as in 25-serial-wine.sh. Never COM1, never a real device.
set -euo pipefail
source scripts/wine-env.sh
cmake --build --preset native --target mtr508-sim >/dev/null
rig="$PWD/build/serial-rig"
# A folder with a blank in its name: every worker's command line must carry its paths whole.
links="$PWD/build/station wine"
com_a=COM31
com_b=COM32
mkdir -p "$rig" "$links"
cc -shared -fPIC -O2 -Wall -Wextra -Werror -o "$rig/libptymodemlines.so" tests/serial-pty/rig/PtyModemLines.c -ldl

cleanup() {
  wine reg delete 'HKLM\Software\Wine\Ports' /v "$com_a" /f >/dev/null 2>&1 || true
  wine reg delete 'HKLM\Software\Wine\Ports' /v "$com_b" /f >/dev/null 2>&1 || true
  wine_stop
}
trap cleanup EXIT
wine_prepare
wine reg add 'HKLM\Software\Wine\Ports' /v "$com_a" /t REG_SZ /d "$links/a" /f >/dev/null 2>&1
wine reg add 'HKLM\Software\Wine\Ports' /v "$com_b" /t REG_SZ /d "$links/b" /f >/dev/null 2>&1
# The port mapping is read when the server starts: start a fresh one.
wine_prepare
python3 tests/station-wine/station_wine.py "$PWD/build/windows-x64/tools/mtr508-flash.exe" \
  "$PWD/build/native/tools/mtr508-sim" "$links" "$com_a" "$com_b" "$rig/libptymodemlines.so"
