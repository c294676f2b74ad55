#!/usr/bin/env bash
# Installs the Debian packages that Tabryn's build and tests need, only those missing.
set -euo pipefail
packages=(
  cmake ninja-build g++ ccache pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libfmt-dev libicu-dev nlohmann-json3-dev
  libssl-dev libzip-dev zipcmp zipmerge ziptool zlib1g-dev libdeflate-dev libre2-dev libspdlog-dev
  libsdl2-dev libimgui-dev libpng-dev libjpeg62-turbo-dev xvfb xauth libgl1-mesa-dri
  libfreetype-dev libharfbuzz-dev libfribidi-dev libfontconfig-dev libx11-dev
  cups-client
  wamerican
  fonts-crosextra-carlito fonts-liberation2 fonts-noto-core fonts-noto-cjk fonts-dejavu-core fonts-dejavu-extra
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
