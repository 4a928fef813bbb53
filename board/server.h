// The board's HTTP side: Boost.Beast on a fixed pool of threads, every read
// and write under a deadline, headers and bodies bounded, verifications in a
// pool of their own behind a queue of fixed size.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "board/service.h"

namespace board {

struct ServerOptions {
    std::string address = "127.0.0.1";
    uint16_t port = 8080;  // 0: any free port (printed when listening)
    int threads = 4;
    int verifiers = 2;  // runs played again at once
    int queue = 16;     // runs waiting beyond those; more get 503
    int perMinute = 30;  // tickets, and runs, a client address may ask for in a minute
    std::chrono::milliseconds timeout{10000};  // to read a request, or to write a reply
    std::chrono::milliseconds databaseTimeout{5000};  // for the store's answer; then 503
    int connections = 256;                            // open at once; more wait to be accepted
    uint64_t bodyBudget = 64u << 20;                  // bytes of request bodies read at once; more get 503
    bool trustProxy = false;                          // the client's address is the last of X-Forwarded-For
    bool signals = true;                              // SIGTERM and SIGINT drain
    std::filesystem::path site;  // the web page's files, served under /play/
    // Called once listening, with the port and a stop that drains as SIGTERM does
    // (callable from any thread; the tests run a board in their own process).
    std::function<void(uint16_t port, std::function<void()> stop)> started;
};

// Serves until SIGTERM or SIGINT, then finishes what it took and returns 0.
// Prints "listening on http://ADDRESS:PORT/" once it is.
int serve(Service& service, const ServerOptions& options);

}  // namespace board
