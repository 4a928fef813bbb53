// morvathelquint-board: a hiscore board whose every entry is a run it played
// again itself, and the offline check of a run.
#include <CLI/CLI.hpp>

#include <chrono>
#include <csignal>
#include <functional>
#include <iostream>

#include "board/client_commands.h"
#include "board/jail.h"
#include "board/sandbox.h"
#include "board/server.h"
#include "board/service.h"
#include "board/site.h"
#include "board/verdict_text.h"
#include "ports/common/board_rules.h"
#include "ports/common/files.h"
#include "ports/common/replay.h"

namespace {

// These are the exit statuses: 1 when a run is refused, when no jail can be had or when serving
// ends in an exception, and 2 when the command line or the replay input cannot be used. A caller
// can so tell a refused run from a mistyped command.
constexpr int Refused = 1, UsageError = 2;
const char* const Program = "morvathelquint-board";

struct VerifyRequest {
    std::string replay;
    // An empty optional means the option was not given: without a seed verify() takes the replay's
    // own, and without a time it skips the real-time check.
    std::optional<uint32_t> seed;
    std::optional<double> elapsed;
    std::string build = board::thisBuild();
};

// Where the verifier cannot be jailed, the board verifies nothing unless told it may.
bool jailPossible(bool noJail) {
    // The flag is tested first, so with --no-jail the kernel is not asked at all.
    if (noJail || board::landlockAbi() > 0) return true;
    std::cerr << Program
              << ": this kernel has no Landlock (or it is turned off), so a run's verifier cannot be kept from the "
                 "board's files; --no-jail verifies without that part of its jail\n";
    return false;
}

// Prints the verdict on standard output and turns it into the exit status: 0 for an accepted run,
// 1 for a refused one, 2 when the replay could not be read. Problems go to standard error, so the
// output holds nothing but the verdict.
int verify(const VerifyRequest& r, const board::SandboxLimits& limits) {
    std::string text;
    // A value returned here is the problem met; text is usable only when there is none. The whole
    // replay is held in memory from here on, because standard input could not be read a second
    // time for the verifier.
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
        // parseReplay also answers with a problem, so the negation means it succeeded. After a
        // failure the seed stays 0.
        if (!ports::parseReplay(text, r.replay, replay)) seed = replay.seed;
    }
    board::Verdict v = board::verifyInSandbox(board::verifierProgram(), text, {seed, r.build}, limits);
    // Seconds become whole milliseconds with the rest cut off: 12.3456 gives 12345. This must come
    // before the verdict is printed and turned into a status, since both are to reflect the time
    // check.
    if (r.elapsed) board::holdToRealTime(v, uint64_t(*r.elapsed * 1000));
    std::cout << board::describe(v) << "\n";
    return v.accepted ? 0 : Refused;
}

// "127.0.0.1:8080", "[::1]:0".
bool parseListen(const std::string& text, board::ServerOptions& options) {
    // The last colon divides address from port, so the colons within an IPv6 address stay in the
    // host: "[::1]:0" splits at index 5 into "[::1]" and "0". A text that begins with its only
    // colon, such as ":8080", has no host and is refused.
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) return false;
    std::string host = text.substr(0, colon);
    // The brackets only mark where an IPv6 address ends, so "[::1]" is kept as "::1".
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    const std::string port = text.substr(colon + 1);
    // std::stoul would accept a sign or leading spaces and throws on text without a number, so
    // only one to five digits may reach it. Five digits are at most 99999, which cannot overflow;
    // the range check then refuses what is above 65535.
    if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos) return false;
    const unsigned long n = std::stoul(port);
    if (n > 65535) return false;
    // The options are written only after every check has passed, so a refused text leaves them as
    // they were.
    options.address = host;
    options.port = uint16_t(n);
    return true;
}

// Both are in milliseconds and hold the defaults that the command line shows; serve() turns them
// into chrono durations.
struct Timeouts {
    uint32_t requestMs = 10000, databaseMs = 5000;
};

// Completes its own copies of the options, opens the store and hands over to the server, whose
// result becomes the exit status. The address is checked first, so a mistyped one ends the program
// before a database is opened.
int serve(const std::string& listen, const std::string& database, board::ServerOptions options, Timeouts timeouts,
          uint32_t bodyBudgetMiB, int64_t clockOffsetMs, board::ServiceOptions service) {
    if (!parseListen(listen, options)) {
        std::cerr << Program << ": --listen: expected ADDRESS:PORT, not " << listen << "\n";
        return UsageError;
    }
    options.timeout = std::chrono::milliseconds(timeouts.requestMs);
    options.databaseTimeout = std::chrono::milliseconds(timeouts.databaseMs);
    // The value is widened before the shift because the largest budget allowed, 65536 MiB, is 2^36
    // bytes and would not fit in 32 bits. The default of 64 gives 67108864.
    options.bodyBudget = uint64_t(bodyBudgetMiB) << 20;
    if (options.site.empty()) options.site = board::defaultSite();
    try {
        // The service holds a reference to the store, so the store is declared first and is
        // destroyed after it.
        auto store = board::openStore(database.empty() ? board::defaultDatabase() : database, options.databaseTimeout);
        // The clock is replaced only for a nonzero offset, and before the service is built from
        // these options.
        if (clockOffsetMs != 0)
            service.clock = [clockOffsetMs] {
                using namespace std::chrono;
                return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count() + clockOffsetMs;
            };
        // Decided after the default site has been filled in: a board that still has no site is not
        // playable.
        service.playable = !options.site.empty();
        board::Service answers(*store, service);
        return board::serve(answers, options);
    } catch (const std::exception& e) {
        std::cerr << Program << ": " << e.what() << "\n";
        return Refused;
    }
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"A hiscore board whose every entry is a run the board played again on its own copy of the game.",
                 Program};
    app.set_version_flag("--version", std::string(Program) + " " + MORVATHELQUINT_VERSION + " (build " +
                                          board::thisBuild() + ")");

    // The variables bound below need their defaults before the options are added, because
    // capture_default_str records for the help text the value a variable has at that moment.
    std::string listen = "127.0.0.1:8080", database;
    board::ServerOptions server;
    Timeouts timeouts;
    uint32_t bodyBudgetMiB = 64;
    bool noJail = false;
    // The server's verifier program may be replaced by an option below, while verify() asks
    // board::verifierProgram() itself.
    board::ServiceOptions service{board::verifierProgram(), {}, {}};
    app.add_option("--listen", listen, "address and port to serve on (port 0: any free one)")->capture_default_str();
    app.add_option("--database", database,
                   "the board's SQLite file (default: $XDG_DATA_HOME/morvathelquint/board.sqlite)");
    app.add_option("--site", server.site,
                   "folder of the web page's files, served under /play/ (default: the page installed with the board)");
    app.add_option("--threads", server.threads, "threads answering requests")->check(CLI::Range(1, 256))->capture_default_str();
    app.add_option("--verifiers", server.verifiers, "runs played again at once")->check(CLI::Range(1, 256))->capture_default_str();
    app.add_option("--queue", server.queue, "runs that may wait for a verifier; more are answered 503")
        ->check(CLI::Range(0, 100000))
        ->capture_default_str();
    app.add_option("--per-minute", server.perMinute, "tickets, and runs, one client address may ask for in a minute")
        ->check(CLI::Range(1, 1000000))
        ->capture_default_str();
    app.add_option("--timeout-ms", timeouts.requestMs,
                   "milliseconds a client has to send a request, or to take a reply")
        ->check(CLI::Range(100, 600000))
        ->capture_default_str();
    app.add_option("--database-timeout-ms", timeouts.databaseMs,
                   "milliseconds the database has to answer a request's call; then 503")
        ->check(CLI::Range(100, 600000))
        ->capture_default_str();
    app.add_option("--connections", server.connections, "client connections open at once; more wait to be accepted")
        ->check(CLI::Range(1, 1000000))
        ->capture_default_str();
    app.add_option("--body-budget-mib", bodyBudgetMiB,
                   "MiB of request bodies read at once; a request beyond them is answered 503")
        ->check(CLI::Range(8, 65536))
        ->capture_default_str();
    app.add_flag("--trust-proxy", server.trustProxy,
                 "take a client's address from the last entry of X-Forwarded-For (set by the proxy in front)");
    const char* const noJailHelp =
        "verify runs even where the kernel has no Landlock, which keeps the verifier from every file but its own "
        "folder (the system call filter and the limits still hold)";
    app.add_flag("--no-jail", noJail, noJailHelp);
    // The tests' way to see what the board hands its verification child.
    app.add_option("--verifier", service.program, "")->group("");

    // For the tests: a board whose clock is off, beside another on one database.
    int64_t clockOffsetMs = 0;
    app.add_option("--clock-offset-ms", clockOffsetMs, "milliseconds this board's clock is ahead")->group("");

    VerifyRequest v;
    auto* verifyCommand = app.add_subcommand("verify", "play a run's replay again and print what the board would decide");
    verifyCommand->add_option("REPLAY", v.replay, "the replay file (- for standard input)")->required();
    verifyCommand->add_option("--seed", v.seed, "the ticket's seed (default: the replay's own)");
    verifyCommand->add_option("--elapsed", v.elapsed, "seconds that passed since the ticket was issued (default: no check)");
    verifyCommand->add_option("--build", v.build, "the build the replay says it was made by")->capture_default_str();
    // This sets the same variable as the flag of the main command, so --no-jail works both before
    // and after the word verify.
    verifyCommand->add_flag("--no-jail", noJail, noJailHelp);

    std::string ticketUrl;
    auto* ticketCommand = app.add_subcommand("ticket", "take a run ticket from a board and print it as JSON");
    ticketCommand->add_option("URL", ticketUrl, "the board's address, http://HOST:PORT")->required();

    board::SubmitRequest submit;
    auto* submitCommand = app.add_subcommand(
        "submit", "send a run to a board and print its answer (status 1: refused, 3: not delivered, send it again)");
    submitCommand->add_option("URL", submit.url, "the board's address, http://HOST:PORT")->required();
    submitCommand->add_option("FILE", submit.file, "the run's replay (- for standard input)")->required();
    submitCommand->add_option("--ticket", submit.ticket, "the ticket the run was played for (default: the one the file names)");
    submitCommand->add_option("--name", submit.name, "the player's name (default: the one the file names)");

    // No subcommand at all is allowed and means serving; two at once are a usage error.
    app.require_subcommand(0, 1);
    try {
        // Help and version requests also arrive as exceptions and derive from ParseError, so their
        // handlers must stand before the general one, or asking for help would end with the status
        // of a usage error.
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        // Called for the message it prints; its own status is dropped, so that every parse error
        // ends with 2.
        app.exit(e);
        return UsageError;
    }
    std::signal(SIGPIPE, SIG_IGN);  // a verification child that dies must not take the board with it
    // The flag is known only after parsing. The limits set here reach the verifier by both ways,
    // through verify() and through the service options of the server.
    service.limits.jailRequired = !noJail;
    // A subcommand tests true when it was given. Only verify and serving play runs on this
    // machine, so ticket and submit also work on a kernel without Landlock.
    if ((*verifyCommand || !(*ticketCommand || *submitCommand)) && !jailPossible(noJail)) return Refused;
    if (*verifyCommand) return verify(v, service.limits);
    if (*ticketCommand) return board::ticketCommand(ticketUrl);
    if (*submitCommand) return board::submitCommand(submit);
    return serve(listen, database, server, timeouts, bodyBudgetMiB, clockOffsetMs, service);
}
