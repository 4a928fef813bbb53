// morvathelquint-board: a hiscore board whose every entry is a run it played
// again itself, and the offline check of a run.
#include <CLI/CLI.hpp>

#include <iostream>

#include "board/rules.h"
#include "board/sandbox.h"
#include "board/verdict_text.h"
#include "ports/common/files.h"
#include "ports/common/replay.h"

namespace {

constexpr int Refused = 1, UsageError = 2;
const char* const Program = "morvathelquint-board";

struct VerifyRequest {
    std::string replay;
    std::optional<uint32_t> seed;
    std::optional<double> elapsed;
    std::string build = board::thisBuild();
};

int verify(const VerifyRequest& r) {
    std::string text;
    if (auto problem = ports::readInput(r.replay, text, true, board::MaxReplayBytes)) {
        std::cerr << Program << ": cannot read the replay " << r.replay << ": " << *problem << "\n";
        return UsageError;
    }
    uint32_t seed = 0;
    if (r.seed) {
        seed = *r.seed;
    } else {
        // Without a ticket the replay's own seed stands in for it; a replay
        // that cannot be read is refused by the verification below.
        ports::Replay replay;
        if (!ports::parseReplay(text, r.replay, replay)) seed = replay.seed;
    }
    board::Verdict v = board::verifyInSandbox(board::selfProgram(), text, {seed, r.build});
    if (r.elapsed) board::holdToRealTime(v, uint64_t(*r.elapsed * 1000));
    std::cout << board::describe(v) << "\n";
    return v.accepted ? 0 : Refused;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"A hiscore board whose every entry is a run the board played again on its own copy of the game.",
                 Program};
    app.set_version_flag("--version", std::string(Program) + " " + MORVATHELQUINT_VERSION + " (build " +
                                          board::thisBuild() + ")");

    VerifyRequest v;
    auto* verifyCommand = app.add_subcommand("verify", "play a run's replay again and print what the board would decide");
    verifyCommand->add_option("REPLAY", v.replay, "the replay file (- for standard input)")->required();
    verifyCommand->add_option("--seed", v.seed, "the ticket's seed (default: the replay's own)");
    verifyCommand->add_option("--elapsed", v.elapsed, "seconds that passed since the ticket was issued (default: no check)");
    verifyCommand->add_option("--build", v.build, "the build the replay says it was made by")->capture_default_str();

    uint32_t childSeed = 0;
    std::string childBuild;
    board::SandboxLimits childLimits;
    auto* child = app.add_subcommand(board::SandboxCommand, "");
    child->group("");  // hidden: the board's own verification child
    child->add_option("SEED", childSeed)->required();
    child->add_option("BUILD", childBuild)->required();
    child->add_option("CPU", childLimits.cpuSeconds)->required();
    child->add_option("MEMORY", childLimits.memoryBytes)->required();

    app.require_subcommand(1);
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        app.exit(e);
        return UsageError;
    }
    if (*child) return board::sandboxChild(childSeed, childBuild, childLimits);
    if (*verifyCommand) return verify(v);
    return UsageError;
}
