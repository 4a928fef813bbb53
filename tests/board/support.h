// What the board's tests share: honest runs from the headless runner, the
// board program as a child process, and a small HTTP client.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "../support.h"
#include "board/sandbox.h"

namespace boardtest {

// A run the headless runner recorded from the board's settings: start a game,
// hold fire and steer up into the UFOs until the last life is gone.
// Without a tick count it runs to three ticks past the game over.
struct Run {
    std::string replay;
    int64_t score = -1;  // the score the runner's game entered in its hiscores
    uint32_t ticks = 0;
};
Run honestRun(uint32_t seed, uint32_t ticks = 0);
// A replay of the runner from the board's settings with these keys ("TICK KIND CODE;...").
std::string recordRun(uint32_t seed, uint32_t ticks, const std::string& keys);

// Runs a program to its end; its standard output.
struct Outcome {
    int status = -1;
    std::string out;
};
Outcome runProgram(const std::vector<std::string>& args, const std::string& input = "");

struct Response {
    unsigned status = 0;
    std::map<std::string, std::string> headers;
    std::string body;
};
// Throws when the board does not answer within a minute.
Response request(uint16_t port, const std::string& method, const std::string& target, const std::string& body = "",
                 const std::map<std::string, std::string>& headers = {});
// Sends bytes as they are and reads until the board closes the connection (or
// a minute passes: then timedOut); everything it answered, as it came.
struct Exchange {
    std::string answer;
    bool timedOut = false;
};
Exchange rawExchange(uint16_t port, const std::string& bytes);

// Where the kernel cannot jail the verifier (no Landlock), the cases that show
// the jail are skipped with this reason, and the board and its verifier are
// started with --no-jail; nullptr where it can.
const char* jailSkipReason();
// What the child's test mode (--try-escape) printed, its lines as one object;
// a line that is no JSON is kept under "unread".
nlohmann::json escapeTrial(const std::string& out);
// The default limits, with the jail required only where the kernel has it.
board::SandboxLimits sandboxLimits();

// The database the server cases use: MORVATHELQUINT_BOARD_DATABASE when set
// (postgresql:// under pg_virtualenv, which names the cluster in PG* variables),
// else an SQLite file in folder.
std::string database(const std::filesystem::path& folder);

// What the kernel shows of the server's TCP sockets on 127.0.0.1 (/proc/net/tcp): whether
// it has taken the connection from clientPort to its port and read everything sent on it
// (its end is one of the process's files and holds no unread byte), and whether it still
// listens on its port.
bool hasTakenAndRead(pid_t server, uint16_t port, uint16_t clientPort);
bool listensOn(uint16_t port);

// The board serving a database on a free port, stopped with SIGTERM.
class Server {
public:
    // program: the board (the build tree's by default); errors: a file for its standard error.
    Server(const std::string& database, const std::vector<std::string>& options = {}, const std::string& program = "",
           const std::string& errors = "");
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;
    uint16_t port() const { return port_; }
    pid_t pid() const { return pid_; }
    // SIGTERM, then its exit status.
    int stop();
    // SIGKILL: nothing gets the chance to finish.
    void kill9();

private:
    pid_t pid_ = -1;
    uint16_t port_ = 0;
};

}  // namespace boardtest
