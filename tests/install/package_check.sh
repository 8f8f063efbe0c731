#!/usr/bin/env bash
# The Debian packages a build made (BUILD/packages/*.deb, scripts/package.sh
# or cpack) as a user and a distribution would see them:
#
#   package_check.sh BUILD amd64               also installs them on a fresh
#                                              Debian 12 (a chroot made here),
#                                              uses them and removes them
#   package_check.sh BUILD arm64 APT_STATE     also unpacks them with what apt
#                                              (the arm64 state of
#                                              aarch64-sysroot.sh) would install
#                                              with them, and has the arm64
#                                              loader resolve every library
#
# Always: lintian finds no error; each package holds exactly its files (the
# LV2 bundle as the build made it, kits as the source has them); every ELF
# file is for the architecture and stripped; zelldev depends on the plug-in
# it loads. The chroot needs root and the network to the Debian mirror; where
# either is missing that part says SKIP.
set -euo pipefail
build=$(cd "$1" && pwd) arch=$2
apt_state=${3:+$(cd "$3" && pwd)}  # apt takes its folders as absolute paths
source=$(cd "$(dirname "$0")/../.." && pwd)
multiarch=$(dpkg-architecture -a"$arch" -qDEB_HOST_MULTIARCH 2>/dev/null)
case $arch in
  amd64) machine="X86-64" packages=(korravellin-lv2 korravellin-zell zelldev) ;;
  arm64) machine="AArch64" packages=(korravellin-lv2 korravellin-zell) ;;
  *) echo "usage: $0 BUILD amd64|arm64 [APT_STATE]" >&2; exit 2 ;;
esac
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
work=$(mktemp -d)
cleanup() { rm -rf "$work"; }
trap cleanup EXIT

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")-1
debs=()
for package in "${packages[@]}"; do
  deb=$build/packages/${package}_${version}_$arch.deb
  [ -f "$deb" ] || { fail "no package $deb"; continue; }
  debs+=("$deb")
done
[ "$failures" -eq 0 ] || exit 1
echo "=== ${#debs[@]} packages: $(cd "$build/packages" && ls ./*_"$arch".deb | tr '\n' ' ')"

# ------------------------------------------------------------- lintian ----
# Warnings are shown; a first upload that closes no bug report is no news.
status=0
lintian --fail-on error --suppress-tags initial-upload-closes-no-bugs "${debs[@]}" >"$work/lintian" 2>&1 ||
  status=$?
grep -v '^running with root privileges' "$work/lintian" || true
[ "$status" -eq 0 ] || fail "lintian reports errors"

# ------------------------------------------------------------ contents ----
expected() {
  local package=$1
  printf '%s\n' "/usr/share/doc/$package/copyright" "/usr/share/doc/$package/changelog.Debian.gz"
  case $package in
    korravellin-zell) echo "/usr/lib/$multiarch/zell/korravellin.so" ;;
    korravellin-lv2)
      (cd "$build/korravellin.lv2" && find . -type f) | sed "s|^\.|/usr/lib/$multiarch/lv2/korravellin.lv2|" ;;
    zelldev)
      printf '%s\n' /usr/bin/zelldev /usr/share/man/man1/zelldev.1.gz \
        /usr/share/korravellin/samples/ride.wav /usr/share/korravellin/samples/crash.wav \
        /usr/share/doc/korravellin/README.md /usr/share/doc/korravellin/LICENSE
      [ ! -d "$source/kits" ] || (cd "$source/kits" && find . -type f) | sed "s|^\.|/usr/share/korravellin/kits|"
      ;;
  esac
}
for deb in "${debs[@]}"; do
  package=$(dpkg-deb -f "$deb" Package)
  [ "$(dpkg-deb -f "$deb" Architecture)" = "$arch" ] || fail "$package is not for $arch"
  dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sed 's|^\./|/|' | sort >"$work/$package.files"
  expected "$package" | sort >"$work/$package.expected"
  diff -u "$work/$package.expected" "$work/$package.files" ||
    fail "$package does not hold what it should (- missing, + unexpected)"
  [ -n "$(dpkg-deb -f "$deb" Depends)" ] || fail "$package depends on nothing"
  mkdir -p "$work/unpacked/$package"
  dpkg-deb -x "$deb" "$work/unpacked/$package"
  while IFS= read -r -d '' file; do
    [ "$(head -c 4 "$file" | od -An -tx1 | tr -d ' ')" = 7f454c46 ] || continue
    readelf -h "$file" | grep -q "Machine: *.*$machine" || fail "${file#"$work/unpacked/"} is not $machine"
    if readelf -SW "$file" | grep -qE '\.symtab|\.debug_'; then fail "not stripped: ${file#"$work/unpacked/"}"; fi
  done < <(find "$work/unpacked/$package" -type f -print0)
  echo "$package: $(wc -l <"$work/$package.files") files; Depends: $(dpkg-deb -f "$deb" Depends)"
done
dpkg-deb -f "$build/packages/korravellin-lv2_${version}_$arch.deb" Recommends | grep -qF fonts-dejavu-core ||
  fail "the instrument does not recommend the font its window letters in"
if [ "$arch" = amd64 ]; then
  dpkg-deb -f "$build/packages/zelldev_${version}_$arch.deb" Depends | grep -qF "korravellin-zell (= $version)" ||
    fail "zelldev does not depend on the plug-in it loads"
fi
[ "$failures" -eq 0 ] || exit 1

# ------------------------------------------------------------- install ----
uri=urn:korravellin:lv2:drum-kit
if [ "$arch" = arm64 ]; then
  # What apt on a clean arm64 Debian 12 would install with the packages,
  # unpacked together; the arm64 loader then resolves every library of
  # every ELF file from that tree alone.
  root=$work/arm64-root
  mkdir -p "$root" "$work/cache/archives/partial"
  : >"$work/status"
  apt=(apt-get -q -o "Dir::State=$apt_state" -o "Dir::State::Lists=$apt_state/lists"
    -o "Dir::State::status=$work/status" -o "Dir::Cache=$work/cache"
    -o APT::Architecture=arm64 -o APT::Architectures::=arm64)
  "${apt[@]}" install --download-only --no-install-recommends -y "${debs[@]}" >"$work/apt.log" 2>&1 ||
    { cat "$work/apt.log"; fail "apt cannot install the packages on arm64 Debian 12"; exit 1; }
  for deb in "$work"/cache/archives/*.deb "${debs[@]}"; do dpkg-deb -x "$deb" "$root"; done
  echo "apt on arm64 would install them with: $(cd "$work/cache/archives" && ls ./*.deb | sed 's|^\./||; s|_.*||' | tr '\n' ' ')"
  loader=$(find "$root/lib/$multiarch" "$root/usr/lib/$multiarch" -name 'ld-linux-aarch64.so.1' | head -1)
  while IFS= read -r -d '' file; do
    [ "$(head -c 4 "$file" | od -An -tx1 | tr -d ' ')" = 7f454c46 ] || continue
    if ! qemu-aarch64 -L "$root" "$loader" --list "$file" >"$work/ldd" 2>&1 || grep -q 'not found' "$work/ldd"; then
      cat "$work/ldd"
      fail "${file#"$work/unpacked/"}: not every library it needs comes with its dependencies"
    fi
  done < <(find "$work/unpacked" -type f -print0)
  echo "every library the arm64 files need comes with their dependencies"
elif [ "$(id -u)" -ne 0 ]; then
  echo "SKIP: installing into a fresh Debian 12 needs root (debootstrap, chroot)"
elif ! debootstrap --variant=minbase bookworm "$work/debian12" http://deb.debian.org/debian \
    >"$work/debootstrap.log" 2>&1; then
  tail -n 5 "$work/debootstrap.log"
  echo "SKIP: debootstrap could not make a Debian 12 root (no network to the Debian mirror?)"
else
  cp /etc/resolv.conf "$work/debian12/etc/resolv.conf"
  cp "${debs[@]}" "$work/debian12/tmp/"
  # In a mount namespace of its own, so /proc (zelldev finds its plug-in
  # through /proc/self/exe) goes away with it.
  if ! unshare --mount --propagation private -- sh -c '
      mount -t proc proc "$1/proc" && chroot "$1" /bin/sh -s' sh "$work/debian12" \
      >"$work/chroot.log" 2>&1 <<SCRIPT
set -eux
export DEBIAN_FRONTEND=noninteractive LC_ALL=C.UTF-8
apt-get -q update
apt-get -q install -y --no-install-recommends $(cd "$work/debian12" && ls tmp/*.deb | sed 's|^|./|' | tr '\n' ' ')
# Found where LV2 hosts look by default (lv2ls; lv2-dev holds LV2's core
# bundles, which name the plug-in's class), as an instrument.
apt-get -q install -y --no-install-recommends lilv-utils lv2-dev
lv2ls | grep -qx $uri
lv2info $uri | grep -E '^\s*Class:\s+Instrument Plugin$'
ldd /usr/lib/$multiarch/lv2/korravellin.lv2/korravellin_lv2.so | grep -v 'not found'
! ldd /usr/lib/$multiarch/lv2/korravellin.lv2/korravellin_lv2.so | grep 'not found'
# zelldev finds the packaged plug-in and samples by itself.
zelldev render -o /tmp/demo.wav
zelldev info | grep -q CRASH
zelldev validate --seed 20261217 --time 0.5 --check descriptor --check tables --check finite
man -w zelldev || test -f /usr/share/man/man1/zelldev.1.gz
apt-get -q remove --purge -y ${packages[*]} lilv-utils lv2-dev
apt-get -q autoremove --purge -y
! dpkg -l ${packages[*]} 2>/dev/null | grep '^ii'
! find / -xdev \( -name '*korravellin*' -o -name 'zelldev*' \) -not -path '/tmp/*' | grep .
echo REMOVED CLEANLY
SCRIPT
  then
    tail -n 40 "$work/chroot.log"
    fail "installing, using or removing the packages on a fresh Debian 12 failed"
  else
    echo "installed on a fresh Debian 12 with apt-get install ./FILE.deb, used (lv2ls, lv2info, zelldev) and removed cleanly"
  fi
fi
[ "$failures" -eq 0 ]
