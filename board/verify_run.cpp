// morvathelquint-verify-run SEED BUILD CPU MEMORY [--no-jail]: the board's
// verification child (sandbox.h). Not for people: the board starts it with the
// replay on standard input and reads one verdict from standard output. The
// board's tests start it as `--try-escape FILE [--no-jail]` to see its jail hold.
#include <charconv>
#include <cstdio>
#include <string_view>

#include "board/sandbox.h"

namespace {

template <typename T>
bool number(std::string_view text, T& value) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

int main(int argc, char** argv) {
    uint32_t seed = 0;
    board::SandboxLimits limits;
    if (argc >= 2 && std::string_view(argv[argc - 1]) == "--no-jail") {
        limits.jailRequired = false;
        --argc;
    }
    if (argc == 3 && std::string_view(argv[1]) == "--try-escape") return board::sandboxEscapeTrial(argv[2], limits);
    if (argc != 5 || !number(argv[1], seed) || !number(argv[3], limits.cpuSeconds) || !number(argv[4], limits.memoryBytes)) {
        std::fprintf(stderr,
                     "usage: morvathelquint-verify-run SEED BUILD CPU-SECONDS MEMORY-BYTES [--no-jail] < REPLAY\n");
        return 2;
    }
    return board::sandboxChild(seed, argv[2], limits);
}
