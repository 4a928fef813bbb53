// The board server as clients meet it, over HTTP on 127.0.0.1. The cases share
// one server and one database; runs must wait for real time to pass since
// their tickets, so every ticket the cases need is taken first and the wait
// is paid once.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <utility>  // before Asio, whose awaitable.hpp needs it in C++20

#include <boost/asio.hpp>
#include <boost/beast/core/detail/base64.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/zlib/inflate_stream.hpp>

#include <signal.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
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
        // A page of its own to link to, whether or not this build made the web page.
        std::filesystem::create_directories(work->path() / "site");
        std::ofstream(work->path() / "site/index.html") << "<!DOCTYPE html><title>page</title>";
        server = new boardtest::Server(boardtest::database(work->path()), options());
    }
    static std::vector<std::string> options() {
        return {"--timeout-ms", "1000", "--per-minute", "1000", "--site", (work->path() / "site").string()};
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
    server = new boardtest::Server(boardtest::database(work->path()), options());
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
        // An hour in the menus: a long verification, then a refusal. Short enough that
        // the runs ahead add little past the game time, however slow the build.
        const Json j = Json::parse(request(one.port(), "POST", "/api/tickets").body);
        const std::string replay = "morvathelquint-replay 1\nseed " + std::to_string(j.at("seed").get<uint32_t>()) +
                                   "\nsettings " + board::hexOf(board::boardSettings()) + "\nticks 120000\n";
        return submission({j.at("ticket"), 0, {}}, replay).dump();
    };
    // The quickest of three, as a loaded machine plays some slower than others.
    auto slow = std::chrono::steady_clock::duration::max();
    for (int i = 0; i < 3; ++i) {
        const std::string body = slowBody();
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(request(one.port(), "POST", "/api/runs", body).status, 422u);
        slow = std::min(slow, std::chrono::steady_clock::now() - started);
    }

    // A run whose game time is well ahead of the time since its ticket (it is sent at once).
    Ticket t;
    boardtest::Run run;
    do std::tie(t, run) = playable(one.port());
    while (std::chrono::steady_clock::now() - t.taken + std::chrono::seconds(1) >
           std::chrono::milliseconds(run.ticks * 30));
    // Enough slow runs ahead of it to outlast its game time twice.
    const int ahead = int(2 * std::chrono::milliseconds(run.ticks * 30) / slow) + 2;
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

// Descriptors a process holds, by number, with what each is (/proc/PID/fd).
std::map<int, std::string> descriptors(const std::string& pid) {
    std::map<int, std::string> held;
    for (const auto& link : std::filesystem::directory_iterator("/proc/" + pid + "/fd")) {
        std::error_code gone;  // the listing's own descriptor, closed by now
        const auto target = std::filesystem::read_symlink(link.path(), gone);
        if (!gone) held[std::stoi(link.path().filename().string())] = target.string();
    }
    return held;
}

TEST_F(BoardServer, TheVerifierHoldsNoneOfTheBoardsDescriptors) {
    test::Workspace own;
    // A stand-in for the child: the child's test mode, which tells what it was handed.
    const std::filesystem::path script = own.path() / "verifier.sh", seen = own.path() / "seen";
    const std::string database = boardtest::database(own.path());
    std::ofstream(script) << "#!/bin/sh\nexec " << MORVATHELQUINT_VERIFIER << " --try-escape '" << database << "' > '"
                          << seen.string() << "'\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    boardtest::Server board(database, {"--verifier", script.string()});
    // Another player's connection, taken and read: the server is past setting it up.
    boost::asio::io_context io;
    boost::asio::ip::tcp::socket other(io);
    other.connect({boost::asio::ip::make_address("127.0.0.1"), board.port()});
    boost::asio::write(other, boost::asio::buffer(std::string("GET / HTTP/1.1\r\n")));
    ASSERT_TRUE(eventually(
        [&] { return boardtest::hasTakenAndRead(board.pid(), board.port(), other.local_endpoint().port()); }));

    // Each of the board's own is closed when it starts a program: its database, its sockets.
    const std::string pid = std::to_string(board.pid());
    for (const auto& [fd, what] : descriptors(pid)) {
        if (fd <= 2) continue;
        std::ifstream info("/proc/" + pid + "/fdinfo/" + std::to_string(fd));
        std::string field;
        unsigned long flags = 0;
        while (info >> field)
            if (field == "flags:" && info >> std::oct >> flags) break;
        EXPECT_TRUE(flags & O_CLOEXEC) << fd << " " << what << " stays open in a program the board starts";
    }

    const auto [t, run] = playable(board.port());
    const auto sent = request(board.port(), "POST", "/api/runs", submission(t, run.replay).dump());
    EXPECT_EQ(sent.status, 422u) << sent.body;  // the stand-in gives no verdict
    std::ifstream answer(seen);
    const Json tried = boardtest::escapeTrial(std::string(std::istreambuf_iterator<char>(answer), {}));
    EXPECT_EQ(tried.value("inherited", Json()), Json::array()) << tried;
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

namespace {

// The status of each response in what a connection was answered, in order.
std::vector<std::string> statuses(std::string_view answer) {
    namespace http = boost::beast::http;
    std::vector<std::string> found;
    while (!answer.empty()) {
        http::response_parser<http::string_body> parser;
        parser.eager(true);
        boost::beast::error_code ec;
        const std::size_t used = parser.put(boost::asio::buffer(answer.data(), answer.size()), ec);
        if (ec || !parser.is_done()) {
            found.push_back("unreadable");
            break;
        }
        found.push_back(std::to_string(parser.get().result_int()));
        answer.remove_prefix(used);
    }
    return found;
}

TEST_F(BoardServer, AmbiguousFramingIs400AndTheConnectionClosed) {
    // Each head is followed by a ticket request: a board that reads the body's end where an
    // intermediary would not answers that hidden request too.
    const std::string hidden = "POST /api/tickets HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n";
    const std::string post = "POST /api/runs HTTP/1.1\r\nHost: x\r\n";
    const std::pair<const char*, std::string> cases[] = {
        {"identity", post + "Transfer-Encoding: identity\r\n\r\n"},
        {"gzip", post + "Transfer-Encoding: gzip\r\n\r\n"},
        {"chunked then identity", post + "Transfer-Encoding: chunked, identity\r\n\r\n"},
        {"gzip then chunked", post + "Transfer-Encoding: gzip, chunked\r\n\r\n0\r\n\r\n"},
        {"two fields", post + "Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n"},
        {"Content-Length then chunked", post + "Content-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n"},
        {"chunked then Content-Length", post + "Transfer-Encoding: chunked\r\nContent-Length: 5\r\n\r\n0\r\n\r\n"},
        {"identity and Content-Length", post + "Transfer-Encoding: identity\r\nContent-Length: 0\r\n\r\n"},
        {"a folded line", "GET /health HTTP/1.1\r\nHost: x\r\nX-Note: a\r\n b\r\n\r\n"},
        {"a folded line by a tab", "GET /health HTTP/1.1\r\nHost: x\r\nX-Note: a\r\n\tb\r\n\r\n"},
    };
    for (const auto& [what, head] : cases) {
        const auto e = boardtest::rawExchange(port(), head + hidden);
        EXPECT_FALSE(e.timedOut) << what << ": the connection was left open";
        EXPECT_EQ(statuses(e.answer), std::vector<std::string>{"400"}) << what << ":\n" << e.answer;
    }
    // A lone chunked is read, and the request after it is the next one.
    const auto chunked = boardtest::rawExchange(
        port(),
        "POST /api/tickets HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n"
        "GET /nowhere HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(statuses(chunked.answer), (std::vector<std::string>{"201", "404"})) << chunked.answer;
}

TEST_F(BoardServer, BodiesBeingReadShareABudget) {
    test::Workspace own;
    boardtest::Server small(boardtest::database(own.path()), {"--body-budget-mib", "8", "--per-minute", "1000"});
    const std::string head =
        "POST /api/runs HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Length: " + std::to_string(5u << 20) +
        "\r\n\r\n";
    // One body of 5 MiB on its way...
    boost::asio::io_context io;
    boost::asio::ip::tcp::socket first(io);
    first.connect({boost::asio::ip::make_address("127.0.0.1"), small.port()});
    boost::asio::write(first, boost::asio::buffer(head + "{"));
    ASSERT_TRUE(eventually(
        [&] { return boardtest::hasTakenAndRead(small.pid(), small.port(), first.local_endpoint().port()); }));
    // ... leaves too little for another: it is refused before its body is sent.
    const auto refused = boardtest::rawExchange(small.port(), head);
    EXPECT_FALSE(refused.timedOut);
    EXPECT_EQ(statuses(refused.answer), std::vector<std::string>{"503"}) << refused.answer;
    EXPECT_NE(refused.answer.find("Retry-After: 1"), std::string::npos) << refused.answer;
    // Once the first is answered its share is back.
    boost::asio::write(first, boost::asio::buffer(std::string((5u << 20) - 1, ' ')));
    char buffer[4096];
    boost::system::error_code ec;
    const std::size_t n = first.read_some(boost::asio::buffer(buffer), ec);
    EXPECT_EQ(statuses(std::string(buffer, n)), std::vector<std::string>{"400"});
    const auto after = boardtest::rawExchange(small.port(), head + std::string(5u << 20, ' '));
    EXPECT_EQ(statuses(after.answer), std::vector<std::string>{"400"}) << after.answer;
}

TEST_F(BoardServer, ConnectionsBeyondTheBoundWaitToBeAccepted) {
    test::Workspace own;
    boardtest::Server bounded(boardtest::database(own.path()), {"--connections", "2", "--timeout-ms", "300000"});
    const uint16_t at = bounded.port();
    boost::asio::io_context io;
    using boost::asio::ip::tcp;
    const tcp::endpoint board{boost::asio::ip::make_address("127.0.0.1"), at};
    tcp::socket a(io), b(io), waiting(io);
    a.connect(board);
    b.connect(board);
    for (tcp::socket* s : {&a, &b})
        ASSERT_TRUE(
            eventually([&] { return boardtest::hasTakenAndRead(bounded.pid(), at, s->local_endpoint().port()); }));
    const std::string health = "GET /health HTTP/1.1\r\nHost: x\r\n\r\n";
    waiting.connect(board);
    boost::asio::write(waiting, boost::asio::buffer(health));
    // A request answered on a held connection after the third arrived: by then the board
    // would have taken the third, had it room.
    boost::asio::write(a, boost::asio::buffer(health));
    char buffer[4096];
    ASSERT_GT(a.read_some(boost::asio::buffer(buffer)), 0u);
    EXPECT_FALSE(boardtest::hasTakenAndRead(bounded.pid(), at, waiting.local_endpoint().port()))
        << "a third connection was taken";
    b.close();
    const std::size_t n = waiting.read_some(boost::asio::buffer(buffer));
    EXPECT_EQ(statuses(std::string(buffer, n)), std::vector<std::string>{"200"});
}

TEST_F(BoardServer, OutOfDescriptorsTheAcceptorPausesAndComesBack) {
    if (MORVATHELQUINT_SANITIZED)
        GTEST_SKIP()
            << "the sanitizers' runtime needs descriptors of its own to check memory (and reports false faults)";
    test::Workspace own;
    const std::string log = (own.path() / "board.log").string();
    boardtest::Server board(boardtest::database(own.path()), {"--timeout-ms", "300000"}, "", log);
    using boost::asio::ip::tcp;
    boost::asio::io_context io;
    const tcp::endpoint at{boost::asio::ip::make_address("127.0.0.1"), board.port()};
    tcp::socket held(io);
    held.connect(at);
    ASSERT_TRUE(eventually(
        [&] { return boardtest::hasTakenAndRead(board.pid(), board.port(), held.local_endpoint().port()); }));
    // No descriptor left under the board's limit: the clients after this one cannot be taken.
    std::size_t open = 0;
    for ([[maybe_unused]] const auto& fd :
         std::filesystem::directory_iterator("/proc/" + std::to_string(board.pid()) + "/fd"))
        ++open;
    rlimit before{};
    ASSERT_EQ(::prlimit(board.pid(), RLIMIT_NOFILE, nullptr, &before), 0) << std::strerror(errno);
    const rlimit none{rlim_t(open), before.rlim_max};  // the soft limit: raised again by anyone
    ASSERT_EQ(::prlimit(board.pid(), RLIMIT_NOFILE, &none, nullptr), 0) << std::strerror(errno);
    std::vector<std::unique_ptr<tcp::socket>> waiting;
    for (int i = 0; i < 8; ++i) {
        waiting.push_back(std::make_unique<tcp::socket>(io));
        waiting.back()->connect(at);
    }
    const auto logged = [&] {
        std::ifstream in(log);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    EXPECT_TRUE(eventually([&] { return logged().find("accepts pause while it lasts") != std::string::npos; }))
        << logged();
    // A held connection is served meanwhile (by what needs no new descriptor).
    boost::asio::write(held, boost::asio::buffer(std::string("GET /nowhere HTTP/1.1\r\nHost: x\r\n\r\n")));
    char buffer[4096];
    EXPECT_EQ(statuses(std::string(buffer, held.read_some(boost::asio::buffer(buffer)))),
              std::vector<std::string>{"404"});
    // Descriptors back: the clients that waited are taken and answered.
    ASSERT_EQ(::prlimit(board.pid(), RLIMIT_NOFILE, &before, nullptr), 0) << std::strerror(errno);
    boost::asio::write(*waiting.back(), boost::asio::buffer(std::string("GET /nowhere HTTP/1.1\r\nHost: x\r\n\r\n")));
    EXPECT_EQ(statuses(std::string(buffer, waiting.back()->read_some(boost::asio::buffer(buffer)))),
              std::vector<std::string>{"404"});
    std::string all = logged();
    EXPECT_EQ(all.find("accepts pause"), all.rfind("accepts pause")) << "said more than once:\n" << all;
}

TEST_F(BoardServer, BehindATrustedProxyTheForwardedAddressIsTheClient) {
    test::Workspace own;
    boardtest::Server proxied(boardtest::database(own.path()), {"--trust-proxy", "--per-minute", "2"});
    const auto ticket = [&](const std::string& forwarded) {
        return request(proxied.port(), "POST", "/api/tickets", "", {{"X-Forwarded-For", forwarded}}).status;
    };
    EXPECT_EQ(ticket("192.0.2.1"), 201u);
    // What the client itself sent comes first; the proxy appends the address it saw.
    EXPECT_EQ(ticket("203.0.113.9, 192.0.2.1"), 201u);
    EXPECT_EQ(ticket("192.0.2.1"), 429u);
    EXPECT_EQ(ticket("192.0.2.1, 192.0.2.2"), 201u);
    // Without the header the peer's address counts (the proxy's own requests).
    EXPECT_EQ(request(proxied.port(), "POST", "/api/tickets").status, 201u);
}

TEST_F(BoardServer, WithoutSiteTheBoardServesThePageBesideIt) {
    // A copy of the program with a page beside it, and one with none.
    test::Workspace own;
    const std::filesystem::path with = own.path() / "with", without = own.path() / "without";
    for (const auto& folder : {with, without}) {
        std::filesystem::create_directories(folder);
        std::filesystem::copy_file(MORVATHELQUINT_BOARD, folder / "morvathelquint-board");
        std::filesystem::create_symlink(MORVATHELQUINT_VERIFIER, folder / "morvathelquint-verify-run");
    }
    std::filesystem::create_directories(with / "site");
    std::ofstream(with / "site/index.html") << "<!DOCTYPE html><title>the page</title>";
    boardtest::Server served((own.path() / "a.sqlite").string(), {}, (with / "morvathelquint-board").string());
    const auto page = request(served.port(), "GET", "/play/");
    EXPECT_EQ(page.status, 200u);
    EXPECT_EQ(page.body, "<!DOCTYPE html><title>the page</title>");
    EXPECT_NE(request(served.port(), "GET", "/").body.find("href=\"/play/\""), std::string::npos);
    boardtest::Server bare((own.path() / "b.sqlite").string(), {}, (without / "morvathelquint-board").string());
    EXPECT_EQ(request(bare.port(), "GET", "/play/").status, 404u);
    EXPECT_EQ(request(bare.port(), "GET", "/").body.find("/play/"), std::string::npos);
}

}  // namespace

namespace {

// The PostgreSQL cluster the case runs on, its postmaster and every backend,
// stopped (SIGSTOP) while this lives: a database that takes connections and
// answers nothing. postgresql_cluster.sh keeps its pid file beside the socket.
class StoppedCluster {
public:
    StoppedCluster() {
        const char* socket = std::getenv("PGHOST");
        if (!socket) throw std::runtime_error("PGHOST names no cluster");
        std::ifstream pidFile(std::filesystem::path(socket) / "postgresql.pid");
        pid_t postmaster = 0;
        if (!(pidFile >> postmaster) || postmaster <= 0) throw std::runtime_error("no postmaster pid");
        stop(postmaster);
        for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
            std::ifstream stat(entry.path() / "stat");
            std::string line;
            if (!std::getline(stat, line) || line.rfind(')') == std::string::npos) continue;
            char state = 0;
            pid_t parent = 0;
            if (std::sscanf(line.c_str() + line.rfind(')') + 1, " %c %d", &state, &parent) == 2 && parent == postmaster)
                stop(std::stoi(entry.path().filename().string()));
        }
    }
    ~StoppedCluster() {
        for (auto it = stopped_.rbegin(); it != stopped_.rend(); ++it) ::kill(*it, SIGCONT);
    }

private:
    void stop(pid_t pid) {
        if (::kill(pid, SIGSTOP) == 0) stopped_.push_back(pid);
    }
    std::vector<pid_t> stopped_;
};

TEST_F(BoardServer, AStoppedPostgresqlAnswers503AndTheBoardServesTheMomentItIsBack) {
    const std::string database = boardtest::database(work->path());
    if (!database.starts_with("postgresql:")) GTEST_SKIP() << "a case for PostgreSQL (board.server.postgresql)";
    boardtest::Server board(database, {"--database-timeout-ms", "1000"});
    ASSERT_EQ(request(board.port(), "GET", "/health").status, 200u);
    {
        StoppedCluster stopped;
        const auto health = request(board.port(), "GET", "/health");
        EXPECT_EQ(health.status, 503u) << health.body;
        EXPECT_EQ(Json::parse(health.body).at("status"), "database unreachable");
        EXPECT_EQ(request(board.port(), "POST", "/api/tickets").status, 503u);
        EXPECT_EQ(request(board.port(), "GET", "/nowhere").status, 404u);
    }
    EXPECT_TRUE(eventually([&] { return request(board.port(), "GET", "/health").status == 200; }));
    EXPECT_EQ(request(board.port(), "POST", "/api/tickets").status, 201u);
}

}  // namespace
