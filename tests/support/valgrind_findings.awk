# What valgrind reported in one of its logs, without its "==PID==" prefixes.
# With want=errors, its errors: all but the list of descriptors open at
# exit; with want=descriptors, the descriptors open at exit that were not
# inherited, each with the lines that say where it was opened; otherwise
# both. valgrind lists each descriptor ("Open file descriptor N: ...",
# "Open AF_UNIX socket N: ..." and the like) in a block of its own that
# ends with an empty line, an inherited one with "<inherited from parent>".
# Usage: awk [-v want=errors|descriptors] -f valgrind_findings.awk LOG...
{ sub(/^==[0-9]+== ?/, "") }
$0 == "" { block = ""; next }
/^FILE DESCRIPTORS:/ { next }
/^Open / { held = $0; block = "first"; next }
block == "first" {
    block = /<inherited from parent>/ ? "inherited" : "open"
    if (block == "open" && want != "errors")
        print held
}
block != "" {
    if (block == "open" && want != "errors")
        print
    next
}
want != "descriptors" { print }
