#!/usr/bin/env bash
# Installs what building, running and testing Vantorel needs on Debian 12.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO=sudo
# Another apt (a desktop's updates at its first boot, a software centre)
# may hold the package locks: wait for it rather than give up at once.
APT=($SUDO apt-get -o DPkg::Lock::Timeout="${VANTOREL_APT_WAIT:-1200}")
"${APT[@]}" update -qq
"${APT[@]}" install -y -qq --no-install-recommends \
  build-essential cmake ninja-build pkg-config \
  qt6-base-dev libgl-dev zlib1g-dev libsndfile1-dev libasound2-dev \
  libgtest-dev libgmock-dev libbenchmark-dev fd-find \
  libsodium-dev libisal-dev \
  clang libclang-rt-14-dev clang-format clang-tidy \
  bsdextrautils xxd file xdg-utils gdu libglib2.0-bin \
  zip unzip libarchive-tools p7zip-full python3 btrfs-progs git \
  exfatprogs exfat-fuse fuse3 \
  xvfb xdotool dbus-daemon openbox metacity mutter kwin-x11 xfwm4 \
  fonts-dejavu-core fonts-noto-core fonts-cantarell fonts-liberation \
  >/dev/null
