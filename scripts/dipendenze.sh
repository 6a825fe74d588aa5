#!/usr/bin/env bash
# Installs the Debian packages the project builds, tests and demonstrates with, when any is missing.
set -euo pipefail

pacchetti=(
  build-essential cmake pkg-config clang libclang-rt-14-dev python3 time locales
  nlohmann-json3-dev libplist-dev libicu-dev libcairo2-dev libturbojpeg0-dev libjpeg62-turbo-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libxcb1-dev libxcb-ewmh-dev libxcb-icccm4-dev libxcb-xtest0-dev libxcb-composite0-dev libxcb-res0-dev
  libxcb-xinput-dev libxcb-shm0-dev libxcb-damage0-dev libxcb-xfixes0-dev libxkbcommon-x11-dev
  xvfb xauth openbox xterm x11-apps x11-utils x11-xkb-utils xfonts-base fontconfig wmctrl maim zenity xdotool
  mousepad featherpad dbus-x11 x11-xserver-utils
)

mancanti=()
for p in "${pacchetti[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || mancanti+=("$p")
done
[ ${#mancanti[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then su=(); else su=(sudo); fi
echo "Installo: ${mancanti[*]}"
export DEBIAN_FRONTEND=noninteractive
"${su[@]}" apt-get update -qq
"${su[@]}" apt-get install -y -qq --no-install-recommends "${mancanti[@]}" >/dev/null
# The install can leave the caches of fonts unpacked after fontconfig's own trigger unwritten;
# every X client would then scan those fonts again on its first start.
"${su[@]}" fc-cache -s
