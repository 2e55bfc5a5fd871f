# The Windows builds: i686 (the product, built and inspected, never run here: 32-bit code cannot
# run on these machines) and x86_64, whose suites run under wine64.
set -euo pipefail
jobs=$(nproc)
cmake --preset windows-i686 >/dev/null
cmake --build --preset windows-i686 -j "$jobs"
# The command line of the product build imports only Windows system DLLs, as the window does
# (checked in 50-window.sh): nothing to ship beside it.
flash=build/windows-i686/tools/mtr508-flash.exe
file "$flash" | grep -q 'PE32 executable (console) Intel 80386' || { file "$flash"; echo "not a PE32 console exe"; exit 1; }
imports=$(i686-w64-mingw32-objdump -p "$flash" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)
allowed='^(advapi32|bcrypt|iphlpapi|kernel32|msvcrt|setupapi|shell32|user32|winmm|ws2_32)\.dll$'
if grep -Evq "$allowed" <<<"$imports"; then echo "unexpected imports:"; grep -Ev "$allowed" <<<"$imports"; exit 1; fi
echo "$flash: PE32 console, imports: $(echo $imports)"
cmake --preset windows-x64 >/dev/null
cmake --build --preset windows-x64 -j "$jobs"
source scripts/wine-env.sh
wine_prepare
ctest --preset windows-x64 -j "$jobs" --timeout 300
wine_stop
