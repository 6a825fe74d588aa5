#!/usr/bin/env bash
# Installs the Debian packages the project builds, tests and demonstrates with, when any is missing.
set -euo pipefail

pacchetti=(
  build-essential cmake pkg-config clang libclang-rt-14-dev python3 time locales
  nlohmann-json3-dev libplist-dev libicu-dev libcairo2-dev libturbojpeg0-dev libjpeg62-turbo-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libxcb1-dev libxcb-ewmh-dev libxcb-icccm4-dev libxcb-xtest0-dev libxcb-composite0-dev libxcb-res0-dev
  libxcb-xinput-dev libxcb-shm0-dev libxcb-damage0-dev libxkbcommon-x11-dev
  xvfb xauth openbox icewm xfwm4 fluxbox xterm x11-apps x11-utils x11-xkb-utils xfonts-base fontconfig wmctrl maim zenity xdotool
  mousepad featherpad dbus-x11 x11-xserver-utils gtk-3-examples
  sway foot wev grim wtype xwayland libwayland-dev libwayland-bin wayland-protocols plasma-wayland-protocols
)

mancanti=()
for p in "${pacchetti[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || mancanti+=("$p")
done
# The MCP front end's tests run on Node. A Node that came from elsewhere, with its own npm, is
# used as it is; Debian's packages come only where there is none.
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  for p in nodejs npm; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || mancanti+=("$p")
  done
fi

if [ ${#mancanti[@]} -gt 0 ]; then
  if [ "$(id -u)" -eq 0 ]; then su=(); else su=(sudo); fi
  echo "Installo: ${mancanti[*]}"
  export DEBIAN_FRONTEND=noninteractive
  "${su[@]}" apt-get update -qq
  "${su[@]}" apt-get install -y -qq --no-install-recommends "${mancanti[@]}" >/dev/null
  # The install can leave the caches of fonts unpacked after fontconfig's own trigger unwritten;
  # every X client would then scan those fonts again on its first start.
  "${su[@]}" fc-cache -s
fi

# The SDK client and what it needs, exactly as tests/mcp's lock pins them. The installed tree
# carries the digest of the lock and the manifest it was installed from, so an unchanged lock
# costs no registry at all; the tests themselves never need it.
prove_mcp="$(cd "$(dirname "$0")/.." && pwd)/tests/mcp"
impronta=$(cat "$prove_mcp/package.json" "$prove_mcp/package-lock.json" | sha256sum | cut -d' ' -f1)
if [ "$(cat "$prove_mcp/node_modules/.impronta-lock" 2>/dev/null)" != "$impronta" ]; then
  echo "Installo i pacchetti npm delle prove MCP"
  (cd "$prove_mcp" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error >/dev/null)
  echo "$impronta" >"$prove_mcp/node_modules/.impronta-lock"
fi
