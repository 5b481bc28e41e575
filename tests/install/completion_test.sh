#!/usr/bin/env bash
# What kdat's bash completion offers for a command line, as bash would ask it:
# the words so far in COMP_WORDS, the cursor's word in COMP_CWORD, the
# candidates read back from COMPREPLY. Run in a scratch folder of archives,
# other files and folders.
#
# bash completion_test.sh <kdat.bash> <scratch folder>
set -u
completion=$1
scratch=$2

rm -rf "$scratch"
mkdir -p "$scratch/maps/deep" "$scratch/saves" || exit 1
cd "$scratch" || exit 1
touch a.dat B.DAT 'with space.dat' notes.txt old.dat.bak maps/inner.dat maps/readme.txt

# shellcheck source=/dev/null
source "$completion" || exit 1
failures=0

# offers LINE [CANDIDATE...]: completing at the end of LINE (a trailing
# blank starts a new, empty word) offers exactly the CANDIDATEs, in any order.
offers() {
    local line=$1
    shift
    read -ra COMP_WORDS <<<"$line"
    if [[ $line == *' ' ]]; then COMP_WORDS+=(''); fi
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=(stale)
    _kdat
    local offered expected
    offered=$(printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort)
    expected=$(printf '%s\n' "$@" | LC_ALL=C sort)
    if [[ $offered != "$expected" ]]; then
        printf 'completing "%s"\n  offered:  %s\n  expected: %s\n' "$line" "${offered//$'\n'/|}" "${expected//$'\n'/|}" >&2
        failures=$((failures + 1))
    fi
}

# The commands, and the program's own options.
offers 'kdat ' list info test extract cat create diff update mount
offers 'kdat ex' extract
offers 'kdat c' cat create
offers 'kdat -' -h --help --version
offers 'kdat nonsense '

# Each command's options, and only its own.
offers 'kdat extract -' -C -j --jobs -k --keep-existing -i --include -x --exclude -q --quiet \
    --progress --no-progress --name-encoding -h --help
offers 'kdat list --' --json --sort --human --name-encoding --include --exclude --help
offers 'kdat info -' --json -h --help
offers 'kdat test --j' --json --jobs
offers 'kdat cat -' --name-encoding -h --help
offers 'kdat create --f' --force
offers 'kdat create -' -C -j --jobs -0 -1 -2 -3 -4 -5 -6 -7 -8 -9 --store -x --exclude --name-encoding \
    -f --force -q --quiet --progress --no-progress -h --help
offers 'kdat update --d' --delete --dry-run
offers 'kdat update --f' --force
offers 'kdat diff -' --json -q --quiet -j --jobs --name-encoding -h --help
offers 'kdat list -q'
offers 'kdat mount -' -f --foreground -q --quiet --name-encoding --cache-size -h --help

# An archive's place: DAT archives, whatever the case of their suffix, and
# the folders that may hold them.
offers 'kdat extract ' a.dat B.DAT 'with space.dat' maps saves
offers 'kdat list a.dat ' a.dat B.DAT 'with space.dat' maps saves
offers 'kdat test w' 'with space.dat'
offers 'kdat info maps/' maps/deep maps/inner.dat
offers 'kdat extract -q -j 2 --include *.txt ' a.dat B.DAT 'with space.dat' maps saves
offers 'kdat cat ' a.dat B.DAT 'with space.dat' maps saves
offers 'kdat create ' a.dat B.DAT 'with space.dat' maps saves

# -C takes a folder; the other options' values are free text.
offers 'kdat extract -C ' maps saves
offers 'kdat extract -C m' maps
offers 'kdat extract -C maps/' maps/deep
offers 'kdat extract -C out ' a.dat B.DAT 'with space.dat' maps saves
offers 'kdat extract -j '
offers 'kdat list --include '
offers 'kdat create --store '
offers 'kdat create -C ' maps saves
offers 'kdat create -x '
offers 'kdat create -j 2 -C maps ' a.dat B.DAT 'with space.dat' maps saves
offers 'kdat test --name-encoding '
offers 'kdat list --name-encoding = CP932 ' a.dat B.DAT 'with space.dat' maps saves

# list --sort takes one of its four keys.
offers 'kdat list --sort ' name size packed offset
offers 'kdat list --sort s' size
offers 'kdat list --sort size --human ' a.dat B.DAT 'with space.dat' maps saves

# cat's ENTRY is a name inside the archive; create packs any file or folder.
offers 'kdat cat a.dat '

# diff's two sides are archives or folders, and there are only two.
offers 'kdat diff -q a.dat ' a.dat B.DAT 'with space.dat' maps saves
offers 'kdat diff a.dat maps '
offers 'kdat create new.dat ' a.dat B.DAT 'with space.dat' maps notes.txt old.dat.bak saves
offers 'kdat create -9 new.dat maps/' maps/deep maps/inner.dat maps/readme.txt

# mount's ARCHIVE, then the folder to mount it on, and nothing after.
offers 'kdat mount -f ' a.dat B.DAT 'with space.dat' maps saves
offers 'kdat mount a.dat ' maps saves
offers 'kdat mount --cache-size 64 a.dat m' maps
offers 'kdat mount --cache-size '
offers 'kdat mount a.dat maps '

# After --, a word beginning with a dash is an archive's name, not an option.
touch -- -odd.dat
offers 'kdat list -- -' -odd.dat

if [[ $(complete -p kdat) != 'complete -F _kdat kdat' ]]; then
    echo "kdat's completion is not registered: $(complete -p kdat 2>&1)" >&2
    failures=$((failures + 1))
fi

cd / && rm -rf "$scratch"
if ((failures > 0)); then
    echo "$failures completion(s) offered the wrong candidates" >&2
    exit 1
fi
