#!/usr/bin/env bash
# Installs, with apt-get, everything Brenlow needs to build and to run its tests on Debian 12.
# Safe to run again: packages already present are not touched, and apt is not called at all then.
set -euo pipefail

packages=(
  build-essential cmake pkg-config ninja-build ccache dpkg-dev desktop-file-utils
  qt6-base-dev qt6-base-dev-tools libqt6svg6 libgl-dev
  libavcodec-dev libavformat-dev libavfilter-dev libavutil-dev libswscale-dev libswresample-dev
  libsdl2-dev
  libsodium-dev openssl
  googletest libgtest-dev libgmock-dev
  ffmpeg time
  gstreamer1.0-tools gstreamer1.0-plugins-base-apps gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  gstreamer1.0-plugins-bad gstreamer1.0-plugins-ugly gstreamer1.0-libav
  xauth xvfb fonts-dejavu-core
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi
echo "Installing: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
