// The clients' side of the board: its checks of addresses and names, the
// kept run's file, answers from something that is not an honest board, and
// `morvathelquint-board ticket` and `submit` against the real board.
#include <gtest/gtest.h>

#include <utility>  // before Asio, whose awaitable.hpp needs it in C++20

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "board/client_commands.h"
#include "board/support.h"
#include "ports/common/board_client.h"
#include "ports/common/board_rules.h"
#include "ports/common/kept_run.h"

namespace {

using Json = nlohmann::json;
using board::RunAnswer;

TEST(BoardClient, AddressesAndNamesAreCheckedBeforeAnythingIsSent) {
    for (const char* good : {"http://127.0.0.1:8080", "https://board.example.org/", "http://[::1]:9000/hiscores"})
        EXPECT_EQ(board::boardUrlProblem(good), std::nullopt) << good;
    const std::pair<const char*, const char*> bad[] = {
        {"", "empty"},
        {"127.0.0.1:8080", "not a URL"},
        {"ftp://127.0.0.1/", "must start with http:// or https://"},
        {"file:///etc/passwd", "must start with http:// or https://"},
        {"http://user:secret@127.0.0.1/", "user name"},
        {"http://127.0.0.1/?x=1", "query"},
        {"http://127.0.0.1/ a", "a space or a control character"},
        {"http://127.0.0.1/\x1b[2J", "a space or a control character"},
    };
    for (const auto& [url, why] : bad) {
        const auto problem = board::boardUrlProblem(url);
        ASSERT_TRUE(problem) << url;
        EXPECT_NE(problem->find(why), std::string::npos) << url << ": " << *problem;
    }
    EXPECT_TRUE(board::boardUrlProblem("http://x/" + std::string(3000, 'a')));

    for (const char* good : {"Ann", "  Ann  ", "Zoë <b>", "sixteen letters!", "' OR 1=1 --"})
        EXPECT_EQ(board::nameProblem(good), std::nullopt) << good;
    const std::pair<std::string, const char*> badNames[] = {
        {"", "empty"}, {"   ", "empty"}, {"seventeen letters", "longer than 16"},
        {"a\nb", "control"}, {"a\x7f", "control"}, {"a\xc2\x85", "control"}, {"\xff\xfe", "not UTF-8"},
    };
    for (const auto& [name, why] : badNames) {
        const auto problem = board::nameProblem(name);
        ASSERT_TRUE(problem) << name;
        EXPECT_NE(problem->find(why), std::string::npos) << name << ": " << *problem;
    }
}

TEST(BoardClient, AKeptRunIsAReplayThatNamesItsTicketAndPlayer) {
    ports::Replay replay;
    replay.seed = 77;
    replay.settings = board::boardSettings();
    replay.events = {{3, 257, 86}, {10, 257, 50}};
    replay.ticks = 140;
    const std::string ticket(32, 'a');
    const std::string text = board::keptRunText(replay, ticket, "Ann # <b>");
    ports::Replay read;
    ASSERT_EQ(ports::parseReplay(text, "kept", read), std::nullopt) << text;
    EXPECT_EQ(read, replay) << "the comments change nothing of the run";
    const board::KeptRun kept = board::readKeptRun(text);
    EXPECT_EQ(kept.ticket, ticket);
    EXPECT_EQ(kept.name, "Ann # <b>");
    const board::KeptRun plain = board::readKeptRun(ports::formatReplay(replay));
    EXPECT_TRUE(plain.ticket.empty() && plain.name.empty()) << "a plain replay names neither";
}

// Answers every connection with the same bytes once it has read the request,
// or holds it without a word when the bytes are empty.
class CannedBoard {
public:
    explicit CannedBoard(std::string answer) : answer_(std::move(answer)), acceptor_(io_, {boost::asio::ip::make_address("127.0.0.1"), 0}) {
        thread_ = std::thread([this] { serve(); });
    }
    ~CannedBoard() {
        stopping_ = true;
        // A blocking accept does not end when the socket is closed: a last client wakes it.
        boost::system::error_code ignored;
        boost::asio::ip::tcp::socket waker(io_);
        waker.connect(acceptor_.local_endpoint(), ignored);
        thread_.join();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(acceptor_.local_endpoint().port()); }

private:
    void serve() {
        namespace http = boost::beast::http;
        while (!stopping_) {
            boost::system::error_code ec;
            boost::asio::ip::tcp::socket socket(io_);
            acceptor_.accept(socket, ec);
            if (ec || stopping_) return;
            boost::beast::flat_buffer buffer;
            http::request<http::string_body> request;
            http::read(socket, buffer, request, ec);
            if (answer_.empty()) {
                char byte;
                socket.read_some(boost::asio::buffer(&byte, 1), ec);  // until the client gives up
            } else {
                boost::asio::write(socket, boost::asio::buffer(answer_), ec);
            }
        }
    }
    std::string answer_;
    boost::asio::io_context io_;
    boost::asio::ip::tcp::acceptor acceptor_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

std::string answer(unsigned status, const std::string& body, const std::string& headers = "") {
    return "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n" + headers + "\r\n" + body;
}

TEST(BoardClient, AnAnswerIsTakenOnlyForWhatItProves) {
    struct Case {
        std::string bytes;
        RunAnswer::Kind kind;
        const char* reason;  // a part of it
        std::optional<uint32_t> retryAfter = std::nullopt;
    };
    const std::string huge(5000, 'x');
    const Case cases[] = {
        {answer(201, R"({"id": 4, "rank": 2, "score": 130, "name": "Ann"})"), RunAnswer::Entered, ""},
        {answer(201, "not JSON"), RunAnswer::NotDelivered, "answered 201 without an entry"},
        {answer(201, R"({"id": 4, "rank": "2", "score": 130})"), RunAnswer::NotDelivered, "without an entry"},
        {answer(201, R"({"id": 4, "rank": 0, "score": 130})"), RunAnswer::NotDelivered, "without an entry"},
        {answer(201, R"([1, 2])"), RunAnswer::NotDelivered, "without an entry"},
        {answer(422, R"({"error": "the replay ends before its game over"})"), RunAnswer::Refused, "ends before its game over"},
        {answer(409, "<html>no</html>"), RunAnswer::Refused, "the board answered 409"},
        {answer(422, Json{{"error", std::string(900, 'e')}}.dump()), RunAnswer::Refused, "eee..."},
        {answer(503, R"({"error": "full"})", "Retry-After: 7\r\n"), RunAnswer::NotDelivered, "busy", 7},
        {answer(429, "", "Retry-After: 99999999\r\n"), RunAnswer::NotDelivered, "busy", 3600},
        {answer(500, R"({"error": "the database failed"})"), RunAnswer::NotDelivered, "the database failed"},
        {answer(302, "", "Location: http://127.0.0.1:1/\r\n"), RunAnswer::NotDelivered, "answered 302"},
        {answer(201, huge), RunAnswer::NotDelivered, "larger than 1024 bytes"},
        // No length said: the body runs to the close, and is cut at the limit all the same.
        {"HTTP/1.1 201 X\r\nConnection: close\r\n\r\n" + huge, RunAnswer::NotDelivered, "larger than 1024 bytes"},
        {"not HTTP at all\r\n\r\n", RunAnswer::NotDelivered, "no answer"},
        {"", RunAnswer::NotDelivered, "no answer"},  // a board that never answers
    };
    board::ClientLimits limits;
    limits.answerBytes = 1024;
    limits.run = std::chrono::milliseconds(500);
    for (const Case& c : cases) {
        CannedBoard canned(c.bytes);
        board::Client client(canned.url(), limits);
        const RunAnswer a = client.submit(std::string(32, 'a'), "Ann", board::thisBuild(), "morvathelquint-replay 1\n");
        const std::string head = c.bytes.substr(0, 40);
        EXPECT_EQ(a.kind, c.kind) << head << ": " << a.reason;
        EXPECT_NE(a.reason.find(c.reason), std::string::npos) << head << ": " << a.reason;
        EXPECT_LE(a.reason.size(), 400u) << head;
        EXPECT_EQ(a.retryAfterSeconds, c.retryAfter) << head;
        if (c.kind == RunAnswer::Entered) {
            EXPECT_EQ(std::make_tuple(a.id, a.rank, a.score), std::make_tuple(int64_t(4), int64_t(2), int64_t(130)));
        }
    }
    // A ticket is taken only whole and well formed.
    const std::string tickets[] = {
        answer(201, R"({"ticket": "0123", "seed": 5, "issuedMs": 1, "build": "b", "settings": "00000000000000000000000008020000"})"),
        answer(201, R"({"ticket": "0123456789abcdef0123456789abcdef", "seed": -5, "issuedMs": 1, "build": "b", "settings": "00000000000000000000000008020000"})"),
        answer(201, R"({"ticket": "0123456789abcdef0123456789abcdef", "seed": 5, "issuedMs": 1, "build": "b", "settings": "0008020000"})"),
        answer(201, R"({"ticket": "0123456789abcdef0123456789abcdef", "seed": 5, "build": "b", "settings": "00000000000000000000000008020000"})"),
    };
    for (const std::string& bytes : tickets) {
        CannedBoard canned(bytes);
        const auto got = board::Client(canned.url(), limits).ticket();
        ASSERT_TRUE(std::holds_alternative<std::string>(got)) << bytes;
        EXPECT_NE(std::get<std::string>(got).find("is not a ticket"), std::string::npos) << std::get<std::string>(got);
    }
}

// The board and its client commands, as a player without the window uses them:
// a ticket, a run of the headless runner for its seed, and the run sent.
class BoardSubmit : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        work = new test::Workspace;
        server = new boardtest::Server(boardtest::database(work->path()), {"--per-minute", "1000"});
    }
    static void TearDownTestSuite() {
        delete server;
        delete work;
    }
    static std::string url() { return "http://127.0.0.1:" + std::to_string(server->port()); }
    static test::Workspace* work;
    static boardtest::Server* server;
};
test::Workspace* BoardSubmit::work = nullptr;
boardtest::Server* BoardSubmit::server = nullptr;

TEST_F(BoardSubmit, AHeadlessRunIsSentAndRefusalsAndFailuresAreTold) {
    // A ticket whose honest run is short: every run's game time must pass before it is sent.
    Json ticket;
    boardtest::Run run;
    std::chrono::steady_clock::time_point taken;
    do {
        const auto got = boardtest::runProgram({MORVATHELQUINT_BOARD, "ticket", url()});
        ASSERT_EQ(got.status, 0);
        taken = std::chrono::steady_clock::now();
        ticket = Json::parse(got.out);
        EXPECT_EQ(ticket.at("build"), board::thisBuild());
        run = boardtest::honestRun(ticket.at("seed").get<uint32_t>());
    } while (run.ticks > 250);
    const auto file = work->path() / "run.replay";
    std::ofstream(file) << run.replay;
    std::this_thread::sleep_until(taken + std::chrono::milliseconds(run.ticks * 30 + 100));

    const auto submit = [&](std::vector<std::string> more) {
        std::vector<std::string> args{MORVATHELQUINT_BOARD, "submit"};
        args.insert(args.end(), more.begin(), more.end());
        return boardtest::runProgram(args);
    };
    const std::string id = ticket.at("ticket");
    // A file that names no ticket needs one given.
    EXPECT_EQ(submit({url(), file.string()}).status, 2);
    const auto sent = submit({url(), file.string(), "--ticket", id, "--name", "Head <less>"});
    ASSERT_EQ(sent.status, 0) << sent.out;
    const Json entry = Json::parse(sent.out);
    EXPECT_EQ(entry.at("score").get<int64_t>(), run.score) << "the board's score is the runner's";
    EXPECT_EQ(entry.at("name"), "Head <less>");
    const auto stored = boardtest::request(server->port(), "GET", "/api/runs/" + std::to_string(entry.at("id").get<int64_t>()));
    EXPECT_EQ(Json::parse(stored.body).at("score").get<int64_t>(), run.score);

    // The same run sent again (its answer lost) is told its entry; another for the ticket is refused.
    const auto same = submit({url(), file.string(), "--ticket", id, "--name", "Ann"});
    ASSERT_EQ(same.status, 0) << same.out;
    EXPECT_EQ(Json::parse(same.out), entry);
    std::ofstream(file) << "# another\n" << run.replay;
    // Told, with a status for scripts: the board's refusal, and a board that is not there.
    const auto again = submit({url(), file.string(), "--ticket", id, "--name", "Ann"});
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(Json::parse(again.out).at("error"), "the ticket was used already");
    const auto nobody = submit({"http://127.0.0.1:1", file.string(), "--ticket", id, "--name", "Ann"});
    EXPECT_EQ(nobody.status, board::NotDeliveredStatus);
    EXPECT_EQ(boardtest::runProgram({MORVATHELQUINT_BOARD, "ticket", "http://127.0.0.1:1"}).status, board::NotDeliveredStatus);
}

}  // namespace
