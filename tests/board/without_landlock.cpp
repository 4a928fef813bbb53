// morvathelquint-without-landlock PROGRAM ARGS...: runs PROGRAM as on a kernel
// without Landlock (its calls fail with ENOSYS), for the board's tests of what
// it does there.
#include <seccomp.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <initializer_list>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: morvathelquint-without-landlock PROGRAM ARGS...\n");
        return 2;
    }
    scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ALLOW);
    for (const int call :
         {SCMP_SYS(landlock_create_ruleset), SCMP_SYS(landlock_add_rule), SCMP_SYS(landlock_restrict_self)})
        if (!filter || seccomp_rule_add(filter, SCMP_ACT_ERRNO(ENOSYS), call, 0) != 0) return 2;
    if (seccomp_load(filter) != 0) return 2;
    seccomp_release(filter);
    execv(argv[1], argv + 1);
    std::perror(argv[1]);
    return 2;
}
