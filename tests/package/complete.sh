#!/usr/bin/env bash
# Completes a tarnwick-pair command line the way bash does at a TAB and prints the offers, one a line.
#   complete.sh COMPLETION_SCRIPT WORD... ''   (the last word is the one being typed; '' for a bare TAB)
# The program completed is the tarnwick-pair found on PATH.
set -u
script=$1; shift
source /usr/share/bash-completion/bash_completion
source "$script"
COMP_WORDS=(tarnwick-pair "$@")
COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
COMP_LINE="${COMP_WORDS[*]}"
COMP_POINT=${#COMP_LINE}
COMPREPLY=()
_tarnwick_pair
printf '%s\n' "${COMPREPLY[@]}"
