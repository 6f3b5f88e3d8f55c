# shellcheck shell=bash
# Sourced by the checks that follow the README's own commands, so that they
# all read it the same way. A section "## NAME" of the README names the
# Debian packages that its commands need in its first line of the form
#     Debian packages: `NAME NAME...`
# and its commands in the lines after that one that are indented by four
# blanks, in the order they appear.

# read_entry SECTION COUNT: sets packages and commands (an array of the
# first COUNT commands) from the section "## SECTION" of the text in
# $readme, or fails saying what is missing; the messages call the text
# $readme_name.
# shellcheck disable=SC2154 # readme and readme_name are the caller's
read_entry() {
    local inside=0 line name
    packages='' commands=()
    while IFS= read -r line; do
        if [[ $line == '## '* ]]; then
            inside=0
            [ "$line" != "## $1" ] || inside=1
        elif [ $inside = 0 ]; then
            continue
        elif [ -z "$packages" ]; then
            if [[ $line =~ ^Debian\ packages:\ \`([^\`]+)\`$ ]]; then packages=${BASH_REMATCH[1]}; fi
        elif [[ $line == '    '[^' ']* ]] && [ ${#commands[@]} -lt "$2" ]; then
            commands+=("${line:4}")
        fi
    done <<<"$readme"
    if [ ${#commands[@]} -lt "$2" ]; then
        echo "$readme_name, '## $1': no line 'Debian packages: \`...\`' followed by $2 indented commands" >&2
        return 1
    fi
    for name in $packages; do
        [[ $name =~ ^[a-z0-9][a-z0-9+.-]+$ ]] ||
            { echo "$readme_name, '## $1': '$name' is not a package name" >&2; return 1; }
    done
}
