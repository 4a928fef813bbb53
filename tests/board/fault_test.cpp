// The board in this process, on a store that fails or hangs when told to: a
// database outage (a full disk, a stopped server) cannot be had on demand.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <future>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "board/server.h"
#include "board/service.h"
#include "board/support.h"
#include "ports/common/board_rules.h"

namespace {

using Json = nlohmann::json;
using boardtest::request;

// The real store behind a door that can fail every call, or hold every call
// until let go.
class FaultyStore final : public board::Store {
public:
    explicit FaultyStore(std::unique_ptr<board::Store> store) : store_(std::move(store)) {}
    std::atomic<bool> failing{false};
    void hang() {
        std::lock_guard lock(mutex_);
        hung_ = true;
    }
    void release() {
        std::lock_guard lock(mutex_);
        hung_ = false;
        changed_.notify_all();
    }
    // Calls waiting at the door while hung.
    int held() {
        std::lock_guard lock(mutex_);
        return held_;
    }

    board::Ticket addTicket(const std::string& id, uint32_t seed, const std::string& client, int64_t localMs) override {
        return enter(), store_->addTicket(id, seed, client, localMs);
    }
    board::Claimed claimTicket(const std::string& id, const std::string& hash, int64_t localMs) override {
        return enter(), store_->claimTicket(id, hash, localMs);
    }
    void spendTicket(const std::string& id, int64_t localMs) override { enter(), store_->spendTicket(id, localMs); }
    std::optional<board::Entry> addEntry(const board::NewEntry& entry, int64_t localMs) override {
        return enter(), store_->addEntry(entry, localMs);
    }
    std::vector<board::Entry> board(int limit, std::optional<int64_t> after, bool links) override {
        return enter(), store_->board(limit, after, links);
    }
    std::optional<board::Entry> entry(int64_t id) override { return enter(), store_->entry(id); }
    std::optional<std::string> replay(int64_t id) override { return enter(), store_->replay(id); }
    std::optional<std::string> nameLike(const std::string& name) override { return enter(), store_->nameLike(name); }
    int64_t entries() override { return enter(), store_->entries(); }
    int schemaVersion() override { return enter(), store_->schemaVersion(); }

private:
    void enter() {
        {
            std::unique_lock lock(mutex_);
            ++held_;
            changed_.wait(lock, [&] { return !hung_; });
            --held_;
        }
        if (failing) throw board::StoreError("SQLite: database or disk is full");
    }
    std::unique_ptr<board::Store> store_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool hung_ = false;
    int held_ = 0;
};

// The board serving the faulty store on a free port, in a thread of its own.
// Its clock runs a minute a reading, so runs may be sent at once.
class LocalBoard {
public:
    LocalBoard(board::ServerOptions options, const std::filesystem::path& site = {})
        : store_(board::openStore((work_.path() / "board.sqlite").string())),
          service_(store_, {MORVATHELQUINT_VERIFIER, {}, [this] { return clock_ += 60000; }, true}) {
        options.address = "127.0.0.1";
        options.port = 0;
        options.site = site;
        options.signals = false;  // the test program's own
        std::promise<uint16_t> port;
        options.started = [&](uint16_t p, std::function<void()> stop) {
            stop_ = std::move(stop);
            port.set_value(p);
        };
        options_ = std::move(options);
        thread_ = std::thread([this] { board::serve(service_, options_); });
        port_ = port.get_future().get();
    }
    ~LocalBoard() {
        store_.release();
        stop_();
        thread_.join();
    }
    uint16_t port() const { return port_; }
    FaultyStore& store() { return store_; }

private:
    test::Workspace work_;
    FaultyStore store_;
    std::atomic<int64_t> clock_{1800000000000};
    board::Service service_;
    board::ServerOptions options_;
    std::function<void()> stop_;
    std::thread thread_;
    uint16_t port_ = 0;
};

// A run for a ticket of the board's (a seed whose honest game ends in time; some play on).
std::string submission(uint16_t port) {
    for (;;) {
        const Json t = Json::parse(request(port, "POST", "/api/tickets").body);
        try {
            return Json{{"ticket", t.at("ticket")},
                        {"name", "Ann"},
                        {"build", board::thisBuild()},
                        {"replay", boardtest::honestRun(t.at("seed")).replay}}
                .dump();
        } catch (const std::runtime_error&) {
            // no game over in the runner's longest run: another ticket
        }
    }
}

TEST(BoardFaults, AFailingDatabaseIs503ToAskAgainAndSpendsNothing) {
    // One verifier and no queue: a slot kept by a failed request would refuse every later run.
    board::ServerOptions options;
    options.verifiers = 1;
    options.queue = 0;
    LocalBoard board(options);
    const std::string run = submission(board.port());
    board.store().failing = true;
    for (int i = 0; i < 3; ++i) {
        const auto r = request(board.port(), "POST", "/api/runs", run);
        EXPECT_EQ(r.status, 503u) << r.body;
        EXPECT_EQ(r.headers.at("Retry-After"), "5");
        EXPECT_EQ(Json::parse(r.body).at("status"), "database unreachable") << r.body;
    }
    EXPECT_EQ(request(board.port(), "POST", "/api/tickets").status, 503u);
    EXPECT_EQ(request(board.port(), "GET", "/api/board").status, 503u);
    const auto sick = request(board.port(), "GET", "/health");
    EXPECT_EQ(sick.status, 503u);
    EXPECT_EQ(Json::parse(sick.body).at("status"), "database unreachable");
    // Back: the same run, its ticket unspent, enters.
    board.store().failing = false;
    EXPECT_EQ(request(board.port(), "GET", "/health").status, 200u);
    const auto r = request(board.port(), "POST", "/api/runs", run);
    EXPECT_EQ(r.status, 201u) << r.body;
}

TEST(BoardFaults, AHungDatabaseHoldsNoRequestThread) {
    test::Workspace site;
    std::ofstream(site.path() / "index.html") << "page";
    board::ServerOptions options;
    options.databaseTimeout = std::chrono::milliseconds(500);
    LocalBoard board(options, site.path());
    board.store().hang();
    // More calls on the store than the board has threads of any kind, all held...
    std::vector<std::future<boardtest::Response>> held;
    for (int i = 0; i < 12; ++i)
        held.push_back(std::async(std::launch::async, [&] { return request(board.port(), "GET", "/api/board"); }));
    for (auto& h : held) EXPECT_EQ(h.get().status, 503u);  // each answered at the deadline
    ASSERT_GT(board.store().held(), 0);
    // ... and what needs no database is served at once, /health says why it cannot be.
    EXPECT_EQ(request(board.port(), "GET", "/nowhere").status, 404u);
    EXPECT_EQ(request(board.port(), "GET", "/play/").body, "page");
    const auto health = request(board.port(), "GET", "/health");
    EXPECT_EQ(health.status, 503u);
    EXPECT_NE(health.body.find("did not answer within 500 ms"), std::string::npos) << health.body;
    ASSERT_GT(board.store().held(), 0);
    board.store().release();
    EXPECT_EQ(request(board.port(), "GET", "/health").status, 200u);
    EXPECT_EQ(request(board.port(), "GET", "/api/board").status, 200u);
}

}  // namespace
