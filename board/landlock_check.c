/* Exits with the Landlock ABI of the kernel it runs on (0: none), for the
   build's check of whether the board's tests must start it with --no-jail. */
#include <linux/landlock.h>
#include <sys/syscall.h>
#include <unistd.h>

int main(void) {
    const long abi = syscall(SYS_landlock_create_ruleset, (void*)0, 0, LANDLOCK_CREATE_RULESET_VERSION);
    return abi > 0 ? (int)abi : 0;
}
