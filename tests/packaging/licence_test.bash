#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Checks that the project says under which licence it may be used and passed on: the text
# at the root, the package's machine-readable copyright file with the credits for the code
# of others that the binary holds, and the manual page.
# Arguments: the source folder, the configured manual page, the built tolvane binary.
set -u
source_dir=$1
man_page=$2
binary=$3

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# The licence's text, as Debian ships it where it does.
licence=$source_dir/LICENSE
common=/usr/share/common-licenses/Apache-2.0
if [[ ! -f $licence ]]; then
    fail "$licence is missing"
elif [[ -f $common ]]; then
    cmp -s "$licence" "$common" || fail "$licence differs from $common"
else
    grep -q 'Version 2.0, January 2004' "$licence" || fail "$licence is not the Apache License 2.0"
fi

# The copyright file, one paragraph a record: "Files" and "License" are the first word of
# each of its first lines; a licence's text is the continuation lines of its paragraph.
copyright=$source_dir/packaging/copyright
paragraph() { # paragraph FIELD VALUE: the paragraphs whose field FIELD reads VALUE
    awk -v RS= -v field="$1" -v value="$2" '{
        n = split($0, line, "\n")
        for (i = 1; i <= n; i++)
            if (line[i] == field ": " value) { print; print "" }
    }' "$copyright"
}
head -n 1 "$copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    fail "the copyright file is not in the machine-readable format"
own=$(paragraph Files '*')
grep -qx 'License: Apache-2.0' <<<"$own" || fail "Files: * is not under Apache-2.0: $own"
grep -qx 'Copyright: 2026 the tolvane authors' <<<"$own" || fail "Files: * names no holder: $own"

# Every licence named has a paragraph of its own with its text, and the Apache License
# points to the system's copy instead of holding it.
while read -r name; do
    text=$(paragraph License "$name" | grep -c '^ ')
    ((text > 0)) || fail "licence $name has no paragraph with its text"
done < <(awk -v RS= '/(^|\n)Files: /' "$copyright" | sed -n 's/^License: //p' | sort -u)
apache=$(paragraph License Apache-2.0)
grep -q '/usr/share/common-licenses/Apache-2.0' <<<"$apache" ||
    fail "the Apache-2.0 paragraph does not point to $common"
grep -q 'TERMS AND CONDITIONS' "$copyright" && fail "the copyright file holds the licence's full text"

# Libraries whose code the binary holds (not only links): their holders are credited.
credits=(
    "nlohmann:2013-2022 Niels Lohmann:Expat"
    "simdjson:2019-2020 Daniel Lemire:Apache-2.0"
)
symbols=$(nm -C --defined-only "$binary" 2>/dev/null)
[[ $symbols ]] || fail "nm cannot read $binary"
for credit in "${credits[@]}"; do
    IFS=: read -r namespace holder name <<<"$credit"
    grep -q "$namespace::" <<<"$symbols" || continue
    awk -v RS= -v holder="$holder" -v name="$name" 'index($0, holder) && index($0, "\nLicense: " name)' \
        "$copyright" | grep -q . || fail "the binary holds code of $namespace; $holder ($name) is not credited"
done

# The manual page names the licence.
awk '/^\.Sh /{on = ($0 == ".Sh COPYRIGHT")} on' "$man_page" | grep -q 'Apache License, Version 2.0' ||
    fail "$man_page has no COPYRIGHT section naming the Apache License, Version 2.0"

# Every C and C++ source, CMake file and script of the project says its licence at its top
# (after a #! line); data files and catalogs keep their own form.
if git -C "$source_dir" rev-parse --git-dir >/dev/null 2>&1; then
    while IFS= read -r file; do
        head -n 3 "$source_dir/$file" | grep -q 'SPDX-License-Identifier: Apache-2.0' ||
            fail "$file has no SPDX-License-Identifier line at its top"
    done < <(git -C "$source_dir" ls-files -- '*.cc' '*.h' '*.c' '*.cc.in' '*CMakeLists.txt' \
                 '*.cmake' '*.bash' '*.sh' 'scripts/*' '.ci/run' 'completion/tolvane' |
             grep -v '/corpus/')
fi

if ((failures)); then
    echo "$failures failure(s)"
    exit 1
fi
echo "licence and copyright complete"
