#!/bin/sh
# Installs the Debian packages that building, playing, testing and
# packaging need.
# As root it runs apt-get; as another user it prints the line to run.
set -e
PACKAGES="build-essential cmake pkg-config liballegro4-dev libgtest-dev
libminiupnpc-dev libnatpmp-dev miniupnpd-nftables nftables vde2 iproute2
libbenchmark-dev python3 xvfb xdotool x11-apps imagemagick clang clang-format
libclang-rt-14-dev cppcheck libxtst-dev libxxf86vm-dev zlib1g-dev libenet-dev libenet-doc
dpkg-dev file desktop-file-utils appstream lintian man-db libhiredis-dev redis-server
libminiupnpc-dev libnatpmp-dev miniupnpd-nftables nftables vde2 iproute2"

missing=""
for p in $PACKAGES; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" ||
        missing="$missing $p"
done
[ -z "$missing" ] && exit 0

if [ "$(id -u)" = 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq $missing
else
    echo "Some packages are missing. Run this once, then try again:" >&2
    echo "  sudo apt-get install -y$missing" >&2
    exit 1
fi
