#!/usr/bin/env bash
# Runs scripts/check-layers on small generated source trees: one file with one
# include per case, and whether the check must pass or fail.
# Usage: check_layers_cases.sh CHECK_LAYERS WORK_DIR
set -euo pipefail
check=$1
work=$2

failures=0
# case NAME FILE INCLUDE EXPECT(pass|fail)
case_() {
    local name=$1 file=$2 include=$3 expect=$4
    local tree="$work/$name"
    rm -rf "$tree"
    mkdir -p "$tree/$(dirname "$file")"
    printf '#pragma once\n\n#include "%s"\n#include <QWidget>\n' "$include" >"$tree/$file"
    local got=pass output
    output=$("$check" "$tree" 2>&1) || got=fail
    if [ "$got" != "$expect" ]; then
        echo "FAIL $name: $file including $include should $expect, did $got"
        echo "$output" | sed 's/^/    /'
        failures=$((failures + 1))
    elif [ "$got" = fail ] && ! grep -q "$file" <<<"$output"; then
        echo "FAIL $name: the report does not name $file"
        echo "$output" | sed 's/^/    /'
        failures=$((failures + 1))
    else
        echo "ok   $name"
    fi
}

# Between top folders.
case_ link-includes-core       link/a.h         core/b.h                pass
case_ core-includes-link       core/a.h         link/b.h                fail
case_ workbook-includes-art    workbook/a.h     art/b.h                 fail
case_ ui-includes-app          ui/window/a.h    app/b.h                 fail
case_ app-includes-ui          app/main.cpp     ui/window/b.h           pass
case_ unknown-top-folder       extra/a.h        core/b.h                fail
# Between the areas of ui.
case_ face-includes-window     ui/face/a.cpp    ui/window/b.h           fail
case_ records-includes-window  ui/records/a.cpp ui/window/b.h           fail
case_ settings-includes-window ui/settings/a.h  ui/window/b.h           fail
case_ face-includes-records    ui/face/a.cpp    ui/records/b.h          fail
case_ records-includes-face    ui/records/a.cpp ui/face/b.h             fail
case_ common-includes-face     ui/common/a.cpp  ui/face/b.h             fail
case_ face-includes-common     ui/face/a.cpp    ui/common/b.h           pass
case_ records-includes-common  ui/records/a.cpp ui/common/b.h           pass
case_ settings-includes-common ui/settings/a.h  ui/common/b.h           pass
case_ face-includes-itself     ui/face/a.cpp    ui/face/b.h             pass
case_ face-includes-link       ui/face/a.cpp    link/b.h                pass
case_ window-includes-face     ui/window/a.cpp  ui/face/b.h             pass
case_ window-includes-records  ui/window/a.cpp  ui/records/b.h          pass
case_ window-includes-settings ui/window/a.cpp  ui/settings/b.h         pass
case_ window-includes-common   ui/window/a.cpp  ui/common/b.h           pass
case_ unknown-ui-area          ui/extra/a.cpp   core/b.h                fail
case_ file-beside-the-areas    ui/a.cpp         core/b.h                fail

[ $failures -eq 0 ] && echo "every case as expected"
exit $((failures > 0))
