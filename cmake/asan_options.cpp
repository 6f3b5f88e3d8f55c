// Linked into the programs of the sanitizer build only.
#include <unistd.h>

// LeakSanitizer dies in a process whose effective user differs from its
// real one (as under a privileged retry test), and the runtime then ignores
// ASAN_OPTIONS; options compiled in here still reach it. Such runs may also
// preload the fault-injection library ahead of the runtime.
extern "C" const char *__asan_default_options(void)
{
    if (getuid() != geteuid())
        return "detect_leaks=0:verify_asan_link_order=0";
    return "";
}
