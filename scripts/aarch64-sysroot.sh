#!/usr/bin/env bash
# Fetches the arm64 builds of the libraries the project links with (the
# development packages `install-deps.sh --libraries` lists, and what they
# need) with a private apt state, and unpacks them into a folder the cross
# build links against:
#
#   scripts/aarch64-sysroot.sh FOLDER
#
#   FOLDER/sysroot    the libraries and headers (usr/lib/aarch64-linux-gnu, ...)
#   FOLDER/runtime    the arm64 C library and C++ runtime packages, for their
#                     dependency information only: the cross compiler brings
#                     its own copies, which it links with and qemu loads
#   FOLDER/arm64-apt  the apt state, which also answers what installing a
#                     package on arm64 Debian 12 would take (apt-get -s)
#
# Both folders hold DEBIAN/shlibs and DEBIAN/symbols, those of all the
# packages unpacked there, so that dpkg-shlibdeps derives a package's
# Depends from the arm64 libraries it links with. The packages are unpacked,
# never installed: installing them beside the native ones would replace
# those that are not Multi-Arch "same" (libsmf-dev) and tie the system's C
# library to the arm64 one's exact version. Nothing is done when the folder
# already holds this list of packages.
set -euo pipefail
cd "$(dirname "$0")/.."
mkdir -p "$1"
folder=$(cd "$1" && pwd)  # apt takes its folders as absolute paths
sysroot=$folder/sysroot
runtime=$folder/runtime
state=$folder/arm64-apt

read -r -a packages <<<"$(scripts/install-deps.sh --libraries)"
# The cross compiler's own: its C library and C++ runtime.
from_cross_compiler=" libc6 libc6-dev libc-dev-bin linux-libc-dev libcrypt-dev libgcc-s1 libstdc++6 gcc-12-base "

if [ "$(cat "$sysroot/.packages" 2>/dev/null)" = "${packages[*]}" ]; then exit 0; fi
echo "=== arm64 libraries into $sysroot"
rm -rf "$sysroot" "$runtime" "$state"  # no package of an older list or version left to unpack
mkdir -p "$state/lists/partial" "$state/cache/archives/partial" "$sysroot/DEBIAN" "$runtime/DEBIAN"
: >"$state/status"
apt=(apt-get -q -o "Dir::State=$state" -o "Dir::State::Lists=$state/lists"
  -o "Dir::State::status=$state/status" -o "Dir::Cache=$state/cache"
  -o APT::Architecture=arm64 -o APT::Architectures::=arm64)
"${apt[@]}" update >/dev/null
"${apt[@]}" install --download-only --no-install-recommends -y "${packages[@]}" >/dev/null
for deb in "$state"/cache/archives/*.deb; do
  name=$(dpkg-deb -f "$deb" Package)
  if [[ $from_cross_compiler == *" $name "* ]]; then target=$runtime; else target=$sysroot; fi
  dpkg-deb -x "$deb" "$target"
  for info in shlibs symbols; do
    dpkg-deb --ctrl-tarfile "$deb" | tar -xO --wildcards "./$info" 2>/dev/null >>"$target/DEBIAN/$info" || true
  done
done
# A few development links are absolute (libz.so -> /lib/...): point them
# into the folder, or the linker would find the build machine's library.
find "$sysroot/usr/lib" "$sysroot/lib" -type l -lname '/*' -print0 |
  while IFS= read -r -d '' link; do ln -sfn "$sysroot$(readlink "$link")" "$link"; done
echo "${packages[*]}" >"$sysroot/.packages"
