#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Duplora developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Helpers shared by the project's scripts: installing missing Debian packages and configuring the build.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# Packages the game needs to build and run.
BUILD_PACKAGES=(g++ cmake ninja-build qt6-base-dev libjpeg62-turbo-dev libxcb1-dev fonts-dejavu-core)
# Packages the tests need on top of those. reuse checks every file's license and reads .gitignore
# through git to pass over the build folders; python3-debian reads the Debian copyright file;
# man-db checks the manual page.
TEST_PACKAGES=(libgtest-dev libgmock-dev xvfb xdotool x11-utils desktop-file-utils
    reuse git python3-debian man-db)
# Packages the benchmarks need on top of the build packages: Google Benchmark, and djpeg, their
# reference.
BENCH_PACKAGES=(libbenchmark-dev libjpeg-turbo-progs)
# Packages that build and check the Debian package on top of the build packages.
PACKAGE_PACKAGES=(dpkg-dev desktop-file-utils appstream lintian)

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# Installs every named Debian package that is not installed yet.
ensure_packages() {
    local missing=()
    local pkg
    for pkg in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$pkg")
        fi
    done
    if [ "${#missing[@]}" -gt 0 ]; then
        echo "Installing: ${missing[*]}"
        as_root apt-get update -qq
        as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
    fi
}

# Configures and builds with one of the presets of CMakePresets.json, which names its build folder.
build_into() {
    local preset="$1"
    (cd "$ROOT" && cmake --preset "$preset" >/dev/null && cmake --build --preset "$preset" -j "$(nproc)")
}
