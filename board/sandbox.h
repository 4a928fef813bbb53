// Untrusted runs are played in a child process, morvathelquint-verify-run, with limits:
// CPU time, address space, file size and descriptors set by the child on itself
// before it reads a byte, no network where a namespace of its own can be had,
// a jail (jail.h) that leaves it its private empty folder and the system calls a
// verification makes, and a wall-clock deadline after which it is killed. It
// holds no descriptor but its standard streams.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "board/verify.h"

namespace board {

struct SandboxLimits {
    uint32_t cpuSeconds = 10;
    uint64_t memoryBytes = 512u << 20;
    uint32_t wallMilliseconds = 20000;
    // Off (the board's --no-jail): where the kernel cannot jail the child (no
    // Landlock), it plays without that part of the jail.
    bool jailRequired = true;
};

// Plays the replay in a child running `program` (verifierProgram()); a child
// that fails, overruns or answers nonsense gives a refusal that says so.
Verdict verifyInSandbox(const std::filesystem::path& program, std::string_view replayText, const Expectation& expected,
                        const SandboxLimits& limits = {});

// The child's side (morvathelquint-verify-run SEED BUILD CPU MEMORY [--no-jail]):
// limits and jails itself, reads the replay from standard input, plays it in the
// current folder and writes the verdict as JSON to standard output.
int sandboxChild(uint32_t seed, const std::string& build, const SandboxLimits& limits);

// The child's test mode (morvathelquint-verify-run --try-escape FILE): limits
// and jails itself as sandboxChild does, then prints what it could still reach
// (tryToEscape in jail.h).
int sandboxEscapeTrial(const std::filesystem::path& file, const SandboxLimits& limits);

// The child program: beside this program's own file (the build tree), or in
// ../libexec/morvathelquint/ from it (installed). It links only the game and
// the device, so that it starts about as fast as the headless runner.
std::filesystem::path verifierProgram();

}  // namespace board
