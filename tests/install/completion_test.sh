#!/usr/bin/env bash
# The bash completion of dosinst-pack, sourced into bash: it offers exactly the commands and each
# command's options that dosinst-pack --help lists, the words of an option that takes one of a
# set, and completes the values of other options with directories, files or nothing as the
# option takes.
# Usage: completion_test.sh COMPLETION_SCRIPT DOSINST_PACK
set -euo pipefail
completion=$1
pack=$2
failures=0
fail() {
    echo "completion_test: $*" >&2
    failures=$((failures + 1))
}

# shellcheck source=/dev/null
source "$completion"
[[ $(complete -p dosinst-pack) == *"-F _dosinst_pack"* ]] || fail "sourcing does not register it"

# The words offered for the command line "$1", the cursor at its end, one per line, sorted.
offered() {
    read -r -a COMP_WORDS <<<"$1"
    [[ $1 == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _dosinst_pack
    printf '%s\n' "${COMPREPLY[@]}" | sed '/^$/d' | sort
}

# The subcommands or the options a --help text lists, one per line, sorted.
listed() {
    awk -v section="$1" '
        /^[A-Z][a-z]*:$/ { inside = ($0 == section ":"); next }
        inside && /^  [^ ]/ { print $1 }' | tr ',' '\n' | sort
}

commands=$("$pack" --help | listed Subcommands)
[[ -n $commands ]] || fail "dosinst-pack --help lists no commands"
expected=$(printf '%s\n' $commands $("$pack" --help | listed Options) | sort)
actual=$(offered "dosinst-pack ")
[[ $actual == "$expected" ]] || fail "at the command: offers
$actual
but --help lists
$expected"
[[ $(offered "dosinst-pack ch") == check ]] || fail "'ch' does not complete to check"

for command in $commands; do
    expected=$("$pack" "$command" --help | listed Options)
    actual=$(offered "dosinst-pack $command -")
    [[ $actual == "$expected" ]] || fail "options of $command: offers
$actual
but $command --help lists
$expected"
done

# Options that take one of a set of words offer exactly the words --help lists for them.
for option in --screen --format; do
    expected=$("$pack" preview --help | sed -n "s/^  $option TEXT:{\(.*\)}$/\1/p" | tr ',' '\n' | sort)
    [[ -n $expected ]] || fail "preview --help lists no choices for $option"
    actual=$(offered "dosinst-pack preview $option ")
    [[ $actual == "$expected" ]] || fail "values of $option: offers
$actual
but preview --help lists
$expected"
done

# Values, in a directory of known contents.
scratch=$(mktemp -d "${TMPDIR:-/tmp}/dosinst-completion-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
mkdir unpacked
touch INSTALL.EXE unrelated.txt
while IFS='|' read -r line want; do
    got=$(offered "$line" | tr '\n' ' ')
    [[ $got == "$want" ]] || fail "'$line' offers '$got', not '$want'"
done <<'EOF'
dosinst-pack extract -C un|unpacked 
dosinst-pack extract --output-dir |unpacked 
dosinst-pack check IN|INSTALL.EXE 
dosinst-pack build -o I|INSTALL.EXE 
dosinst-pack build --default-dir |
dosinst-pack build --required-kb |
dosinst-pack list --js|--json 
EOF

((failures == 0))
