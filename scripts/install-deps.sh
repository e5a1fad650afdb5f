#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, and only those
# that are missing, so that a fresh machine works from a clean clone.
# Usage: scripts/install-deps.sh [extra-package ...]
set -euo pipefail

wanted=(g++ cmake ninja-build libgtest-dev "$@")
missing=()
for pkg in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$pkg")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing missing packages: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq "${missing[@]}"
