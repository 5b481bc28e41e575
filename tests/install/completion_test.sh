#!/usr/bin/env bash
# What kdat's bash completion offers for a command line, as bash would ask it:
# the words so far in COMP_WORDS, the cursor's word in COMP_CWORD, the
# candidates read back from COMPREPLY. Run in a scratch folder of archives,
# other files and folders; kdat, the one given, lists the archives' entries.
#
# bash completion_test.sh <kdat.bash> <scratch folder> <kdat>
set -u
completion=$1
scratch=$2
PATH=$(cd "$(dirname "$3")" && pwd):$PATH

rm -rf "$scratch"
mkdir -p "$scratch/maps/deep" "$scratch/saves" "$scratch/pack/config" "$scratch/pack/maps" || exit 1
cd "$scratch" || exit 1
touch a.dat B.DAT notes.txt old.dat.bak maps/inner.dat maps/readme.txt
touch pack/config/keys.ini 'pack/config/more keys.ini' pack/readme.txt 'pack/maps/level 1.map' 'pack/maps/[x].map'
kdat create -q -C pack 'with space.dat' config readme.txt maps || exit 1
rm -rf pack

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
    offered_are "$line" "$@"
}

# offers_at N WORDS [CANDIDATE...]: the same with the cursor on word N of
# WORDS, the words written apart by '|', as the shell hands a quoted word.
offers_at() {
    COMP_CWORD=$1
    IFS='|' read -ra COMP_WORDS <<<"$2"
    while ((${#COMP_WORDS[@]} <= COMP_CWORD)); do COMP_WORDS+=(''); done
    shift 2
    offered_are "${COMP_WORDS[*]} (at word $COMP_CWORD)" "$@"
}

offered_are() {
    local line=$1
    shift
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
offers 'kdat ' list info test extract cat create diff update mount conflicts
offers 'kdat ex' extract
offers 'kdat c' cat create conflicts
offers 'kdat -' -h --help --version
offers 'kdat nonsense '

# Each command's options, and only its own.
offers 'kdat extract -' -C -j --jobs -k --keep-existing -f --force -i --include -x --exclude -q --quiet \
    --progress --no-progress --name-encoding --stack --layers --first-wins -h --help
offers 'kdat list --' --json --sort --human --name-encoding --include --exclude --stack --layers --first-wins --help
offers 'kdat info -' --json -h --help
offers 'kdat test --j' --json --jobs
offers 'kdat extract --f' --force --first-wins
offers 'kdat cat -' -i --include -x --exclude --name-encoding -h --help
offers 'kdat create --f' --force
offers 'kdat create -' -C -j --jobs -0 -1 -2 -3 -4 -5 -6 -7 -8 -9 --store -x --exclude --name-encoding \
    -f --force --wait -q --quiet --progress --no-progress -h --help
offers 'kdat update --d' --delete --dry-run
offers 'kdat update --w' --wait
offers 'kdat update --f' --force
offers 'kdat update --c' --checksum
offers 'kdat diff -' --json -q --quiet -c --checksum -j --jobs --name-encoding -h --help
offers 'kdat conflicts -' --json -q --quiet -j --jobs --layers --first-wins --name-encoding -h --help
offers 'kdat list -q'
offers 'kdat mount -' -f --foreground -u --unmount -q --quiet --name-encoding --cache-size --layers --first-wins -h --help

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

# --layers takes a list of layers, a file of any name; after it come the layers.
offers 'kdat list --stack --layers n' notes.txt
offers 'kdat extract --stack --layers notes.txt ' a.dat B.DAT 'with space.dat' maps saves

# cat's ENTRY, and the globs of -i and -x, are names inside the archive on
# the line, offered a folder at a time, with '/' between folders and spaces
# intact; a file that is no archive has none.
offers 'kdat cat a.dat '
offers_at 3 "kdat|cat|'with space.dat'|" config/ maps/ readme.txt
offers_at 4 'kdat|cat|with\ space.dat|readme.txt|' config/ maps/ readme.txt
offers_at 3 'kdat|cat|"with space.dat"|config/' 'config/keys.ini' 'config/more keys.ini'
offers_at 3 "kdat|cat|'with space.dat'|maps/" 'maps/level 1.map' 'maps/[x].map'
offers_at 3 "kdat|cat|'with space.dat'|m" maps/
offers_at 6 'kdat|list|-i|*.txt|"with space.dat"|-i|maps\\l' 'maps/level 1.map'
offers_at 3 "kdat|extract|-x||-C|out|'with space.dat'" config/ maps/ readme.txt
offers_at 3 "kdat|cat|-i||'with space.dat'" config/ maps/ readme.txt
offers_at 5 'kdat|extract|-C|out|--exclude'
offers 'kdat create -x '

# A huge archive gives no more than a few thousand names, and a listing
# that takes long is given up.
mkdir -p big/many && (cd big/many && for ((i = 0; i < _kdat_entry_limit + 100; i++)); do : >"f$i"; done)
kdat create -q -0 -C big saves/big.dat many || exit 1
COMP_WORDS=(kdat cat saves/big.dat many/) COMP_CWORD=3 COMPREPLY=()
_kdat
if ((${#COMPREPLY[@]} != _kdat_entry_limit)); then
    echo "the names of saves/big.dat were not cut off at $_kdat_entry_limit: ${#COMPREPLY[@]} offered" >&2
    failures=$((failures + 1))
fi
mkdir slow && printf '#!/bin/sh\nexec sleep 30\n' >slow/kdat && chmod +x slow/kdat
started=$(date +%s)
PATH=$PWD/slow:$PATH _kdat_entry_timeout=0.2 offers_at 3 "kdat|cat|'with space.dat'|"
if (($(date +%s) - started > 5)); then
    echo "completing an entry waited for a listing that did not end" >&2
    failures=$((failures + 1))
fi
rm -rf big slow saves/big.dat

# diff's two sides are archives or folders, and there are only two.
offers 'kdat diff -q a.dat ' a.dat B.DAT 'with space.dat' maps saves
offers 'kdat diff a.dat maps '
offers 'kdat create new.dat ' a.dat B.DAT 'with space.dat' maps notes.txt old.dat.bak saves
offers 'kdat create -9 new.dat maps/' maps/deep maps/inner.dat maps/readme.txt

# conflicts' layers are archives or folders, as many as given; --layers takes a file.
offers 'kdat conflicts a.dat maps ' a.dat B.DAT 'with space.dat' maps saves
offers 'kdat conflicts --layers n' notes.txt
offers 'kdat conflicts --first-wins --layers notes.txt ' a.dat B.DAT 'with space.dat' maps saves

# mount's layers, archives or folders, then the folder to mount them on:
# any of them at any place; a list of layers after --layers.
offers 'kdat mount -f ' a.dat B.DAT 'with space.dat' maps saves
offers 'kdat mount a.dat ' a.dat B.DAT 'with space.dat' maps saves
offers 'kdat mount --cache-size 64 a.dat m' maps
offers 'kdat mount --cache-size '
offers 'kdat mount --layers n' notes.txt
offers 'kdat mount --layers notes.txt s' saves
# mount -u takes the one folder a mount is on.
offers 'kdat mount -u ' maps saves
offers 'kdat mount --unmount s' saves
offers 'kdat mount -u saves '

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
