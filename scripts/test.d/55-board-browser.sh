# The station's board in Debian's chromium, headless, driven by playwright-core (npm, its own
# browser download unused): a station writing simulated devices, screenshots in
# build/board-shots. node_modules stays in the build folder.
set -euo pipefail
jobs=$(nproc)
cmake --build --preset native --target mtr508-flash mtr508-sim -j "$jobs"
runner=build/native/board-browser
mkdir -p "$runner"
cp tests/board-browser/package.json tests/board-browser/package-lock.json tests/board-browser/board-browser.mjs "$runner"/
(cd "$runner" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)
node "$runner/board-browser.mjs" "$PWD/build/native/tools/mtr508-flash" "$PWD/build/native/tools/mtr508-sim" \
  "$PWD/build/board-shots"
