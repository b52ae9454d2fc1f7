#!/usr/bin/env bash
# Installs every Debian package the project needs to build, run, test,
# benchmark and fuzz. Packages already installed are skipped; apt-get runs
# through sudo when the caller is not root.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  libsdl2-dev libsdl2-mixer-dev
  libpng-dev zlib1g-dev
  libjpeg62-turbo-dev
  libfreetype-dev libfontconfig-dev fonts-ipafont-gothic
  libepoxy-dev libegl-dev libgl-dev libegl-mesa0 libgl1-mesa-dri
  googletest libgtest-dev xvfb xdotool x11-apps x11-utils libx11-dev imagemagick
  libbenchmark-dev libpixman-1-dev libspng-dev libstb-dev
  clang libclang-rt-14-dev
  libvorbis-dev pulseaudio pulseaudio-utils
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: everything is installed"
  exit 0
fi

run() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }
echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
run apt-get update -qq
run apt-get install -y -qq --no-install-recommends "${missing[@]}"
