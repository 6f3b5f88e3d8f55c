#include "identity.h"

#include "run_program.h"
#include "skip.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

using testing_support::run;
using testing_support::RunResult;
using testing_support::under_memcheck;

std::string identity_switch_unavailable()
{
    if (std::string why = testing_support::needs_root("switching identity with setpriv"); !why.empty())
        return why;
    if (access("/usr/bin/setpriv", X_OK) != 0)
        return std::string("/usr/bin/setpriv cannot be run: ") + strerror(errno);
    if (under_memcheck())
        return "under memcheck a program does not keep the identity setpriv gives it";
    return "";
}

std::vector<std::string> as_nobody_may_return()
{
    // Without --clear-groups the program would keep the caller's supplementary groups, whose
    // permissions could still open files to it.
    return {"setpriv", "--euid", "65534", "--egid", "65534", "--clear-groups", "--"};
}

std::vector<std::string> as_nobody_for_good()
{
    return {"setpriv", "--reuid", "65534", "--regid", "65534", "--clear-groups", "--"};
}

std::vector<std::string> as_nobody_with_setuid_capability()
{
    // The kernel admits a capability to the ambient set only if it is also inheritable, hence both
    // options.
    return {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
            "--inh-caps=+setuid", "--ambient-caps=+setuid", "--"};
}

std::string setuid_capability_unavailable()
{
    std::string why = identity_switch_unavailable();
    // The trial below runs only once the basic conditions hold.
    if (!why.empty())
        return why;
    // Ambient capabilities need a kernel that has them and a bounding set
    // that still holds the capability.
    RunResult r = run(as_nobody_with_setuid_capability() + std::vector<std::string>{"true"});
    if (r.status != 0)
        return "setpriv cannot grant the capability to change user IDs here (status " +
               std::to_string(r.status) + "): " + r.err;
    return "";
}

// The prefix is a copy that grows: 7 words and {"p", "d"} give 9.
std::vector<std::string> operator+(std::vector<std::string> prefix, const std::vector<std::string> &command)
{
    prefix.insert(prefix.end(), command.begin(), command.end());
    return prefix;
}
