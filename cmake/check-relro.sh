#!/usr/bin/env bash
# Checks that the read-only-after-relocation region (GNU_RELRO) of linked
# programs and shared libraries starts inside one of their loaded (LOAD)
# segments. The dynamic loader write-protects that region once relocation is
# done; a region that starts outside every loaded segment can point at memory
# that is not mapped, and the program then fails to start ("cannot apply
# additional memory protection after relocation") on some machines and not on
# others, as the layout decides.
#
#   check-relro.sh FILE...           checks each ELF file
#   check-relro.sh --link COMMAND... runs a link command, then checks the file
#                                    it wrote (its -o argument); a file that
#                                    fails is removed, so the next build links
#                                    and checks it again (the build's linker
#                                    launcher, cmake/relro.cmake)
#   check-relro.sh --headers FILE    checks the output of `readelf -lW` saved
#                                    in FILE (the check's own tests)
set -uo pipefail

# Reads `readelf -lW` output; fails with a message naming $1 when GNU_RELRO
# starts outside every LOAD segment. No GNU_RELRO: nothing to check.
relro_inside_load()
{
    local name="$1" type offset vaddr paddr filesz memsz rest
    local -a loads=()
    local relro=""
    while read -r type offset vaddr paddr filesz memsz rest; do
        case "$type" in
            LOAD) loads+=("$((vaddr)) $((vaddr + memsz))") ;;
            GNU_RELRO) relro=$((vaddr)) ;;
        esac
    done
    [ -n "$relro" ] || return 0
    local load
    for load in "${loads[@]}"; do
        read -r first end <<<"$load"
        if ((relro >= first && relro < end)); then
            return 0
        fi
    done
    printf '%s: GNU_RELRO starts at 0x%x, inside no LOAD segment: the program may fail to load\n' \
        "$name" "$relro" >&2
    return 1
}

check_file()
{
    local headers
    if ! headers=$(LC_ALL=C readelf -lW "$1"); then
        echo "$1: readelf could not read its program headers" >&2
        return 1
    fi
    relro_inside_load "$1" <<<"$headers"
}

case "${1:-}" in
    --headers)
        relro_inside_load "$2" <"$2"
        ;;
    --link)
        shift
        "$@" || exit
        output=""
        previous=""
        for argument in "$@"; do
            if [ "$previous" = "-o" ]; then
                output="$argument"
            fi
            previous="$argument"
        done
        if [ -z "$output" ]; then
            echo "check-relro: no -o in the link command" >&2
            exit 1
        fi
        if ! check_file "$output"; then
            rm -f "$output"
            exit 1
        fi
        ;;
    *)
        status=0
        for file in "$@"; do
            check_file "$file" || status=1
        done
        exit "$status"
        ;;
esac
