/*
 * Drives the board and the headless runner as child processes and hands the test cases plain
 * values to check. Spawning and reaping sit in two private helpers that both the run-to-the-end
 * path and the long-lived server use, so exit statuses read the same everywhere. Honest runs come
 * from replaying fixed keys through the runner and reading its state dump. A server's constructor
 * returns once the board has printed its address; after that its port serves the HTTP client, the
 * raw byte exchange and the look into the kernel's socket table.
 */
#include "board/support.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <utility>  // before Asio, whose awaitable.hpp needs it in C++20

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

#include "board/jail.h"
#include "ports/common/board_rules.h"
#include "ports/common/replay.h"

extern char** environ;

namespace boardtest {

namespace {

// Other descriptors are handed on (the jail's cases need it) unless onlyStreams; errors: a
// file for standard error.
pid_t spawn(const std::vector<std::string>& args, int in, int out, bool onlyStreams = false,
            const std::string& errors = "") {
    // The actions run in the child in the order they are added. The copies dup2 makes on 0 and 1
    // do not carry FD_CLOEXEC, so they outlive the exec although the pipe ends themselves were
    // opened with O_CLOEXEC. A negative in or out leaves that stream as inherited.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (in >= 0) posix_spawn_file_actions_adddup2(&actions, in, 0);
    if (out >= 0) posix_spawn_file_actions_adddup2(&actions, out, 1);
    // Must follow the two dup2 actions: it closes everything from 3 up, which normally includes
    // the pipe ends they copy from.
    if (onlyStreams) posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    if (!errors.empty())
        posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // argv needs writable, null-terminated strings, so they point into this copy, which has to
    // live until posix_spawn returns. args[0] must be a path, as PATH is not searched.
    std::vector<std::string> copy = args;
    std::vector<char*> argv;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) throw std::runtime_error("cannot start " + args[0]);
    return pid;
}

int reap(pid_t pid) {
    int status = 0;
    // A signal that interrupts the wait is no end of the child, so the wait is taken up again.
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    // Death by a signal is told apart from an exit as shells do it: SIGKILL (9) gives 137, SIGTERM
    // (15) gives 143.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

Outcome runProgram(const std::vector<std::string>& args, const std::string& input) {
    int in[2], out[2];
    // Without O_CLOEXEC the child would inherit in[1] too, and its own copy would keep its
    // standard input from ever ending.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    const pid_t pid = spawn(args, in[0], out[1]);
    // The parent gives up the child's ends: with out[1] still open here, the read loop below would
    // never see the end of the output.
    close(in[0]);
    close(out[1]);
    std::size_t sent = 0;
    while (sent < input.size()) {
        const ssize_t n = write(in[1], input.data() + sent, input.size() - sent);
        if (n <= 0) break;
        // A pipe may take part of what is offered, so the next write starts after what has gone.
        sent += std::size_t(n);
    }
    close(in[1]);
    Outcome o;
    char buffer[4096];
    // The output is drained before the child is reaped; a child blocked on a full pipe would
    // otherwise never exit.
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) o.out.append(buffer, std::size_t(n));
    close(out[0]);
    o.status = reap(pid);
    return o;
}

namespace {

// The two presses at tick 10 have no release, so those keys stay down for the rest of the run.
// Tick 10 is also where honestRun starts its search.
const char* const HonestKeys = "3 press select;4 release select;6 press select;7 release select;10 press digit5;10 press digit2";

// One run of the runner from the board's settings; its replay and state dump.
std::pair<std::string, nlohmann::json> record(uint32_t seed, uint32_t ticks, const std::string& keys = HonestKeys) {
    test::Workspace work;
    if (auto problem = ports::restoreSettings(work.settings(), board::boardSettings())) throw std::runtime_error(*problem);
    const std::filesystem::path replay = work.path() / "run.replay";
    // The two results come back by different ways: the replay through a file in the workspace, the
    // state dump as JSON on standard output.
    const Outcome o = runProgram(
        {MORVATHELQUINT_HEADLESS, "--seed", std::to_string(seed), "--settings", work.settings().string(), "--ticks",
         std::to_string(ticks), "--key", keys, "--record",
         replay.string(), "--dump", "-"});
    if (o.status != 0) throw std::runtime_error("the headless runner failed");
    std::ifstream in(replay);
    return {std::string(std::istreambuf_iterator<char>(in), {}), nlohmann::json::parse(o.out)};
}

}  // namespace

std::string recordRun(uint32_t seed, uint32_t ticks, const std::string& keys) { return record(seed, ticks, keys).first; }

Run honestRun(uint32_t seed, uint32_t ticks) {
    constexpr uint32_t GameOverScreen = 4, Longest = 2000;
    if (ticks == 0) {
        // No key comes after the start, so once over the run stays over: the
        // first tick of the game over is found by halving.
        const auto over = [&](uint32_t t) { return record(seed, t).second.at("screenState") == GameOverScreen; };
        // The halving needs an upper end that is known to be over, so this is checked first.
        if (!over(Longest)) throw std::runtime_error("the honest run reached no game over");
        uint32_t low = 10, high = Longest;
        // The run is over at high, and not over at any tick from 10 up to just below low. From 10
        // and 2000 the middle is 1005: over there makes high 1005, otherwise low becomes 1006.
        // Each step is a whole run of the runner, and at most eleven are needed.
        while (low < high) {
            const uint32_t middle = (low + high) / 2;
            if (over(middle))
                high = middle;
            else
                low = middle + 1;
        }
        ticks = high + 3;
    }
    // The probes' replays are dropped; the one returned is recorded afresh at the final length, so
    // replay, score and ticks belong to the same run.
    auto [replay, state] = record(seed, ticks);
    return Run{replay, state.at("Settings").at("hiscores").at(0).get<int64_t>(), ticks};
}

namespace {

// A board that never answers fails the case rather than hanging the suite.
void giveUpAfterAMinute(int fd) {
    // A blocked read that runs out of time fails with EAGAIN, which rawExchange reports as
    // timedOut.
    const timeval minute{60, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &minute, sizeof minute);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &minute, sizeof minute);
}

}  // namespace

Response request(uint16_t port, const std::string& method, const std::string& target, const std::string& body,
                 const std::map<std::string, std::string>& headers) {
    namespace beast = boost::beast;
    namespace http = beast::http;
    boost::asio::io_context io;
    beast::tcp_stream stream(io);
    stream.connect(boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), port));
    auto req = std::make_shared<http::request<http::string_body>>(http::string_to_verb(method), target, 11);
    req->set(http::field::host, "127.0.0.1");
    for (const auto& [field, value] : headers) req->set(field, value);
    req->body() = body;
    // Sets Content-Length from the body, so it has to come after the body is in place.
    req->prepare_payload();
    // Asio's own reads wait without end: the deadline is the stream's, on its asynchronous calls.
    beast::flat_buffer buffer;
    http::response_parser<http::string_body> parser;
    // Raises Beast's default limit on a response body to 64 MiB, past which the read fails.
    parser.body_limit(64u << 20);
    beast::error_code readError;
    // Set once for both operations, so the write and the read share one minute.
    stream.expires_after(std::chrono::minutes(1));
    http::async_write(stream, *req, [&, req](beast::error_code, std::size_t) {
        // a refused body may be cut off: the answer still comes
        http::async_read(stream, buffer, parser, [&](beast::error_code ec, std::size_t) { readError = ec; });
    });
    // Returns when no operation is left, so readError and the parser are final below, and the
    // locals the handlers refer to outlive them.
    io.run();
    if (readError) throw beast::system_error(readError);
    Response r;
    r.status = parser.get().result_int();
    // A header sent more than once keeps its last value here, under the name as the board spelled
    // it.
    for (const auto& field : parser.get()) r.headers[std::string(field.name_string())] = std::string(field.value());
    r.body = parser.get().body();
    return r;
}

Exchange rawExchange(uint16_t port, const std::string& bytes) {
    boost::asio::io_context io;
    boost::asio::ip::tcp::socket socket(io);
    socket.connect({boost::asio::ip::make_address("127.0.0.1"), port});
    giveUpAfterAMinute(socket.native_handle());
    boost::system::error_code ec;
    boost::asio::write(socket, boost::asio::buffer(bytes), ec);  // a board that closes early may refuse the rest
    Exchange e;
    for (char buffer[4096];;) {
        // A plain read() obeys the socket's receive timeout. The minute starts anew with each
        // read, so it measures silence, not the whole exchange.
        const ssize_t n = ::read(socket.native_handle(), buffer, sizeof buffer);
        if (n > 0) {
            e.answer.append(buffer, std::size_t(n));
            continue;
        }
        // An orderly close gives 0 and a reset gives another errno; both end the exchange with
        // timedOut false.
        e.timedOut = n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
        break;
    }
    return e;
}

const char* jailSkipReason() {
    return board::landlockAbi()
               ? nullptr
               : "this kernel has no Landlock (or it is turned off, as in some containers): the board's "
                 "tests run it with --no-jail";
}

nlohmann::json escapeTrial(const std::string& out) {
    nlohmann::json all = nlohmann::json::object();
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        // With exceptions off, a bad line gives a discarded value, which is no object. Valid JSON
        // such as a bare number goes to "unread" as well, and a later such line replaces an
        // earlier one.
        const auto j = nlohmann::json::parse(line, nullptr, false);
        if (j.is_object())
            all.update(j);
        else
            all["unread"] = line;
    }
    return all;
}

board::SandboxLimits sandboxLimits() {
    board::SandboxLimits limits;
    limits.jailRequired = board::landlockAbi() > 0;
    return limits;
}

std::string database(const std::filesystem::path& folder) {
    // A variable set to an empty string counts as unset.
    if (const char* chosen = std::getenv("MORVATHELQUINT_BOARD_DATABASE"); chosen && *chosen) return chosen;
    return (folder / "board.sqlite").string();
}

namespace {

struct TcpEntry {
    uint16_t local = 0, remote = 0;
    int state = 0;  // 0A listening, 01 established
    unsigned long rxQueue = 0, inode = 0;
};

// The IPv4 TCP sockets on 127.0.0.1, as /proc/net/tcp lists them.
std::vector<TcpEntry> loopbackSockets() {
    std::ifstream file("/proc/net/tcp");
    std::vector<TcpEntry> entries;
    std::string line;
    std::getline(file, line);  // the column names
    while (std::getline(file, line)) {
        unsigned localAddress = 0, local = 0, remoteAddress = 0, remote = 0, state = 0;
        // The starred conversions are skipped and not counted, so a line read in full gives 8.
        unsigned long txQueue = 0, rxQueue = 0, inode = 0;
        // sl local rem st tx:rx tr:when retrnsmt uid timeout inode
        if (std::sscanf(line.c_str(), " %*d: %8X:%4X %8X:%4X %2X %8lX:%8lX %*X:%*X %*X %*u %*u %lu", &localAddress,
                        &local, &remoteAddress, &remote, &state, &txQueue, &rxQueue, &inode) != 8)
            continue;
        // The kernel prints the address word as it lies in memory, 0100007F on a little-endian
        // machine, hence htonl. Ports are already in host order: 1F90 is 8080.
        if (localAddress != htonl(INADDR_LOOPBACK)) continue;
        entries.push_back({uint16_t(local), uint16_t(remote), int(state), rxQueue, inode});
    }
    return entries;
}

bool ownsSocket(pid_t pid, unsigned long inode) {
    const std::string wanted = "socket:[" + std::to_string(inode) + "]";
    std::error_code ec;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        // A descriptor may close between the listing and this read; the error then leaves an empty
        // path, which matches nothing.
        std::error_code linkError;
        if (std::filesystem::read_symlink(fd.path(), linkError).string() == wanted) return true;
    }
    return false;
}

}  // namespace

// Both ends of a loopback connection are in the table; asking for the server's port as the local
// one picks its end. A connection not yet accepted is listed as established too, but belongs to no
// process, so the inode is looked up among the server's files. The answer holds for one moment.
bool hasTakenAndRead(pid_t server, uint16_t port, uint16_t clientPort) {
    for (const TcpEntry& e : loopbackSockets())
        if (e.local == port && e.remote == clientPort && e.state == 0x01)
            return e.rxQueue == 0 && ownsSocket(server, e.inode);
    return false;
}

bool listensOn(uint16_t port) {
    const auto entries = loopbackSockets();
    return std::any_of(entries.begin(), entries.end(),
                       [&](const TcpEntry& e) { return e.local == port && e.state == 0x0A; });
}

Server::Server(const std::string& database, const std::vector<std::string>& options, const std::string& program,
               const std::string& errors) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    std::vector<std::string> args{program.empty() ? std::string(MORVATHELQUINT_BOARD) : program, "--listen",
                                  "127.0.0.1:0", "--database", database};
    args.insert(args.end(), options.begin(), options.end());
    if (!board::landlockAbi()) args.push_back("--no-jail");  // see jailSkipReason
    // The board holds only what it opens itself (the test runner's may lack FD_CLOEXEC).
    pid_ = spawn(args, -1, out[1], true, errors);
    // Leaves the child as the holder of the write end, so a board that dies before its first line
    // ends the loop below instead of blocking it.
    close(out[1]);
    std::string line;
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
    close(out[0]);
    const std::size_t colon = line.rfind(':');
    if (!line.starts_with("listening on ") || colon == std::string::npos) throw std::runtime_error("the board did not start: " + line);
    port_ = uint16_t(std::stoi(line.substr(colon + 1)));
}

int Server::stop() {
    if (pid_ < 0) return -1;
    kill(pid_, SIGTERM);
    const int status = reap(pid_);
    // Once reaped, the number may be given to another process, so it is forgotten before the
    // destructor could signal it.
    pid_ = -1;
    return status;
}

void Server::kill9() {
    if (pid_ < 0) return;
    kill(pid_, SIGKILL);
    reap(pid_);
    pid_ = -1;
}

// A server still running here is killed outright; a case that needs an orderly end or the exit
// status calls stop() first.
Server::~Server() {
    if (pid_ >= 0) {
        kill(pid_, SIGKILL);
        reap(pid_);
    }
}

}  // namespace boardtest
