#!/bin/sh
# check_deb.sh BUILD_DIR PREFIX VERSION APP_ID
# Makes the Debian package with CPack and reads it back: its fields, its
# dependencies (runtime libraries from dpkg-shlibdeps, no -dev package) and its
# files.
set -u
build=$1 prefix=$2 version=$3 id=$4

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

if ! (cd "$build" && cpack -G DEB -B "$scratch/out") >"$scratch/cpack.log" 2>&1; then
    cat "$scratch/cpack.log"
    echo "FAIL: cpack"
    exit 1
fi
set -- "$scratch"/out/*.deb
if [ $# -ne 1 ] || [ ! -f "$1" ]; then
    ls -l "$scratch/out"
    echo "FAIL: expected one .deb"
    exit 1
fi
deb=$1
echo "$(basename "$deb"): $(wc -c <"$deb") bytes"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = orvex ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version), not $version"
[ "$(field Section)" = electronics ] || fail "Section: $(field Section)"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture: $(field Architecture)"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
dpkg-deb -I "$deb" >"$scratch/info.txt" || fail "dpkg-deb -I"

depends=$(field Depends)
echo "Depends: $depends"
for library in libqt6core6 libqt6gui6 libqt6widgets6 libqt6serialport6 libxlsxwriter libmosquitto1; do
    case ", $depends" in
        *", $library"*) ;;
        *) fail "Depends does not name $library" ;;
    esac
done
for name in $(echo "$depends" | tr ',|' '\n\n' | sed 's/(.*//; s/ //g'); do
    case $name in
        *-dev) fail "Depends names a development package: $name" ;;
    esac
done

dpkg-deb -c "$deb" | awk '{ print $6 }' | sed 's|^\./|/|' >"$scratch/files.txt"
dpkg-deb -c "$deb" | awk '$2 != "root/root" { print }' >"$scratch/owners.txt"
[ -s "$scratch/owners.txt" ] && { cat "$scratch/owners.txt"; fail "files not owned by root"; }
share=$prefix/share
for path in "$prefix/bin/orvex" "$prefix/bin/orvex-record" \
    "$share/applications/$id.desktop" "$share/metainfo/$id.metainfo.xml" \
    "$share/icons/hicolor/scalable/apps/$id.svg" \
    "$share/icons/hicolor/32x32/apps/$id.png" "$share/icons/hicolor/256x256/apps/$id.png" \
    "$share/man/man1/orvex.1.gz" "$share/man/man1/orvex-record.1.gz" \
    "$share/doc/orvex/orvex-manual.html"; do
    grep -qx "$path" "$scratch/files.txt" || fail "the package lacks $path"
done
grep -q '/systemd/user/orvex-record@\.service$' "$scratch/files.txt" ||
    fail "the package lacks the systemd user unit template"
# Only what a user runs: no test, benchmark or build tool.
if grep -E '/(tst_|bench_)|/(render_pictures|fake_meter|make_manual)$' "$scratch/files.txt"; then
    fail "the package holds build or test programs"
fi
# Nothing is enabled or run at install: no maintainer scripts.
for script in preinst postinst prerm postrm; do
    if dpkg-deb -I "$deb" "$script" >/dev/null 2>&1; then fail "the package has a $script"; fi
done

[ "$failures" -eq 0 ] || exit 1
echo "package checks passed"
