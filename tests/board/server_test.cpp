// The board server as clients meet it, over HTTP on 127.0.0.1. The cases share
// one server and one database; runs must wait for real time to pass since
// their tickets, so every ticket the cases need is taken first and the wait
// is paid once.
#include <gtest/gtest.h>

#include <utility>  // before Asio, whose awaitable.hpp needs it in C++20

#include <boost/asio.hpp>
#include <boost/beast/core/detail/base64.hpp>
#include <boost/beast/zlib/inflate_stream.hpp>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>
#include <thread>

#include "board/migrations.h"
#include "board/page.h"
#include "board/support.h"
#include "ports/common/board_rules.h"
#include "ports/common/kept_run.h"
#include "ports/common/replay.h"

namespace {

using Json = nlohmann::json;
using boardtest::request;

struct Ticket {
    std::string id;
    uint32_t seed = 0;
    std::chrono::steady_clock::time_point taken{};
};

// A ticket from the board at port, and an honest run for it that is short
// (a few seeds make long games, and every run's game time must pass before it is sent).
std::pair<Ticket, boardtest::Run> playable(uint16_t port) {
    for (;;) {
        const auto r = request(port, "POST", "/api/tickets");
        if (r.status != 201) throw std::runtime_error("no ticket: " + r.body);
        const Json j = Json::parse(r.body);
        EXPECT_EQ(j.at("build"), board::thisBuild());
        EXPECT_EQ(j.at("settings"), "00000000000000000000000008020000");
        EXPECT_EQ(j.at("options").at("rewind"), false);
        const Ticket t{j.at("ticket"), j.at("seed"), std::chrono::steady_clock::now()};
        auto run = boardtest::honestRun(t.seed);
        if (run.ticks <= 250) return {t, std::move(run)};
    }
}

// Polls the condition until it holds, for at most a minute.
template <typename Condition>
bool eventually(Condition condition) {
    for (const auto given = std::chrono::steady_clock::now();
         std::chrono::steady_clock::now() - given < std::chrono::minutes(1);) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return condition();
}

// The whole board, page by page.
Json allEntries(uint16_t port) {
    Json all = Json::array();
    for (std::string query = "?limit=100";;) {
        const Json page = Json::parse(request(port, "GET", "/api/board" + query).body);
        for (const auto& e : page.at("entries")) all.push_back(e);
        if (page.at("next").is_null()) return all;
        query = "?limit=100&after=" + std::to_string(page.at("next").get<int64_t>());
    }
}

Json submission(const Ticket& t, const std::string& replay, const std::string& name = "Ann") {
    return Json{{"ticket", t.id}, {"name", name}, {"build", board::thisBuild()}, {"replay", replay}};
}

class BoardServer : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        work = new test::Workspace;
        server = new boardtest::Server(boardtest::database(work->path()), {"--timeout-ms", "1000", "--per-minute", "1000"});
    }
    static void TearDownTestSuite() {
        delete server;
        delete work;
    }
    static uint16_t port() { return server->port(); }
    static boardtest::Response post(const Json& body) { return request(port(), "POST", "/api/runs", body.dump()); }
    static Json board(const std::string& query = "") {
        const auto r = request(port(), "GET", "/api/board" + query);
        EXPECT_EQ(r.status, 200u) << r.body;
        return Json::parse(r.body);
    }
    // A run may be sent once its game time has passed since its ticket.
    static void waitForRealTime(const Ticket& t, uint32_t ticks) {
        std::this_thread::sleep_until(t.taken + std::chrono::milliseconds(ticks * 30 + 100));
    }

    static test::Workspace* work;
    static boardtest::Server* server;
};
test::Workspace* BoardServer::work = nullptr;
boardtest::Server* BoardServer::server = nullptr;

std::string inflateLink(const std::string& link) {
    std::string data = link.substr(link.find("#replay=") + 8);
    for (char& c : data) c = c == '-' ? '+' : c == '_' ? '/' : c;
    while (data.size() % 4) data += '=';
    std::string packed(data.size(), '\0');
    packed.resize(boost::beast::detail::base64::decode(packed.data(), data.data(), data.size()).first);
    boost::beast::zlib::inflate_stream inflate;
    std::string text(1 << 20, '\0');
    boost::beast::zlib::z_params z;
    z.next_in = packed.data();
    z.avail_in = packed.size();
    z.next_out = text.data();
    z.avail_out = text.size();
    boost::beast::error_code ec;
    inflate.write(z, boost::beast::zlib::Flush::finish, ec);
    text.resize(z.total_out);
    return text;
}

TEST_F(BoardServer, HonestRunsEnterWithTheScoreTheBoardReached) {
    const auto [t, run] = playable(port());
    // Sent at once the run is faster than real time; the ticket is then spent.
    auto early = post(submission(t, run.replay));
    EXPECT_EQ(early.status, 422u);
    EXPECT_NE(early.body.find("is more than the time since its ticket"), std::string::npos) << early.body;

    const auto [honest, honestRun] = playable(port());
    const auto [markup, markupRun] = playable(port());
    waitForRealTime(markup, std::max(honestRun.ticks, markupRun.ticks));
    Json body = submission(honest, honestRun.replay, "  Ann  ");
    body["score"] = 999999;  // a claimed score is not read
    const auto r = post(body);
    ASSERT_EQ(r.status, 201u) << r.body;
    const Json entry = Json::parse(r.body);
    EXPECT_EQ(entry.at("score"), honestRun.score);
    EXPECT_EQ(entry.at("name"), "Ann");
    EXPECT_EQ(entry.at("gameMs"), honestRun.ticks * 30);
    EXPECT_GE(entry.at("rank").get<int>(), 1);
    const std::string id = std::to_string(entry.at("id").get<int64_t>());
    EXPECT_EQ(Json::parse(request(port(), "GET", "/api/runs/" + id).body), entry);
    EXPECT_EQ(request(port(), "GET", "/api/runs/" + id + "/replay").body, honestRun.replay);

    const auto m = post(submission(markup, markupRun.replay, "<b>'&\"</b>"));
    ASSERT_EQ(m.status, 201u) << m.body;
    const auto page = request(port(), "GET", "/");
    EXPECT_EQ(page.status, 200u);
    EXPECT_NE(page.body.find("&lt;b&gt;&#39;&amp;&quot;&lt;/b&gt;"), std::string::npos);
    EXPECT_EQ(page.body.find("<b>'&\"</b>"), std::string::npos);
    // The page's replay link carries the very run.
    const std::string link = board::watchLink(honestRun.replay);
    EXPECT_NE(page.body.find(board::htmlEscape(link)), std::string::npos);
    EXPECT_EQ(inflateLink(link), honestRun.replay);
}

TEST_F(BoardServer, RefusedRunsSayWhyAndStoreNothing) {
    const Json before = board("?limit=100");
    const auto [spare, run] = playable(port());
    struct Case {
        const char* what;
        std::function<std::string(const Ticket&, const boardtest::Run&)> body;
        unsigned status;
        const char* reason;
    } cases[] = {
        {"another seed", [&](const Ticket& t, const boardtest::Run&) { return submission(t, run.replay).dump(); }, 422, "not the ticket's"},
        {"another build",
         [&](const Ticket& t, const boardtest::Run& own) {
             Json j = submission(t, own.replay);
             j["build"] = "2.70-00000000";
             return j.dump();
         },
         422, "this board plays build"},
        {"a state load",
         [&](const Ticket& t, const boardtest::Run& own) {
             std::string replay = own.replay;
             replay.insert(replay.find("ticks"), "load-state 1\n");
             return submission(t, replay).dump();
         },
         422, "not a valid replay"},
        {"cut before the game over",
         [&](const Ticket& t, const boardtest::Run& own) {
             std::string replay = own.replay;
             return submission(t, replay.replace(replay.rfind("ticks "), std::string::npos, "ticks 50\n")).dump();
         },
         422, "ends before its game over"},
        {"a name too long", [&](const Ticket& t, const boardtest::Run&) { return submission(t, run.replay, std::string(17, 'x')).dump(); }, 422,
         "longer than 16"},
        {"a control character", [&](const Ticket& t, const boardtest::Run&) { return submission(t, run.replay, "a\tb").dump(); }, 422,
         "cannot be shown"},
        {"an unknown ticket", [&](const Ticket&, const boardtest::Run&) { return submission({std::string(32, '0'), 0}, run.replay).dump(); }, 404,
         "unknown"},
        {"malformed JSON", [&](const Ticket& t, const boardtest::Run&) { return "{\"ticket\": \"" + t.id + "\""; }, 400, "not JSON"},
        {"a malformed replay", [&](const Ticket& t, const boardtest::Run&) { return submission(t, "morvathelquint-replay 1\nseed x\n").dump(); }, 422,
         "not a valid replay"},
    };
    std::vector<Ticket> tickets;
    std::vector<boardtest::Run> runs;
    std::vector<std::string> bodies;
    uint32_t longest = run.ticks;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        auto [t, own] = playable(port());
        tickets.push_back(t);
        runs.push_back(own);
        longest = std::max(longest, own.ticks);
        bodies.push_back(cases[i].body(t, own));
    }
    waitForRealTime(tickets.back(), longest);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto r = request(port(), "POST", "/api/runs", bodies[i]);
        EXPECT_EQ(r.status, cases[i].status) << cases[i].what << ": " << r.body;
        EXPECT_NE(r.body.find(cases[i].reason), std::string::npos) << cases[i].what << ": " << r.body;
    }
    // Every ticket was spent whatever the outcome, the honest run's too.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        if (std::string(cases[i].what) == "an unknown ticket" || std::string(cases[i].what) == "malformed JSON") continue;
        const auto again = post(submission(tickets[i], boardtest::honestRun(tickets[i].seed).replay));
        EXPECT_EQ(again.status, 409u) << cases[i].what << ": " << again.body;
        EXPECT_NE(again.body.find("the ticket was used already"), std::string::npos);
    }
    EXPECT_EQ(board("?limit=100"), before);
}

TEST_F(BoardServer, OversizedBodiesAndSlowClientsAreDropped) {
    const auto big = request(port(), "POST", "/api/runs", std::string(8u << 20, 'x'));
    EXPECT_EQ(big.status, 413u);
    // A client that starts a request and then sends a byte a second is cut off.
    boost::asio::io_context io;
    boost::asio::ip::tcp::socket socket(io);
    socket.connect({boost::asio::ip::make_address("127.0.0.1"), port()});
    const auto start = std::chrono::steady_clock::now();
    boost::system::error_code ec;
    const std::string head = "GET /health HTTP/1.1\r\nHost: x\r\n";
    for (char c : head) {
        boost::asio::write(socket, boost::asio::buffer(&c, 1), ec);
        if (ec) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        if (std::chrono::steady_clock::now() - start > std::chrono::seconds(5)) break;
    }
    char byte;
    socket.read_some(boost::asio::buffer(&byte, 1), ec);
    EXPECT_TRUE(ec == boost::asio::error::eof || ec == boost::asio::error::connection_reset) << ec.message();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    // Headers have a limit of their own.
    const auto r = request(port(), "GET", "/health?" + std::string(16 * 1024, 'a'));
    EXPECT_EQ(r.status, 431u);
}

TEST_F(BoardServer, BoardPagesAreKeysetHighestFirstAndRestartsKeepEverything) {
    std::vector<Ticket> tickets;
    std::vector<std::string> replays;
    uint32_t longest = 0;
    for (int i = 0; i < 5; ++i) {
        const auto [t, run] = playable(port());
        tickets.push_back(t);
        replays.push_back(run.replay);
        longest = std::max(longest, run.ticks);
    }
    waitForRealTime(tickets.back(), longest);
    for (std::size_t i = 0; i < tickets.size(); ++i)
        ASSERT_EQ(post(submission(tickets[i], replays[i], "p" + std::to_string(i))).status, 201u);

    const Json all = board("?limit=100").at("entries");
    ASSERT_GE(all.size(), 5u);
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i].at("rank"), i + 1);
        if (i == 0) continue;
        const Json &a = all[i - 1], &b = all[i];
        EXPECT_TRUE(a.at("score") > b.at("score") || (a.at("score") == b.at("score") && a.at("id") < b.at("id")));
    }
    Json paged = Json::array();
    std::string query = "?limit=2";
    for (;;) {
        const Json page = board(query);
        for (const auto& e : page.at("entries")) paged.push_back(e);
        if (page.at("next").is_null()) break;
        query = "?limit=2&after=" + std::to_string(page.at("next").get<int64_t>());
    }
    EXPECT_EQ(paged, all);
    EXPECT_EQ(request(port(), "GET", "/api/board?limit=0").status, 400u);
    EXPECT_EQ(request(port(), "GET", "/api/board?after=x").status, 400u);

    EXPECT_EQ(server->stop(), 0);  // SIGTERM drains and exits 0
    delete server;
    server = new boardtest::Server(boardtest::database(work->path()), {"--timeout-ms", "1000", "--per-minute", "1000"});
    EXPECT_EQ(board("?limit=100").at("entries"), all);
    const Json health = Json::parse(request(port(), "GET", "/health").body);
    EXPECT_EQ(health.at("schema"), board::migrations().size());
    EXPECT_EQ(health.at("entries"), all.size());
}

TEST_F(BoardServer, KillNineKeepsEveryAcknowledgedEntryAndWhatWasNotAnsweredMaySendAgain) {
    test::Workspace own;
    const std::string database = boardtest::database(own.path());
    auto killed = std::make_unique<boardtest::Server>(database, std::vector<std::string>{"--per-minute", "1000", "--queue", "100"});
    const uint16_t at = killed->port();
    constexpr int Runs = 24, Clients = 8;
    std::vector<std::string> bodies;
    std::chrono::steady_clock::time_point last;
    uint32_t longest = 0;
    for (int i = 0; i < Runs; ++i) {
        const auto [t, run] = playable(at);
        last = t.taken;
        longest = std::max(longest, run.ticks);
        std::string name = "k";
        name += std::to_string(i);  // (GCC 12 sees a false overlap in "k" + to_string)
        bodies.push_back(submission(t, run.replay, name).dump());
    }
    waitForRealTime({"", 0, last}, longest);
    std::mutex mutex;
    std::map<int, Json> acknowledged;
    std::atomic<int> next{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < Clients; ++c)
        clients.emplace_back([&] {
            for (int i; (i = next++) < Runs;) {
                try {
                    const auto r = request(at, "POST", "/api/runs", bodies[std::size_t(i)]);
                    if (r.status != 201) continue;
                    std::lock_guard lock(mutex);
                    acknowledged[i] = Json::parse(r.body);
                } catch (const std::exception&) {
                    // the server is gone
                }
            }
        });
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::lock_guard lock(mutex);
        if (acknowledged.size() >= Runs / 2) break;
    }
    killed->kill9();
    for (auto& t : clients) t.join();
    killed.reset();
    ASSERT_GE(acknowledged.size(), std::size_t(Runs / 2));
    boardtest::Server again(database, {"--per-minute", "1000", "--queue", "100"});
    for (const auto& [i, entry] : acknowledged) {
        const auto r = request(again.port(), "GET", "/api/runs/" + std::to_string(entry.at("id").get<int64_t>()));
        ASSERT_EQ(r.status, 200u) << entry;
        const Json stored = Json::parse(r.body);
        EXPECT_EQ(stored.at("name"), entry.at("name"));
        EXPECT_EQ(stored.at("score"), entry.at("score"));
    }
    // Every run not answered is sent again, as a client told "not sent" does: whether the
    // board had not read it, had spent its ticket in the queue, or had stored it, it ends
    // on the board once.
    for (int i = 0; i < Runs; ++i) {
        if (acknowledged.count(i)) continue;
        const auto r = request(again.port(), "POST", "/api/runs", bodies[std::size_t(i)]);
        EXPECT_EQ(r.status, 201u) << "k" << i << ": " << r.body;
    }
    std::map<std::string, int> names;
    for (const Json& e : allEntries(again.port())) ++names[e.at("name").get<std::string>()];
    for (int i = 0; i < Runs; ++i) {
        std::string name = "k";
        name += std::to_string(i);
        EXPECT_EQ(names[name], 1) << name;
    }
}

TEST_F(BoardServer, SigtermFinishesTheRunItTookAndTakesNoMore) {
    test::Workspace own;
    const std::string database = boardtest::database(own.path());
    // A timeout far past the case's waits: only the drain can end the idle connection below.
    auto draining = std::make_unique<boardtest::Server>(
        database, std::vector<std::string>{"--per-minute", "1000", "--timeout-ms", "300000"});
    const uint16_t at = draining->port();
    const auto [t, run] = playable(at);
    waitForRealTime(t, run.ticks);
    const std::string body = submission(t, run.replay, "last").dump();
    const std::string head = "POST /api/runs HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + std::to_string(body.size()) +
                             "\r\n\r\n";
    boost::asio::io_context io;
    boost::asio::ip::tcp::socket socket(io);
    socket.connect({boost::asio::ip::make_address("127.0.0.1"), at});
    boost::system::error_code ec;
    boost::asio::write(socket, boost::asio::buffer(head + body.substr(0, 10)), ec);
    ASSERT_FALSE(ec) << ec.message();
    // The request has begun to arrive once the server holds the connection and has read what
    // was sent; a busy machine can take longer than any fixed pause to get there.
    ASSERT_TRUE(eventually([&] {
        return boardtest::hasTakenAndRead(draining->pid(), at, socket.local_endpoint().port());
    })) << "the server did not take the connection";
    // A connection that has sent nothing is waiting for a request that has not begun.
    boost::asio::ip::tcp::socket idle(io);
    idle.connect({boost::asio::ip::make_address("127.0.0.1"), at});
    ASSERT_TRUE(eventually([&] {
        return boardtest::hasTakenAndRead(draining->pid(), at, idle.local_endpoint().port());
    })) << "the server did not take the idle connection";
    idle.non_blocking(true);
    std::thread stop([&] { EXPECT_EQ(draining->stop(), 0); });
    // A new client is not taken any more once the signal has closed the port...
    EXPECT_TRUE(eventually([&] { return !boardtest::listensOn(at); })) << "SIGTERM did not close the port";
    EXPECT_THROW(request(at, "GET", "/health"), std::exception);
    // ... the idle one is closed while the begun one is still being waited for...
    EXPECT_TRUE(eventually([&] {
        char byte;
        boost::system::error_code idleError;
        idle.read_some(boost::asio::buffer(&byte, 1), idleError);
        return idleError == boost::asio::error::eof || idleError == boost::asio::error::connection_reset;
    })) << "the idle connection was left open";
    // ... the one that had begun is answered in full.
    boost::asio::write(socket, boost::asio::buffer(body.substr(10)), ec);
    EXPECT_FALSE(ec) << ec.message();
    std::string answer;
    for (char buffer[4096];;) {
        const std::size_t n = socket.read_some(boost::asio::buffer(buffer), ec);
        answer.append(buffer, n);
        if (ec) break;
    }
    stop.join();
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 201")) << answer;
    boardtest::Server again(database);
    const Json entries = Json::parse(request(again.port(), "GET", "/api/board?limit=100").body).at("entries");
    EXPECT_TRUE(std::any_of(entries.begin(), entries.end(), [](const Json& e) { return e.at("name") == "last"; }));
}

TEST_F(BoardServer, AReplayIsStoredInItsOwnFormWhateverWasSent) {
    const auto [t, run] = playable(port());
    ports::Replay parsed;
    ASSERT_FALSE(ports::parseReplay(run.replay, "run", parsed));
    // The kept run's lines, and a MiB of comments that deflate no smaller.
    std::mt19937 random(7);
    std::string noise;
    for (int line = 0; line < 256; ++line) {
        noise += "# ";
        for (int i = 0; i < 4000; ++i) noise += char('a' + random() % 26);
        noise += '\n';
    }
    std::string sent = board::keptRunText(parsed, t.id, "Ann");
    sent.insert(sent.find("ticks "), noise);
    // A NUL byte is refused at the door, before the ticket is looked at.
    std::string withNul = sent;
    withNul.insert(withNul.find("ticks "), std::string("# \0 cut here\n", 14));
    const auto nul = post(submission(t, withNul));
    EXPECT_EQ(nul.status, 400u);
    EXPECT_NE(nul.body.find("NUL byte"), std::string::npos) << nul.body;

    waitForRealTime(t, run.ticks);
    const auto r = post(submission(t, sent));
    ASSERT_EQ(r.status, 201u) << r.body;
    const std::string id = std::to_string(Json::parse(r.body).at("id").get<int64_t>());
    EXPECT_EQ(request(port(), "GET", "/api/runs/" + id + "/replay").body, board::keptRunText(parsed, t.id, "Ann"));
    const auto page = request(port(), "GET", "/");
    EXPECT_NE(page.body.find(board::htmlEscape(board::watchLink(ports::formatReplay(parsed)))), std::string::npos);
    EXPECT_LT(page.body.size(), 256u * 1024) << "the page carries what was sent";
}

// The rule's time runs from the ticket to the run's last byte: a run sent too soon is
// refused however long it then waits for a verifier behind others.
TEST_F(BoardServer, TheQueueForAVerifierIsNoGameTime) {
    test::Workspace own;
    boardtest::Server one(boardtest::database(own.path()),
                          {"--per-minute", "1000", "--verifiers", "1", "--queue", "1000"});
    const auto slowBody = [&] {
        // Four hours in the menus, less a tick: a long verification, then a refusal.
        const Json j = Json::parse(request(one.port(), "POST", "/api/tickets").body);
        const std::string replay = "morvathelquint-replay 1\nseed " + std::to_string(j.at("seed").get<uint32_t>()) +
                                   "\nsettings " + board::hexOf(board::boardSettings()) + "\nticks 479999\n";
        return submission({j.at("ticket"), 0, {}}, replay).dump();
    };
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(request(one.port(), "POST", "/api/runs", slowBody()).status, 422u);
    const auto slow = std::chrono::steady_clock::now() - started;

    // A run whose game time is well ahead of the time since its ticket (it is sent at once).
    Ticket t;
    boardtest::Run run;
    do std::tie(t, run) = playable(one.port());
    while (std::chrono::steady_clock::now() - t.taken + std::chrono::seconds(1) >
           std::chrono::milliseconds(run.ticks * 30));
    // Enough slow runs ahead of it to outlast its game time.
    const int ahead = int(std::chrono::milliseconds(run.ticks * 30) / slow) + 3;
    boost::asio::io_context io;
    std::vector<boost::asio::ip::tcp::socket> sockets;
    for (int i = 0; i < ahead; ++i) {
        const std::string body = slowBody();
        auto& socket = sockets.emplace_back(io);
        socket.connect({boost::asio::ip::make_address("127.0.0.1"), one.port()});
        boost::asio::write(socket,
                           boost::asio::buffer("POST /api/runs HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " +
                                               std::to_string(body.size()) + "\r\n\r\n" + body));
        ASSERT_TRUE(eventually(
            [&] { return boardtest::hasTakenAndRead(one.pid(), one.port(), socket.local_endpoint().port()); }));
    }
    const auto r = request(one.port(), "POST", "/api/runs", submission(t, run.replay).dump());
    EXPECT_EQ(r.status, 422u) << r.body;
    EXPECT_NE(r.body.find("is more than the time since its ticket"), std::string::npos) << r.body;
}

// A board whose clock is a minute fast, on the database of another: the database's
// clock dates tickets and arrivals for both.
TEST_F(BoardServer, BoardsOnOneDatabaseKeepItsClock) {
    const std::string database = boardtest::database(work->path());
    if (!database.starts_with("postgres")) GTEST_SKIP() << "an SQLite board is one machine's, with one clock";
    boardtest::Server fast(database, {"--per-minute", "1000", "--clock-offset-ms", "60000"});
    const auto [soon, soonRun] = playable(port());
    const auto [later, laterRun] = playable(fast.port());
    const auto early = request(fast.port(), "POST", "/api/runs", submission(soon, soonRun.replay).dump());
    EXPECT_EQ(early.status, 422u) << early.body;
    EXPECT_NE(early.body.find("is more than the time since its ticket"), std::string::npos) << early.body;
    waitForRealTime(later, laterRun.ticks);
    const auto honest = post(submission(later, laterRun.replay));
    EXPECT_EQ(honest.status, 201u) << honest.body;
}

TEST_F(BoardServer, UnknownPlacesAndMethods) {
    EXPECT_EQ(request(port(), "GET", "/api/runs/999999").status, 404u);
    EXPECT_EQ(request(port(), "GET", "/api/runs/x/replay").status, 404u);
    EXPECT_EQ(request(port(), "GET", "/api/tickets").status, 405u);
    EXPECT_EQ(request(port(), "DELETE", "/").status, 405u);
    EXPECT_EQ(request(port(), "GET", "/nowhere").status, 404u);
    EXPECT_EQ(request(port(), "GET", "/play/../board.sqlite").status, 404u);
}

// Browsers ask every site for its icon: the board's is the game's UFO, not a 404.
TEST_F(BoardServer, TheIconIsTheGamesUfo) {
    const auto icon = request(port(), "GET", "/favicon.ico");
    ASSERT_EQ(icon.status, 200u);
    EXPECT_EQ(icon.headers.at("Content-Type"), "image/png");
    ASSERT_GT(icon.body.size(), 24u);
    EXPECT_EQ(icon.body.substr(0, 8), "\x89PNG\r\n\x1a\n");
    // Its header: 32 x 32 pixels.
    EXPECT_EQ(icon.body.substr(16, 8), std::string("\0\0\0\x20\0\0\0\x20", 8));
}

}  // namespace
