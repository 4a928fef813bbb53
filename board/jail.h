// The verification child's jail, which it puts itself in before it reads the
// replay: Landlock lets it reach no file outside its private folder, and a
// seccomp filter (libseccomp) lets it make only the system calls a
// verification makes. Called by sandboxChild; the board asks landlockAbi()
// when it starts.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace board {

// The Landlock ABI the running kernel offers; 0 where it has none or has it
// turned off (an older kernel, a container that filters the calls).
int landlockAbi();

// Jails the calling process to folder. Where the kernel cannot give a part of
// the jail, that is a failure when required, else the part is left out.
// Returns the failure, or nothing when the process is jailed.
std::optional<std::string> enterJail(const std::filesystem::path& folder, bool required);

// The descriptors above 2 this process holds.
std::vector<int> openDescriptors();

// What a jailed process can still do, for the child's test mode
// (sandboxEscapeTrial): it tries to read and write file and /etc/passwd, to
// open sockets, to signal parent and to write in its own folder, and prints
// one line of JSON: {"attempt": "allowed" or the error, ..., "inherited": the
// descriptors it started with, "descriptors": those it holds}. Then it tries to
// start a program, which prints {"execve":"allowed"} in its place; refused,
// that line is returned with the error.
std::string tryToEscape(const std::filesystem::path& file, pid_t parent, const std::vector<int>& inherited);

}  // namespace board
