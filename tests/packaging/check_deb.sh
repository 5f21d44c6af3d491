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
# The udev rule that opens HID serial cables: numbered below 73, or uaccess is
# applied too late to count; ids in lower-case hex, as udev compares them.
rule=$(grep -E '/udev/rules\.d/[0-9]+-orvex[^/]*\.rules$' "$scratch/files.txt")
case $rule in
    "$prefix"/lib/udev/rules.d/*) ;;
    *) fail "the package's udev rule is '$rule', not under $prefix/lib/udev/rules.d" ;;
esac
number=$(basename "$rule" | sed 's/-.*//')
[ -n "$number" ] && [ "$number" -lt 73 ] || fail "udev rule $rule is numbered 73 or above"
mkdir "$scratch/tree"
dpkg-deb -x "$deb" "$scratch/tree"
rules=$scratch/tree$rule
for id in 1a86:e008 04fa:2490 10c4:ea80; do
    grep -E "^SUBSYSTEM==\"hidraw\".*ATTRS\{idVendor\}==\"${id%:*}\", ATTRS\{idProduct\}==\"${id#*:}\".*TAG\+=\"uaccess\".*GROUP=\"plugdev\", MODE=\"0660\"" \
        "$rules" >/dev/null || fail "the udev rule does not open $id's hidraw node to the seat and plugdev"
done
for id in 1a86:e008 04fa:2490; do
    grep -E "SUBSYSTEM==\"usb\".*ATTR\{idVendor\}==\"${id%:*}\", ATTR\{idProduct\}==\"${id#*:}\".*ATTR\{power/control\}=\"auto\".*ATTR\{power/autosuspend_delay_ms\}=\"0\"" \
        "$rules" >/dev/null || fail "the udev rule does not let $id suspend at once"
done
if grep -Eo 'id(Vendor|Product)\}=="[^"]*"' "$rules" | grep -q '[A-F]'; then
    fail "the udev rule has upper-case hex"
fi

# Only what udev needs is run at install and removal: a postinst that applies the
# rule and a postrm that forgets it, neither failing where udev does not run.
for script in preinst prerm; do
    if dpkg-deb -I "$deb" "$script" >/dev/null 2>&1; then fail "the package has a $script"; fi
done
mkdir "$scratch/control" "$scratch/bin"
dpkg-deb -e "$deb" "$scratch/control"
printf '#!/bin/sh\necho "$@" >>"%s/udevadm.log"\nexit 1\n' "$scratch" >"$scratch/bin/udevadm"
chmod +x "$scratch/bin/udevadm"
for script in postinst postrm; do
    file=$scratch/control/$script
    if [ ! -f "$file" ]; then
        fail "the package has no $script"
        continue
    fi
    [ -x "$file" ] || fail "the $script is not executable"
    grep -q 'udevadm control --reload-rules' "$file" || fail "the $script does not reload udev's rules"
    argument=configure
    [ "$script" = postrm ] && argument=remove
    # No udevadm at all, then one that fails at everything: the script still succeeds.
    PATH=/nonexistent /bin/sh "$file" "$argument" || fail "the $script fails without udevadm"
    PATH=$scratch/bin:$PATH /bin/sh "$file" "$argument" || fail "the $script fails when udevadm fails"
done
grep -q 'udevadm trigger.*--subsystem-match=hidraw' "$scratch/control/postinst" ||
    fail "the postinst does not apply the rule to the hidraw nodes there are"

[ "$failures" -eq 0 ] || exit 1
echo "package checks passed"
