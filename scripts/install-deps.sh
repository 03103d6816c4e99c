#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing need.
# Quiet and quick when everything is there already.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libgtest-dev libgmock-dev
  nlohmann-json3-dev libsimdjson-dev libicu-dev
  libgtk-4-dev libwebkitgtk-6.0-dev
  clang-14 libclang-rt-14-dev
  xvfb xauth dbus xdotool openbox xdg-utils x11-xserver-utils
  at-spi2-core gir1.2-atspi-2.0 python3-gi
  icnsutils desktop-file-utils
  python3 curl
  libglib2.0-bin gir1.2-gdkpixbuf-2.0
  librsvg2-common
  haskell-status-notifier-item-utils haskell-gtk-sni-tray-utils
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  sudo="sudo"
fi
echo "Installing: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
