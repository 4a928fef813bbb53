// morvathelquint-board-bench: the board's figures.
//   verify:  a whole game played by the pilot from the board's settings, verified
//            again and again in the board's child process, beside the headless
//            runner's cost for the same replay (both CPU time of the children).
//   submit:  honest runs sent by 32 clients at once: submissions a second, p50, p99
//            (on PostgreSQL also to two boards on the one database, half the clients each).
//   page:    GET / of 50 entries whose replays were sent padded to 4 MB: the board's CPU a page.
//   board:   with 1,000,000 entries, p50 and p99 of the first page, of /api/board?after= and
//            /?after= near the bottom, and of /api/runs/ID near the bottom.
// --database postgresql://... runs the last three on PostgreSQL (an empty database).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sqlite3.h>
#if MORVATHELQUINT_HAVE_POSTGRESQL
#include <pqxx/pqxx>
#endif

#include "board/migrations.h"
#include "board/page.h"
#include "board/sandbox.h"
#include "board/store.h"
#include "board/stored_run.h"
#include "board/support.h"
#include "ports/common/board_rules.h"
#include "tools/replays/pilot.h"

namespace {

using Clock = std::chrono::steady_clock;
using Json = nlohmann::json;

// User and system time together. RUSAGE_CHILDREN counts only children that have ended and been
// waited for, so the difference between two calls is the cost of the runs completed in between.
double childrenCpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Sorts its own copy and takes the value at index p times the size, capped at the last: of 100
// values, 0.5 picks index 50 and 0.99 picks index 99, the largest.
double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, std::size_t(p * double(v.size())))];
}

// In a process of its own (the system boots once a process): the pilot's game
// from the board's settings, with 2 s of the game over screen after it.
int makeGame(uint32_t seed, const std::string& out) {
    test::Workspace work;
    // What restoreSettings returns counts as true on failure; the exit status of 1 then becomes an
    // exception in verifyFigures.
    if (auto problem = ports::restoreSettings(work.settings(), board::boardSettings())) return 1;
    pilot::Driver d(work.settings(), seed);
    d.tap(KeySelect, 10);  // the title to the menu
    pilot::playGame(d);
    d.run(60);
    d.finish(out);
    return 0;
}

// The pilot's games from the board's settings last a minute at most: the
// longest of the first seeds stands in for a long game.
void verifyFigures(const char* self, int runs) {
    test::Workspace work;
    const std::string game = (work.path() / "game.replay").string(), candidate = (work.path() / "candidate.replay").string();
    std::string replay;
    ports::Replay parsed;
    // Each seed is played by this same program in a child process, and every game overwrites the
    // candidate file. The strict comparison below keeps the first of two equally long games.
    for (int seed = 1; seed <= 40; ++seed) {
        if (boardtest::runProgram({self, "--make-game", std::to_string(seed), candidate}).status != 0) throw std::runtime_error("no game");
        std::ifstream in(candidate);
        std::string text{std::istreambuf_iterator<char>(in), {}};
        ports::Replay r;
        if (ports::parseReplay(text, candidate, r)) throw std::runtime_error("bad game");
        // The parsed form and the text are kept together because both are needed later: the
        // sandbox is handed the text, the headless runner a file written from the parsed form.
        if (r.ticks > parsed.ticks) parsed = r, replay = std::move(text);
    }
    if (auto problem = ports::writeReplay(game, parsed)) throw std::runtime_error(*problem);

    // The CPU reading is taken after the games are made, so the cost of those forty children stays
    // out of the verification figure.
    double cpu = childrenCpuSeconds();
    auto start = Clock::now();
    board::Verdict v;
    // Every pass verifies the same replay, and the verdict left from the last one supplies the
    // score and the check for a refusal.
    for (int i = 0; i < runs; ++i) v = board::verifyInSandbox(MORVATHELQUINT_VERIFIER, replay, {parsed.seed, board::thisBuild()});
    const double verifyWall = std::chrono::duration<double>(Clock::now() - start).count() / runs;
    const double verifyCpu = (childrenCpuSeconds() - cpu) / runs;
    if (!v.accepted) throw std::runtime_error("the pilot's game was refused: " + v.reason);

    // Both baselines are taken afresh, or the runner would be charged for the verifications before
    // it.
    cpu = childrenCpuSeconds();
    start = Clock::now();
    for (int i = 0; i < runs; ++i)
        boardtest::runProgram({MORVATHELQUINT_HEADLESS, "--replay", game, "--settings", (work.path() / "s").string(), "--hash"});
    const double runnerWall = std::chrono::duration<double>(Clock::now() - start).count() / runs;
    const double runnerCpu = (childrenCpuSeconds() - cpu) / runs;
    // At 30 ms a tick, 1,500 ticks are 45,000 ms and print as 0:45.
    std::printf("verify: a game of %u ticks (%u:%02u), score %lld\n", parsed.ticks, parsed.ticks * 30 / 60000,
                parsed.ticks * 30 / 1000 % 60, static_cast<long long>(v.score));
    std::printf("  board verification: %.2f ms CPU, %.2f ms wall a run: %.0f runs a second a core\n", verifyCpu * 1e3,
                verifyWall * 1e3, 1 / verifyCpu);
    std::printf("  headless runner:    %.2f ms CPU, %.2f ms wall a run: %.0f ticks a second\n", runnerCpu * 1e3,
                runnerWall * 1e3, parsed.ticks / runnerCpu);
    std::printf("  verification / runner: %.2f (CPU)\n", verifyCpu / runnerCpu);
    // Both are a process start and the ticks: a run of no ticks gives the first part.
    cpu = childrenCpuSeconds();
    for (int i = 0; i < runs; ++i)
        boardtest::runProgram({MORVATHELQUINT_HEADLESS, "--ticks", "0", "--settings", (work.path() / "s").string()});
    const double startCpu = (childrenCpuSeconds() - cpu) / runs;
    // Taking off the start cost leaves the ticks alone: 12 ms for a run less 4 ms to start, over
    // 2,000 ticks, is 4 us a tick. Noise can make the start look dearer than the run, so the
    // difference is held at zero or above.
    const double tickCpu = std::max(0.0, runnerCpu - startCpu) / parsed.ticks;
    std::printf("  runner start alone: %.2f ms CPU; a tick %.2f us\n", startCpu * 1e3, tickCpu * 1e6);
    // The verifier's estimate adds the missing ticks to its measured cost at the runner's rate, so
    // it assumes a tick costs the same in both. With 2,000 ticks measured at 4 us each, it adds
    // 4,000 ticks, or 16 ms. The runner's estimate is built from its start cost and 6,000 ticks.
    std::printf("  a 3-minute game (6,000 ticks), computed: %.2f ms CPU to verify, %.2f ms in the runner\n",
                (verifyCpu + (6000.0 - parsed.ticks) * tickCpu) * 1e3, (startCpu + 6000.0 * tickCpu) * 1e3);
}

// The board's CPU time so far (user and system, /proc/PID/stat), in seconds.
double processCpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text{std::istreambuf_iterator<char>(in), {}};
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string skip;
    for (int i = 0; i < 11; ++i) fields >> skip;  // state .. cmajflt
    double user = 0, system = 0;
    fields >> user >> system;
    return (user + system) / double(sysconf(_SC_CLK_TCK));
}

// Tickets from the boards in turn, and an honest run for each, ready once every run's game time has passed.
std::vector<std::pair<uint16_t, std::string>> honestBodies(const std::vector<uint16_t>& ports, int count,
                                                           std::size_t padTo = 0) {
    std::vector<std::pair<uint16_t, std::string>> bodies;
    Clock::time_point ready = Clock::now();
    std::mt19937 random{1};
    for (int i = 0; i < count; ++i) {
        const uint16_t port = ports[std::size_t(i) % ports.size()];
        const Json t = Json::parse(boardtest::request(port, "POST", "/api/tickets").body);
        const auto issued = Clock::now();
        auto run = boardtest::honestRun(t.at("seed"));
        ready = std::max(ready, issued + std::chrono::milliseconds(run.ticks * 30 + 50));
        // Comment lines of letters, which deflate little, to the size asked for.
        std::string replay = run.replay;
        std::string pad;
        while (padTo && replay.size() + pad.size() + 4096 < padTo) {
            pad += "# ";
            for (int c = 0; c < 4000; ++c) pad += char('a' + random() % 26);
            pad += '\n';
        }
        replay.insert(replay.find('\n') + 1, pad);
        bodies.emplace_back(
            port, Json{{"ticket", t.at("ticket")}, {"name", "bench"}, {"build", board::thisBuild()}, {"replay", replay}}
                      .dump());
    }
    std::this_thread::sleep_until(ready);
    return bodies;
}

void submitFigures(const std::string& database, int submissions, int clients, int boards) {
    test::Workspace work;
    std::vector<std::unique_ptr<boardtest::Server>> servers;
    std::vector<uint16_t> ports;
    for (int b = 0; b < boards; ++b) {
        servers.push_back(std::make_unique<boardtest::Server>(
            database.empty() ? (work.path() / "board.sqlite").string() : database,
            std::vector<std::string>{
                "--per-minute", "1000000", "--queue", "1000", "--verifiers",
                std::to_string(std::max(1u, std::thread::hardware_concurrency() / 2 / unsigned(boards)))}));
        ports.push_back(servers.back()->port());
    }
    const auto bodies = honestBodies(ports, submissions);
    std::vector<double> latencies;
    std::mutex mutex;
    std::atomic<int> next{0}, accepted{0};
    const auto start = Clock::now();
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c)
        threads.emplace_back([&] {
            for (int i; (i = next++) < submissions;) {
                const auto t0 = Clock::now();
                const auto& [port, body] = bodies[std::size_t(i)];
                const auto r = boardtest::request(port, "POST", "/api/runs", body);
                const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
                if (r.status == 201) ++accepted;
                std::lock_guard lock(mutex);
                latencies.push_back(ms);
            }
        });
    for (auto& t : threads) t.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf(
        "submit (%s, %d board%s, %d clients): %d of %d accepted, %.1f submissions a second, p50 %.1f ms, p99 %.1f ms\n",
        database.empty() ? "SQLite" : "PostgreSQL", boards, boards > 1 ? "s on one database" : "", clients,
        accepted.load(), submissions, submissions / seconds, percentile(latencies, 0.5), percentile(latencies, 0.99));
}

// The longest page a board makes: 50 entries whose links are as long as a link is kept.
void longestPage() {
    std::vector<board::Entry> rows(50);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        rows[i] = board::Entry{int64_t(i + 1), "sixteen letters!", 99990, 180000, 6000, 0, int64_t(i + 1), {}};
        rows[i].watch = "/play/#replay=" + std::string(board::MaxWatchLink - 14, 'A' + char(i % 26));
    }
    std::size_t bytes = 0;
    int pages = 0;
    const double cpu = std::clock();
    const auto start = Clock::now();
    while (pages < 5 || Clock::now() - start < std::chrono::seconds(1)) {
        bytes = board::boardPage(rows, true).size();
        ++pages;
    }
    std::printf("page: the longest (50 links of 64 KiB) made in %.2f ms CPU, %zu bytes\n",
                (std::clock() - cpu) * 1e3 / CLOCKS_PER_SEC / pages, bytes);
}

void pageFigures(const std::string& database) {
    longestPage();
    test::Workspace work;
    boardtest::Server server(database.empty() ? (work.path() / "board.sqlite").string() : database,
                             {"--per-minute", "1000000", "--queue", "1000"});
    const auto bodies = honestBodies({server.port()}, 50, 4'000'000);
    int accepted = 0;
    for (const auto& [port, body] : bodies)
        accepted += boardtest::request(port, "POST", "/api/runs", body).status == 201;
    std::size_t bytes = 0;
    const double cpu = processCpuSeconds(server.pid());
    const auto start = Clock::now();
    // At least 2 s of requests: the kernel counts CPU time in 10 ms ticks.
    int requests = 0;
    while (requests < 5 || Clock::now() - start < std::chrono::seconds(2)) {
        bytes = boardtest::request(server.port(), "GET", "/").body.size();
        ++requests;
    }
    const double wall = std::chrono::duration<double, std::milli>(Clock::now() - start).count() / requests;
    std::printf(
        "page (%s): GET / of %d entries sent padded to 4 MB: %.2f ms CPU of the board, %.2f ms wall, %zu bytes\n",
        database.empty() ? "SQLite" : "PostgreSQL", accepted, (processCpuSeconds(server.pid()) - cpu) * 1e3 / requests,
        wall, bytes);
}

// Entries by the thousand in one statement, which both engines take alike
// (through the store they would be one synced transaction each).
void fill(const std::string& db, int entries) {
    const std::string n = std::to_string(entries);
    const std::string sql =
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + n +
        ") "
        "INSERT INTO tickets (id, seed, issued_ms, client, spent_ms) SELECT 'bench-' || i, i, 0, 'bench', 0 FROM n;"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
        n +
        ") "
        "INSERT INTO entries (id, ticket, name, score, game_ms, ticks, submitted_ms, replay) "
        "SELECT i, 'bench-' || i, 'bench', (CAST(i AS BIGINT) * 7919) % 50000, 60000, 2000, 0, 'morvathelquint-replay "
        "1' FROM n;" +
        std::string(board::countRanksSql());
#if MORVATHELQUINT_HAVE_POSTGRESQL
    if (db.starts_with("postgres")) {
        pqxx::connection c(db);
        pqxx::work tx(c);
        tx.exec(sql);
        tx.commit();
        // What autovacuum would soon do: statistics, and the visibility map that
        // lets counts over the board's index skip the table.
        pqxx::nontransaction(c).exec("VACUUM ANALYZE entries");
        return;
    }
#endif
    sqlite3* handle = nullptr;
    if (sqlite3_open(db.c_str(), &handle) != SQLITE_OK) throw std::runtime_error("cannot open " + db);
    char* error = nullptr;
    const int rc = sqlite3_exec(handle, ("BEGIN;" + sql + "COMMIT;").c_str(), nullptr, nullptr, &error);
    const std::string why = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(handle);
    if (rc != SQLITE_OK) throw std::runtime_error("cannot fill the board: " + why);
}

// The score fill gives entry i.
int64_t benchScore(int64_t i) { return i * 7919 % 50000; }

void boardFigures(const std::string& database, int entries, int requests) {
    test::Workspace work;
    const std::string db = database.empty() ? (work.path() / "board.sqlite").string() : database;
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    {
        board::openStore(db);  // the schema
        const auto start = Clock::now();
        fill(db, entries);
        std::printf("board: %d entries stored in %.1f s\n", entries,
                    std::chrono::duration<double>(Clock::now() - start).count());
    }
    // Near the bottom: the entries of the lowest 0.2% of the scores.
    std::vector<int64_t> bottom;
    for (int64_t i = 1; i <= entries; ++i)
        if (benchScore(i) < 100) bottom.push_back(i);
    boardtest::Server server(db, {"--per-minute", "1000000"});
    // One client alone shows what a request costs; 32 at once, the board under load.
    for (const int clients : {1, 32}) {
        struct Kind {
            const char* what;
            std::function<std::string(int64_t)> target;
            std::vector<double> ms;
        } kinds[] = {
            {"GET /api/board (the first page)", [](int64_t) { return std::string("/api/board?limit=20"); }, {}},
            {"GET /api/board?after= near the bottom",
             [](int64_t id) { return "/api/board?limit=20&after=" + std::to_string(id); },
             {}},
            {"GET /?after= near the bottom", [](int64_t id) { return "/?after=" + std::to_string(id); }, {}},
            {"GET /api/runs/ID near the bottom", [](int64_t id) { return "/api/runs/" + std::to_string(id); }, {}},
        };
        const int count = clients == 1 ? requests / 4 : requests;
        std::mutex mutex;
        std::atomic<int> next{0};
        std::vector<std::thread> threads;
        for (int c = 0; c < clients; ++c)
            threads.emplace_back([&, c] {
                std::mt19937 random{unsigned(c)};
                for (int i; (i = next++) < count;) {
                    Kind& kind = kinds[std::size_t(i) % std::size(kinds)];
                    const std::string target = kind.target(bottom[random() % bottom.size()]);
                    const auto t0 = Clock::now();
                    const auto r = boardtest::request(server.port(), "GET", target);
                    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
                    if (r.status != 200) throw std::runtime_error(target + " answered " + std::to_string(r.status));
                    std::lock_guard lock(mutex);
                    kind.ms.push_back(ms);
                }
            });
        for (auto& t : threads) t.join();
        for (const Kind& kind : kinds)
            std::printf("board (%s, %d entries, %d client%s): %s p50 %.2f ms, p99 %.2f ms\n",
                        database.empty() ? "SQLite" : "PostgreSQL", entries, clients, clients > 1 ? "s" : "", kind.what,
                        percentile(kind.ms, 0.5), percentile(kind.ms, 0.99));
    }
}

}  // namespace

int main(int argc, char** argv) {
    try {
        if (argc == 4 && std::string(argv[1]) == "--make-game") return makeGame(uint32_t(std::stoul(argv[2])), argv[3]);
        std::string database, only;
        for (int i = 1; i + 1 < argc; i += 2) {
            if (std::string(argv[i]) == "--database") database = argv[i + 1];
            if (std::string(argv[i]) == "--only") only = argv[i + 1];
        }
        if (only.empty() || only == "verify") verifyFigures(argv[0], 20);
        if (only.empty() || only == "submit") {
            submitFigures(database, 100, 32, 1);
            if (!database.empty()) submitFigures(database, 100, 32, 2);
        }
        if (only.empty() || only == "page") pageFigures(database);
        if (only.empty() || only == "board") boardFigures(database, 1000000, 4000);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "morvathelquint-board-bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
