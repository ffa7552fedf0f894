#!/usr/bin/env bash
# Installs the Debian packages the build needs, when any is missing.
set -euo pipefail
pkgs=(g++ cmake ninja-build pkg-config libgtest-dev libgmock-dev libbenchmark-dev
      libsqlite3-dev libexpat1-dev libsodium-dev libpango1.0-dev libcairo2-dev
      libjpeg-dev libpugixml-dev qt6-base-dev libqt6test6 qt6-translations-l10n poppler-utils xvfb xauth
      fonts-liberation fonts-dejavu-core zlib1g-dev
      clang libclang-rt-dev)  # clang and its libFuzzer: the fuzz targets
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi
