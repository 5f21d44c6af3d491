#!/bin/sh
# check_install.sh BUILD_DIR PREFIX VERSION RELEASE_DATE APP_ID "ICON_SIZES"
# Installs the build into a scratch DESTDIR and checks what a desktop, AppStream
# and man find there, and that both installed programs answer --version.
set -u
build=$1 prefix=$2 version=$3 release_date=$4 id=$5 sizes=$6

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

if ! DESTDIR="$scratch/root" cmake --install "$build" >"$scratch/install.log" 2>&1; then
    cat "$scratch/install.log"
    echo "FAIL: cmake --install"
    exit 1
fi
root=$scratch/root$prefix
share=$root/share

# The desktop entry: valid, and naming a program and an icon that are installed.
desktop=$share/applications/$id.desktop
if [ ! -f "$desktop" ]; then
    fail "no desktop entry $desktop"
else
    out=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate exit status"
    [ -z "$out" ] || fail "desktop-file-validate: $out"
    exec_name=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
    [ -x "$root/bin/$exec_name" ] || fail "desktop entry runs '$exec_name', not installed in bin"
    grep -qx "Icon=$id" "$desktop" || fail "desktop entry's Icon is not $id"
fi

# The AppStream file: valid, and its newest release is this version.
metainfo=$share/metainfo/$id.metainfo.xml
if [ ! -f "$metainfo" ]; then
    fail "no metainfo $metainfo"
else
    appstreamcli validate --no-net "$metainfo" >"$scratch/appstream.log" 2>&1 ||
        { cat "$scratch/appstream.log"; fail "appstreamcli validate"; }
    if grep -E '^(E|W):' "$scratch/appstream.log"; then fail "appstreamcli warns"; fi
    newest=$(grep -o '<release [^>]*>' "$metainfo" | head -n 1)
    case $newest in
        *"version=\"$version\""*"date=\"$release_date\""*) ;;
        *) fail "newest release is '$newest', not $version of $release_date" ;;
    esac
fi

# Icons: the SVG and a PNG of the right size for each size of the theme.
[ -f "$share/icons/hicolor/scalable/apps/$id.svg" ] || fail "no scalable icon"
for size in $sizes; do
    png=$share/icons/hicolor/${size}x$size/apps/$id.png
    case $(file -b "$png" 2>&1) in
        "PNG image data, $size x $size,"*) ;;
        *) fail "$png: $(file -b "$png" 2>&1)" ;;
    esac
done

# Man pages: compressed with no name or time stamp, rendered by man without a
# warning, and documenting every option the program's --help lists.
for page in orvex orvex-record; do
    gz=$share/man/man1/$page.1.gz
    if [ ! -f "$gz" ]; then
        fail "no man page $gz"
        continue
    fi
    # Magic, deflate, no flags (no file name), a zero time stamp.
    header=$(od -An -tx1 -N8 "$gz" | tr -d ' \n')
    [ "$header" = 1f8b080000000000 ] || fail "$page.1.gz header $header: not made with gzip -n"
    LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$gz" \
        >"$scratch/$page.txt" 2>"$scratch/$page.err"
    if [ -s "$scratch/$page.err" ]; then
        cat "$scratch/$page.err"
        fail "man warns on $page(1)"
    fi
    for section in SYNOPSIS OPTIONS "EXIT STATUS" FILES ENVIRONMENT EXAMPLES; do
        grep -q "^$section" "$scratch/$page.txt" || fail "$page(1) has no $section"
    done
    grep -q dialout "$scratch/$page.txt" || fail "$page(1) does not say how to join dialout"
    # Each option --help lists heads an entry of the OPTIONS section.
    sed -n '/^OPTIONS$/,/^[A-Z]/p' "$scratch/$page.txt" | sed 's/^ *//' >"$scratch/$page.options"
    for option in $("$root/bin/$page" --help | sed -n 's/^ *\(-h, \)\{0,1\}\(--[a-z-]*\).*/\2/p'); do
        grep -qE -- "^(-h, )?$option( |\$)" "$scratch/$page.options" ||
            fail "$page(1) has no entry for $option under OPTIONS"
    done
done

# Both programs answer --version with their name and this version.
for program in orvex orvex-record; do
    out=$("$root/bin/$program" --version 2>&1)
    status=$?
    [ "$status" -eq 0 ] || fail "$program --version exit status $status"
    [ "$out" = "$program $version" ] || fail "$program --version said '$out'"
done

# The manual HELP opens, and the systemd template running the installed recorder.
manual=$share/doc/orvex/orvex-manual.html
if [ ! -f "$manual" ]; then
    fail "no user manual"
else
    # Read with no network: code in a real monospace font, generic font names
    # unquoted (a quoted one names no font), nothing fetched.
    grep -q "font-family: *'DejaVu Sans Mono', monospace" "$manual" || fail "manual: code not in a monospace font"
    if grep -Eo "font-family:[^;\"]*'(monospace|sans-serif|serif)'" "$manual"; then
        fail "manual quotes a generic font family"
    fi
    if grep -Eio '<script|<link|<img|@import|url\(' "$manual"; then fail "manual loads something"; fi
fi
unit=$(find "$root" -name 'orvex-record@.service' -path '*/systemd/user/*')
if [ -z "$unit" ]; then
    fail "no systemd user unit template"
else
    grep -q "exec $prefix/bin/orvex-record " "$unit" || fail "the unit does not run $prefix/bin/orvex-record"
fi

[ "$failures" -eq 0 ] || exit 1
echo "installed tree under $prefix: all checks passed"
