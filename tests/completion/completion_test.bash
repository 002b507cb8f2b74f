#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Drives the bash completion of tolvane the way bash calls it, and checks what it offers.
# Arguments: the completion file and the built tolvane binary.
set -u
completion=$(realpath -m -- "$1")
binary=$(realpath -m -- "$2")
here=$(cd "$(dirname "$0")" && pwd)
helpers=/usr/share/bash-completion/bash_completion
if [[ ! -r $helpers ]]; then
    echo "bash-completion is not installed ($helpers); skipping"
    exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
mkdir -p bin state/tolvane home/.local/state/tolvane
cp "$here/platform.json" platform.json
cp "$here/platform.json" state/tolvane/platform.json
cp "$here/platform.json" home/.local/state/tolvane/platform.json
ln -s "$binary" bin/tolvane

# Keep the test to bash-completion's own helpers.
export BASH_COMPLETION_COMPAT_DIR=$work/no-compat
# shellcheck source=/dev/null
source "$helpers"
# shellcheck source=/dev/null
source "$completion"
unset TOLVANE_PLATFORM TOLVANE_SIM_TRACE XDG_STATE_HOME
# Outside a completion bash refuses compopt; this one records what the completion asked.
compopt() { compopt_calls+="$* ;"; }

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# Splits LINE into COMP_WORDS as bash does for a cursor at its end: blanks separate
# words, a run of word-break characters is a word of its own, quotes hold text together.
split_line() {
    local line=$1 i c kind='' next quote='' word=''
    COMP_WORDS=()
    for ((i = 0; i < ${#line}; i++)); do
        c=${line:i:1}
        if [[ $quote ]]; then
            word+=$c
            [[ $c == "$quote" ]] && quote=''
            continue
        fi
        if [[ $c == ' ' ]]; then
            [[ $kind ]] && COMP_WORDS+=("$word")
            word='' kind=''
            continue
        fi
        next='text'
        [[ $c != [\'\"] && $COMP_WORDBREAKS == *"$c"* ]] && next='break'
        if [[ $kind && $kind != "$next" ]]; then
            COMP_WORDS+=("$word")
            word=''
        fi
        kind=$next
        word+=$c
        [[ $c == [\'\"] ]] && quote=$c
    done
    COMP_WORDS+=("$word")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
}

# expect LINE [CANDIDATE...]: completing at the end of LINE offers exactly the candidates
# (as COMPREPLY holds them) and writes nothing. PATH for the call comes from call_path.
call_path=$PATH
expect() {
    local line=$1
    shift
    split_line "$line"
    COMP_LINE=$line
    COMP_POINT=${#line}
    offers "$line" "$@"
}

# expect_before LINE AFTER [CANDIDATE...]: as expect, with the cursor at the end of LINE and
# the blank-separated words of AFTER following it on the line.
expect_before() {
    local line=$1 after=$2
    shift 2
    split_line "$line"
    local -a rest
    read -r -a rest <<<"$after"
    COMP_WORDS+=("${rest[@]}")
    COMP_LINE="$line $after"
    COMP_POINT=${#line}
    offers "$line|$after" "$@"
}

# offers NAME [CANDIDATE...]: the completion for the COMP_ variables set, as expect says.
offers() {
    local line=$1
    shift
    COMPREPLY=()
    compopt_calls=''
    PATH=$call_path _tolvane "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" \
        "${COMP_WORDS[COMP_CWORD - 1]}" >"$work/noise" 2>&1
    local got want
    got=$(printf '%s\n' "${COMPREPLY[@]}" | sort)
    want=$(printf '%s\n' "$@" | sort)
    [[ $got == "$want" ]] || fail "[$line] offered {${got//$'\n'/ }}, expected {${want//$'\n'/ }}"
    [[ -s $work/noise ]] && fail "[$line] wrote: $(<"$work/noise")"
}

# expect_nospace / expect_space LINE [CANDIDATE...]: as expect, and the completion leaves
# out, or keeps, the space after the word it completes.
expect_nospace() {
    expect "$@"
    [[ $compopt_calls == *"-o nospace"* ]] || fail "[$1] ends the word with a space"
}
expect_space() {
    expect "$@"
    [[ $compopt_calls != *"-o nospace"* ]] || fail "[$1] leaves out the space"
}

fields=(ap_id r_state o_state condition status_time status_time_p info type busy physid class)

# Option letters: all of them, then only those that may still follow.
expect "tolvane -" -a -c -d -f -h -l -n -o -r -s -T -t -v -x -y
expect "tolvane -d eng -y -c connect -" -a -f -o -r -s -T -v
expect "tolvane -d eng -l -v -" -a -f -n -o -r -s -T -y
expect "tolvane " -a -c -d -f -h -l -n -o -r -s -T -t -v -x -y

# The long options, only where options stand; they set no letter.
expect "tolvane --" --help --version --dry-run
expect "tolvane -d eng -c connect --d" --dry-run
expect "tolvane -d eng -l --" --help --version
expect "tolvane -d eng --dry-run --" --help --version
expect "tolvane --dry-run -" -a -c -d -f -n -o -r -s -T -v -x -y
expect "tolvane -d eng --v" --version
expect "tolvane -d eng -- --"
expect "tolvane --help -" -a -c -d -f -h -l -n -o -r -s -T -t -v -x -y

# Keywords and functions, also attached to their option letter.
expect "tolvane -d eng -c " insert remove connect disconnect configure unconfigure
expect "tolvane -d eng -c con" connect configure
expect "tolvane -d eng -cun" -cunconfigure
expect "tolvane -d eng -x " assign unassign poweron poweroff
expect "tolvane -d eng -x po" poweron poweroff
expect "tolvane -d eng -T " 
expect "tolvane -d eng -o " 

# Listing suboptions, field names after ":" and "-", select names, match types.
expect_nospace "tolvane -d eng -s " sort= cols= cols2= delim= noheadings select= json
expect "tolvane -d eng -s noheadings,co" noheadings,cols= noheadings,cols2=
# Only what goes with the suboptions before: json without delim and noheadings, match
# only after select, a switch once.
expect "tolvane -d eng -s json," json,sort= json,cols= json,cols2= json,select=
expect "tolvane -d eng -s noheadings," noheadings,sort= noheadings,cols= noheadings,cols2= \
    noheadings,delim= noheadings,select=
expect "tolvane -d eng -s 'delim=/,n" delim=/,noheadings
expect "tolvane -d eng -s 'delim=/,j"
expect "tolvane -d eng -s json,sort=type,n"
expect "tolvane -d eng -s json,m"
expect "tolvane -d eng -s 'select=type(CPU),m" "select=type(CPU),match="
expect "tolvane -d eng -s j" json
expect "tolvane -d eng -s json,cols=ap_id:b" busy
expect "tolvane -d eng -s cols=" "${fields[@]}"
expect "tolvane -d eng -s cols=ap_id:st" status_time status_time_p
expect "tolvane -d eng -s noheadings,cols2=type:busy:p" physid
expect "tolvane -d eng -s sort=-ty" -type
expect "tolvane -d eng -s sort=type:-c" -class -condition
expect "tolvane -d eng -scols=ap_id:ty" type
expect "tolvane -d eng -s 'cols=ap_id:ty" cols=ap_id:type
expect "tolvane -d eng -s select=" "ap_id(" "type(" "class("
expect "tolvane -d eng -s 'select=" "select=ap_id(" "select=type(" "select=class("
expect "tolvane -d eng -s 'select=type(a:(b)):c" "select=type(a:(b)):class("
expect "tolvane -d eng -s 'select=type(c"
expect "tolvane -d eng -s 'select=type(ab)x"
expect "tolvane -d eng -s match=" exact partial
expect "tolvane -d eng -s 'select=type(CPU),match=p" "select=type(CPU),match=partial"
expect "tolvane -d eng -s delim="

# Domains from the platform file: $TOLVANE_PLATFORM, else the default paths; a tag that
# is shell code is neither offered nor run.
export TOLVANE_PLATFORM=$work/platform.json
expect "tolvane -d " 3 eng 5 lab 7 9
expect "tolvane -d e" eng
expect "tolvane -de" -deng
expect "tolvane -y -d 'l" lab
export TOLVANE_PLATFORM=$work/missing.json
expect "tolvane -d "
unset TOLVANE_PLATFORM
export XDG_STATE_HOME=$work/state HOME=$work/nowhere
expect "tolvane -d l" lab
unset XDG_STATE_HOME
export HOME=$work/home
expect "tolvane -d l" lab
export HOME=$work/nowhere
expect "tolvane -d "

# Ap_ids of the chosen domain from a listing by the tolvane on PATH or the command word
# itself; the operator's trace is left alone and nothing that the listing prints is run.
export TOLVANE_PLATFORM=$work/platform.json TOLVANE_SIM_TRACE=$work/trace.jsonl
call_path=$work/bin:$PATH
expect "tolvane -d eng -c connect " SB2 SB4 IO6
expect "tolvane -d eng -t S" SB2 SB4
expect "tolvane -deng -y -c disconnect IO6 S" SB2 SB4
expect "tolvane -d 3 SB4::" cpu0
# With -a a board with components takes no space, so that its "::" can follow; the
# components themselves come after the "::".
expect_nospace "tolvane -d eng -a -c connect SB4" SB4
expect_space "tolvane -d eng -a -c connect SB2" SB2
expect "tolvane -d eng -a -l S" SB2 SB4
expect_space "tolvane -d eng -c connect SB4" SB4
expect "tolvane -d eng -a -l SB4::" cpu0
# Only what can succeed: no ap_id for assign (no call lists the free boards, and those of
# the domain all fail), and no operand already on the line, before the cursor or after it.
expect "tolvane -d 5 -x assign "
expect "tolvane -d eng -xassign S"
expect "tolvane -d eng -y -x 'assign' S"
expect "tolvane -d 5 -x unassign " SB8
expect "tolvane -d eng -x poweron S" SB2 SB4
expect "tolvane -d eng -c connect SB2 " SB4 IO6
expect "tolvane -d eng -c connect SB2 SB4 IO6 "
expect "tolvane -d eng -t SB4 S" SB2
expect "tolvane -d eng -l 'SB2' S" SB4
expect "tolvane -d eng -c connect -- SB2 S" SB4
expect_before "tolvane -d eng -c connect S" "IO6 SB4" SB2
expect_before "tolvane -d eng -l I" "IO6"
# With -a a board given is offered while one of its components is not, as the way to it.
expect_nospace "tolvane -d eng -a -c connect SB4 SB" SB2 SB4
expect "tolvane -d eng -a -c connect SB4 SB4::cpu0 SB" SB2
expect "tolvane -d eng -a -l SB4::cpu0 SB4::"
expect "tolvane -d nosuch -t "
expect "tolvane -c connect S"
call_path=/nonexistent
expect "tolvane -d eng -t S"
expect "$binary -d eng -t S" SB2 SB4

[[ -e $work/trace.jsonl ]] && fail "the listing wrote the operator's trace"
[[ -e $work/pwned-tag || -e $work/pwned-ap ]] && fail "platform data was run as code"

# Every suboption offered after a start the tool takes, its value filled in, makes a
# listing the tool takes as well.
value_of() {
    case $1 in
        sort= | cols=) echo ap_id ;;
        cols2=) echo type ;;
        delim=) echo : ;;
        select=) echo "type(CPU)" ;;
        match=) echo exact ;;
    esac
}
call_path=$PATH
unset TOLVANE_SIM_TRACE
for start in "" "json," "noheadings," "delim=:," "select=type(CPU)," "json,select=type(CPU),"; do
    split_line "tolvane -d eng -s '$start"
    COMP_LINE="tolvane -d eng -s '$start" COMP_POINT=${#COMP_LINE} COMPREPLY=()
    _tolvane tolvane "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}" >/dev/null 2>&1
    ((${#COMPREPLY[@]})) || fail "nothing offered after -s $start"
    for offered in "${COMPREPLY[@]}"; do
        listing=$offered$(value_of "${offered##*,}")
        "$binary" -d eng -s "$listing" >/dev/null 2>"$work/refused" ||
            fail "offered -s $listing, which the tool refuses: $(<"$work/refused")"
    done
done

if ((failures)); then
    echo "$failures failure(s)"
    exit 1
fi
echo "all completion cases passed"
