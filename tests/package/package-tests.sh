#!/usr/bin/env bash
# The packages cpack made: the Debian package (its files, its dependencies, the installed tools
# run from a scratch root, their man pages, the bash completion) and the Windows zip.
# Usage: package-tests.sh DEB ZIP
set -euo pipefail
deb=$(realpath "$1")
zip=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# --- The Debian package's files and fields.
dpkg-deb -c "$deb" | awk '{print $6}' | grep -v '/$' | sort >"$work/files"
expected="./usr/bin/mtr508-flash
./usr/bin/mtr508-sim
./usr/share/bash-completion/completions/mtr508-flash
./usr/share/man/man1/mtr508-flash.1.gz
./usr/share/man/man1/mtr508-sim.1.gz"
[ "$(cat "$work/files")" = "$expected" ] || fail "package files: $(echo $(cat "$work/files"))"
depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 libstdc++6 libudev1; do
  grep -q "\b$library\b" <<<"$depends" || fail "Depends lacks $library: $depends"
done

# --- Installed into a scratch root, the tools run from there.
root="$work/root"
dpkg -x "$deb" "$root"
version=$(dpkg-deb -f "$deb" Version)
out=$("$root/usr/bin/mtr508-flash" --version) || fail "installed mtr508-flash --version exits $?"
grep -qx "mtr508-flash $version" <<<"$out" || fail "installed mtr508-flash --version printed: $out (package $version)"
"$root/usr/bin/mtr508-sim" --help >/dev/null || fail "installed mtr508-sim --help exits $?"
for tool in mtr508-flash mtr508-sim; do
  page=$(zcat "$root/usr/share/man/man1/$tool.1.gz")
  grep -q "^\.TH ${tool^^} \"1\"" <<<"$page" || fail "$tool.1: no .TH header"
done
zcat "$root/usr/share/man/man1/mtr508-flash.1.gz" | grep -q 'identify' || fail "mtr508-flash.1 lacks the commands"
zcat "$root/usr/share/man/man1/mtr508-flash.1.gz" | grep -q "^\.TH .*\"mtr508-flash $version\"" || fail "mtr508-flash.1: not of $version"

# --- The bash completion: the words typed so far (the last one being completed) and the
# candidates offered, sorted.
completion="$root/usr/share/bash-completion/completions/mtr508-flash"
complete_words() {
  bash --norc --noprofile -c '
    source /usr/share/bash-completion/bash_completion
    source "$1"
    shift
    COMP_WORDS=("$@")
    COMP_CWORD=$(($# - 1))
    COMP_LINE="$*"
    COMP_POINT=${#COMP_LINE}
    _mtr508_flash mtr508-flash "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf "%s\n" "${COMPREPLY[@]}" | sort | paste -sd " "' _ "$completion" "$@"
}
expect_completion() {
  local expected=$1
  shift
  local got
  got=$(complete_words "$@")
  [ "$got" = "$expected" ] || fail "completion of '$*': got '$got', expected '$expected'"
}
mkdir "$work/hex" && touch "$work/hex/firmware.hex" "$work/hex/notes.txt"
expect_completion "--help --version -V -h check identify ports report reset write" mtr508-flash ""
expect_completion "--help --version" mtr508-flash --
expect_completion "write" mtr508-flash wr
expect_completion "--help --json -h" mtr508-flash report -
expect_completion "--help --long -h -l" mtr508-flash ports -
expect_completion "--baud --help --port" mtr508-flash reset --
expect_completion "--progress" mtr508-flash write -p x --pro
expect_completion "--baud --count --dry-run --expect-sha256 --fast --force --help --hex --log --port --progress --quiet --report --stall-timeout --verbose --wait -H -b -h -n -p -q -v -w" mtr508-flash write -p x -
expect_completion "always auto never" mtr508-flash write --progress ""
expect_completion "never" mtr508-flash write --progress=n
expect_completion "115200" mtr508-flash identify -b 1152
expect_completion "110 115200" mtr508-flash reset --baud 11
expect_completion "$work/hex/firmware.hex" mtr508-flash check --hex "$work/hex/f"
expect_completion "$work/hex/firmware.hex $work/hex/notes.txt" mtr508-flash write -H "$work/hex/"
# Ports, on a fake device tree: an adapter's by-id link and its node.
cat >"$work/adapter.umockdev" <<'DEVICES'
P: /devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/ttyUSB0/tty/ttyUSB0
N: ttyUSB0
E: SUBSYSTEM=tty
E: DEVNAME=/dev/ttyUSB0
S: serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0
DEVICES
got=$(umockdev-run -d "$work/adapter.umockdev" -- \
  bash -c "completion='$completion'; $(declare -f complete_words); complete_words mtr508-flash write -p ''")
[ "$got" = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0 /dev/ttyUSB0" ] ||
  fail "completion of the port on a fake tree: got '$got'"

# --- The Windows zip: the desktop program and the command line, both 32-bit.
cmake -E tar tf "$zip" | grep -v '/$' | sed 's|^[^/]*/||' | sort >"$work/zip-files"
[ "$(paste -sd ' ' "$work/zip-files")" = "MTR508Bootloader.exe mtr508-flash.exe" ] ||
  fail "zip files: $(paste -sd ' ' "$work/zip-files")"
mkdir "$work/zip" && (cd "$work/zip" && cmake -E tar xf "$zip")
file -b "$work"/zip/*/MTR508Bootloader.exe | grep -q '^PE32 executable (GUI) Intel 80386' || fail "MTR508Bootloader.exe is not a 32-bit GUI exe"
file -b "$work"/zip/*/mtr508-flash.exe | grep -q '^PE32 executable (console) Intel 80386' || fail "mtr508-flash.exe is not a 32-bit console exe"

if [ "$failures" -ne 0 ]; then
  echo "package tests: $failures failed" >&2
  exit 1
fi
echo "package tests: $(basename "$deb") ($(wc -l <"$work/files") files) and $(basename "$zip") passed"
