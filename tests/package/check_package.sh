#!/usr/bin/env bash
# Builds the Debian package from this build tree (CPack, as scripts/package
# does from its Release tree) and checks it: its files, its control fields,
# the AppStream and desktop files, lintian, and the programs as unpacked.
# Exits 77 (skipped) where dpkg-deb is missing.
#
#   check_package.sh BUILD_DIR APPSTREAM_ID
set -euo pipefail
build=$1
id=$2
for tool in dpkg-deb dpkg-shlibdeps cpack lintian appstreamcli desktop-file-validate; do
  if ! command -v "$tool" >/dev/null; then
    echo "$tool is missing: the package is not checked (scripts/setup installs it)"
    exit 77
  fi
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "package check: $*" >&2
  exit 1
}

if ! cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  fail "cpack failed"
fi
debs=("$work"/out/nephelon_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "no single nephelon_*.deb in $(ls "$work/out")"
deb=${debs[0]}
arch=$(dpkg --print-architecture)
version=$(dpkg-deb -f "$deb" Version)
[ "$(basename "$deb")" = "nephelon_${version}_${arch}.deb" ] || fail "the package is named $(basename "$deb")"

# Every file, and nothing else.
cat >"$work/expected" <<LIST
./usr/bin/nephelon
./usr/bin/nephelon-station-sim
./usr/lib/systemd/user/nephelon.service
./usr/libexec/nephelon/nephelon-draw
./usr/libexec/nephelon/nephelon-net
./usr/share/applications/nephelon.desktop
./usr/share/bash-completion/completions/nephelon
./usr/share/doc/nephelon/LICENSE
./usr/share/doc/nephelon/README.md
./usr/share/doc/nephelon/changelog.Debian.gz
./usr/share/doc/nephelon/copyright
./usr/share/icons/hicolor/scalable/apps/nephelon.svg
./usr/share/lintian/overrides/nephelon
./usr/share/man/man1/nephelon-station-sim.1.gz
./usr/share/man/man1/nephelon.1.gz
./usr/share/metainfo/${id}.metainfo.xml
./usr/share/zsh/vendor-completions/_nephelon
LIST
dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | LC_ALL=C sort >"$work/files"
if ! diff -u "$work/expected" "$work/files" >"$work/files.diff"; then
  cat "$work/files.diff"
  fail "the package's files differ from the list above (- missing, + not expected)"
fi

# The control fields. Depends: what shlibdeps found in the linked libraries,
# and the libraries opened at run time, which it cannot see.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = nephelon ] || fail "Package is $(field Package)"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture is $(field Architecture)"
[ -n "$(field Maintainer)" ] && [ -n "$(field Description)" ] || fail "Maintainer or Description is empty"
depends=$(field Depends)
for package in libpq5 libcurl4 libmicrohttpd12 libmosquitto1 libc6 libstdc++6 libqt6core6 libqt6widgets6 \
  libqt6network6 libqcustomplot2.1-qt6 libgif7 libsodium23 libsqlite3-0; do
  [[ ", $depends," == *", $package"[\ ,]* ]] || fail "Depends lacks $package: $depends"
done
recommends=$(field Recommends)
for package in postgresql-client mosquitto-clients; do
  [[ ", $recommends," == *", $package"[\ ,]* ]] || fail "Recommends lacks $package: $recommends"
done

# The files a desktop and a software centre read.
dpkg-deb -x "$deb" "$work/root"
appstreamcli validate --no-net "$work/root/usr/share/metainfo/${id}.metainfo.xml" || fail "appstreamcli validate"
desktop-file-validate "$work/root/usr/share/applications/nephelon.desktop" || fail "desktop-file-validate"

# No error, and every warning kept has its reason in packaging/lintian-overrides.
if ! lintian --fail-on error,warning --tag-display-limit 0 "$deb" >"$work/lintian" 2>&1; then
  cat "$work/lintian"
  fail "lintian"
fi
cat "$work/lintian"

# The programs as unpacked: nephelon hands a network command to its helper
# in usr/libexec/nephelon (a usage error there is exit 2; not finding it, 1).
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
bin=$work/root/usr/bin
"$bin/nephelon" --version | grep -qx "nephelon [^ ]* ([^ ]*)" || fail "nephelon --version"
status=0
"$bin/nephelon" fetch 2>"$work/fetch.err" || status=$?
[ "$status" -eq 2 ] && grep -q "^usage: nephelon fetch" "$work/fetch.err" ||
  fail "nephelon fetch did not reach nephelon-net (exit $status): $(cat "$work/fetch.err")"
"$bin/nephelon-station-sim" --help >/dev/null || fail "nephelon-station-sim --help"
echo "package check: $(basename "$deb"), $(du -k "$deb" | cut -f1) KiB; Depends: $depends"
