#include "board/server.h"

#include <utility>  // before Asio, whose awaitable.hpp needs it in C++20

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <fcntl.h>

#include <atomic>
#include <cerrno>
#include <iostream>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "board/limits.h"
#include "board/page.h"
#include "board/request_door.h"
#include "board/site.h"
#include "ports/common/board_rules.h"

namespace board {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

constexpr std::size_t HeaderLimit = 8 * 1024;
// A replay of the largest size, with room for JSON's escapes of its line ends.
constexpr std::size_t BodyLimit = MaxReplayBytes + MaxReplayBytes / 4 + 4096;

class Session;

// Threads that call the store, so that a slow or hung database holds none of
// the request threads: a static file or a 404 never waits on it.
constexpr std::size_t DatabaseThreads = 8;

struct Shared {
    Service& service;
    const ServerOptions& options;
    asio::io_context& io;
    asio::thread_pool verifiers;
    asio::thread_pool database;
    std::atomic<int> pending{0};
    std::atomic<bool> draining{false};
    RateLimit tickets, runs;
    BodyBudget bodies;
    tcp::acceptor acceptor;
    asio::steady_timer acceptPause;  // on the acceptor's strand, like the acceptor
    bool starved = false;            // on the acceptor's strand: accepts failed for want of descriptors
    std::mutex mutex;
    std::set<std::weak_ptr<Session>, std::owner_less<std::weak_ptr<Session>>> sessions;
    int connections = 0;         // under mutex
    bool acceptWaiting = false;  // under mutex: accepts wait for a connection to close

    Shared(Service& s, const ServerOptions& o, asio::io_context& i)
        : service(s),
          options(o),
          io(i),
          verifiers(std::size_t(std::max(1, o.verifiers))),
          database(DatabaseThreads),
          tickets(o.perMinute),
          runs(o.perMinute),
          bodies(o.bodyBudget),
          acceptor(asio::make_strand(i)),
          acceptPause(acceptor.get_executor()) {}
};

void accept(Shared& shared);

// A verifier's place, running or waiting, from the admission to the run's
// reply: taken once and given back once, by its owner before the answer is
// sent, or by whichever handler held it when that is dropped, whatever is thrown.
class Slot {
public:
    static std::optional<Slot> take(std::atomic<int>& pending, int capacity) {
        if (++pending > capacity) {
            --pending;
            return std::nullopt;
        }
        return Slot(pending);
    }
    Slot(Slot&& other) noexcept : pending_(std::exchange(other.pending_, nullptr)) {}
    Slot& operator=(Slot&&) = delete;
    ~Slot() {
        if (pending_) --*pending_;
    }

private:
    explicit Slot(std::atomic<int>& pending) : pending_(&pending) {}
    std::atomic<int>* pending_;
};

// The answer to a request whose work failed: a database that failed is 503,
// to be asked again; anything else is the board's own fault.
Reply failure(const std::exception& e) {
    std::cerr << "morvathelquint-board: " << e.what() << "\n";
    if (dynamic_cast<const StoreError*>(&e)) return unreachable(e.what());
    return errorReply(500, "the board failed to answer");
}

class Session : public std::enable_shared_from_this<Session> {
public:
    Session(tcp::socket socket, Shared& shared)
        : stream_(std::move(socket)), shared_(shared), databaseDeadline_(stream_.get_executor()) {}

    void start() {
        {
            std::lock_guard lock(shared_.mutex);
            shared_.sessions.insert(weak_from_this());
        }
        asio::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->read(); });
    }
    ~Session() {
        std::lock_guard lock(shared_.mutex);
        shared_.sessions.erase(weak_from_this());
        --shared_.connections;
        if (shared_.acceptWaiting && !shared_.draining) {
            shared_.acceptWaiting = false;
            asio::post(shared_.acceptor.get_executor(), [&shared = shared_] { accept(shared); });
        }
    }
    // While draining: a connection waiting for a request that has not begun is closed.
    // Its wait is cancelled rather than the socket closed: bytes already taken from the
    // socket by a read whose handler has not run yet (a busy machine) still reach the
    // parser, and that request goes on; a wait that took nothing ends and closes.
    void closeIfIdle() {
        asio::dispatch(stream_.get_executor(), [self = shared_from_this()] {
            if (self->reading_ && self->inHead_ && self->buffer_.size() == 0) {
                beast::error_code ignored;
                self->stream_.socket().cancel(ignored);
            }
        });
    }

private:
    // A request is read in two steps: its head, which is checked before a
    // byte of its body is (framing, size, the bodies' budget), then its body.
    void read() {
        if (shared_.draining) return close();
        request_ = {};
        body_ = {};
        parser_.emplace();
        parser_->header_limit(HeaderLimit);
        parser_->body_limit(BodyLimit);
        reading_ = inHead_ = true;
        stream_.expires_after(shared_.options.timeout);
        readHead();
    }

    // Until the buffer holds a blank line (the head's end), or the head's limit without one.
    void readHead() {
        const std::string_view have(static_cast<const char*>(buffer_.data().data()), buffer_.size());
        if (const std::size_t end = have.find("\r\n\r\n"); end != std::string_view::npos) return onHead({}, end + 4);
        if (have.size() >= HeaderLimit) return onHead({}, 0);
        stream_.async_read_some(buffer_.prepare(HeaderLimit - have.size()),
                                [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                                    self->buffer_.commit(n);
                                    if (ec) return self->onHead(ec, 0);
                                    self->readHead();
                                });
    }

    static bool unreadable(beast::error_code ec) {
        return ec == http::error::bad_target || ec == http::error::bad_method || ec == http::error::bad_version ||
               ec == http::error::bad_field || ec == http::error::bad_value || ec == http::error::bad_content_length ||
               ec == http::error::bad_transfer_encoding || ec == http::error::bad_chunk ||
               ec == http::error::bad_chunk_extension || ec == http::error::bad_line_ending ||
               ec == http::error::bad_obs_fold;
    }

    // headBytes 0: the head is larger than the limit.
    void onHead(beast::error_code ec, std::size_t headBytes) {
        reading_ = inHead_ = false;
        if (ec) return close();  // the client left, or was too slow
        if (headBytes == 0) return send(errorReply(431, "the header is too large"), false);
        const std::string_view head(static_cast<const char*>(buffer_.data().data()), headBytes);
        if (foldedLines(head)) return send(errorReply(400, "the request folds a header line"), false);
        parser_->eager(false);
        const std::size_t used = parser_->put(asio::buffer(buffer_.data().data(), headBytes), ec);
        buffer_.consume(used);
        if (ec == http::error::body_limit)
            return send(errorReply(413, "the body is larger than " + std::to_string(BodyLimit) + " bytes"), false);
        if (ec == http::error::header_limit) return send(errorReply(431, "the header is too large"), false);
        if (ec || !parser_->is_header_done())
            return send(errorReply(400, "the request is not HTTP/1.1 the board can read"), false);
        if (auto problem = framingProblem(parser_->get().base())) return send(errorReply(400, *problem), false);
        const uint64_t body = parser_->chunked() ? BodyLimit : parser_->content_length().value_or(0);
        if (body > 0 && !shared_.bodies.take(body, body_)) {
            Reply busy = errorReply(503, "the board is reading too many requests at once; try again shortly");
            busy.headers.emplace_back("Retry-After", "1");
            return send(std::move(busy), false);
        }
        reading_ = true;
        http::async_read(stream_, buffer_, *parser_,
                         [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onRead(ec); });
    }

    void onRead(beast::error_code ec) {
        reading_ = false;
        if (ec == http::error::body_limit)
            return send(errorReply(413, "the body is larger than " + std::to_string(BodyLimit) + " bytes"), false);
        if (unreadable(ec)) return send(errorReply(400, "the request is not HTTP/1.1 the board can read"), false);
        if (ec) return close();  // the client left, or was too slow
        arrived_ = std::chrono::steady_clock::now();  // the last byte: real time stops here for a run
        request_ = parser_->release();
        keepAlive_ = request_.keep_alive();
        route();
    }

    void route() {
        const std::string_view target(request_.target().data(), request_.target().size());
        const std::size_t q = target.find('?');
        const std::string_view path = target.substr(0, q);
        const std::string query(q == std::string_view::npos ? std::string_view() : target.substr(q + 1));
        const http::verb method = request_.method();
        const bool get = method == http::verb::get || method == http::verb::head;
        Service& service = shared_.service;
        const std::string client = clientAddress(request_.base(), peer(), shared_.options.trustProxy);
        if (path == "/api/tickets") {
            if (method != http::verb::post) return send(errorReply(405, "use POST"));
            if (!shared_.tickets.allow(client)) return send(tooMany());
            return viaDatabase([&service, client] { return service.ticket(client); });
        }
        if (path == "/api/runs") {
            if (method != http::verb::post) return send(errorReply(405, "use POST"));
            if (!shared_.runs.allow(client)) return send(tooMany());
            return submit();
        }
        if (!get) return send(errorReply(405, "use GET"));
        if (path == "/api/board") return viaDatabase([&service, query] { return service.board(query); });
        if (path == "/health") return viaDatabase([&service] { return service.health(); });
        if (path == "/") return viaDatabase([&service, query] { return service.page(query); });
        if (path.starts_with("/api/runs/")) {
            std::string rest(path.substr(10));
            if (rest.ends_with("/replay"))
                return viaDatabase([&service, id = rest.substr(0, rest.size() - 7)] { return service.replay(id); });
            return viaDatabase([&service, rest] { return service.entry(rest); });
        }
        if (path == "/favicon.ico" && !faviconPng().empty())
            return send(Reply{200, "image/png", faviconPng(), {{"Cache-Control", "max-age=86400"}}});
        if (path == "/play") return send(redirect(std::string(PlayPath)));
        try {
            if (path.starts_with(PlayPath)) return send(siteFile(shared_.options.site, path.substr(PlayPath.size())));
        } catch (const std::exception& e) {
            return send(failure(e));
        }
        return send(errorReply(404, "no such page"));
    }

    // Runs work (a call on the store, giving a Reply) on the database's
    // threads and sends what it gives. A store that has not answered by the
    // deadline is answered 503 for; its late reply is dropped, and work whose
    // request was answered before it began is skipped. Either way answered
    // tells which came first.
    template <typename Work>
    void viaDatabase(Work work) {
        onDatabase([work = std::move(work)](const std::shared_ptr<Session>& self, const Answered& answered) mutable {
            Reply reply;
            try {
                reply = work();
            } catch (const std::exception& e) {
                reply = failure(e);
            }
            self->answer(answered, std::move(reply));
        });
    }

    using Answered = std::shared_ptr<std::atomic<bool>>;

    // job(self, answered) on a database thread, unless the deadline came first.
    template <typename Job>
    void onDatabase(Job job) {
        auto answered = std::make_shared<std::atomic<bool>>(false);
        databaseDeadline_.expires_after(shared_.options.databaseTimeout);
        databaseDeadline_.async_wait([self = shared_from_this(), answered](beast::error_code ec) {
            if (ec || answered->exchange(true)) return;
            self->send(unreachable("the database did not answer within " +
                                   std::to_string(self->shared_.options.databaseTimeout.count()) + " ms"));
        });
        asio::post(shared_.database, [self = shared_from_this(), answered, job = std::move(job),
                                      work = asio::make_work_guard(shared_.io)]() mutable {
            if (!*answered) job(self, answered);
        });
    }

    // From any thread: sends the reply unless the deadline's was sent.
    void answer(const Answered& answered, Reply reply) {
        if (answered->exchange(true)) return;
        asio::post(stream_.get_executor(), [self = shared_from_this(), reply = std::move(reply)]() mutable {
            self->databaseDeadline_.cancel();
            self->send(std::move(reply));
        });
    }

    void submit() {
        const int capacity = std::max(1, shared_.options.verifiers) + std::max(0, shared_.options.queue);
        // While draining, a request that had begun to arrive is still served: it was taken.
        auto slot = Slot::take(shared_.pending, capacity);
        if (!slot) {
            Reply busy = errorReply(503, "the board is busy verifying other runs; try again shortly");
            busy.headers.emplace_back("Retry-After", "5");
            return send(std::move(busy));  // the ticket is not spent: nothing was looked at
        }
        // The body goes with the work: the session may be reading its next request when it runs.
        onDatabase([slot = std::move(*slot), body = std::move(request_.body()), arrived = arrived_](
                       const std::shared_ptr<Session>& self, const Answered& answered) mutable {
            std::variant<Reply, Admitted> admitted;
            try {
                admitted = self->shared_.service.admit(body, arrived);
            } catch (const std::exception& e) {
                admitted = failure(e);
            }
            if (auto* refusal = std::get_if<Reply>(&admitted)) {
                { const Slot done = std::move(slot); }  // given back before the client hears
                return self->answer(answered, std::move(*refusal));
            }
            // Taken from the deadline before the verification, which has limits of its own.
            if (answered->exchange(true)) return;
            asio::post(self->stream_.get_executor(), [self] { self->databaseDeadline_.cancel(); });
            asio::post(self->shared_.verifiers,
                       [self, slot = std::move(slot), run = std::move(std::get<Admitted>(admitted)),
                        work = asio::make_work_guard(self->shared_.io)]() mutable {
                           Reply reply;
                           try {
                               reply = self->shared_.service.verifyAndEnter(run);
                           } catch (const std::exception& e) {
                               reply = failure(e);
                           }
                           { const Slot done = std::move(slot); }
                           asio::post(self->stream_.get_executor(),
                                      [self, reply = std::move(reply)]() mutable { self->send(std::move(reply)); });
                       });
        });
    }

    std::string peer() const {
        beast::error_code ec;
        const auto endpoint = stream_.socket().remote_endpoint(ec);
        return ec ? std::string("unknown") : endpoint.address().to_string();
    }

    static Reply tooMany() {
        Reply r = errorReply(429, "too many requests from this address; try again in a minute");
        r.headers.emplace_back("Retry-After", "60");
        return r;
    }

    static Reply redirect(const std::string& to) {
        Reply r{308, "text/plain; charset=utf-8", "", {}};
        r.headers.emplace_back("Location", to);
        return r;
    }

    void send(Reply reply, bool keepAlive = true) {
        // Answered: its body's memory, and its share of the budget, go back before the client hears.
        request_.body() = {};
        body_ = {};
        auto response = std::make_shared<http::response<http::string_body>>(http::status(reply.status), 11);
        response->set(http::field::content_type, reply.contentType);
        response->set(http::field::cache_control, reply.contentType.starts_with("application/json") ? "no-store" : "no-cache");
        response->set("X-Content-Type-Options", "nosniff");
        for (const auto& [field, value] : reply.headers) response->set(field, value);
        const bool head = request_.method() == http::verb::head;
        response->body() = std::move(reply.body);
        response->prepare_payload();
        if (head) response->body().clear();
        keepAlive_ = keepAlive && keepAlive_ && !shared_.draining;
        response->keep_alive(keepAlive_);
        stream_.expires_after(shared_.options.timeout);
        if (head) {
            auto serializer = std::make_shared<http::response_serializer<http::string_body>>(*response);
            http::async_write_header(stream_, *serializer,
                                     [self = shared_from_this(), response, serializer](beast::error_code ec, std::size_t) {
                                         self->onWrite(ec);
                                     });
            return;
        }
        http::async_write(stream_, *response, [self = shared_from_this(), response](beast::error_code ec, std::size_t) {
            self->onWrite(ec);
        });
    }

    void onWrite(beast::error_code ec) {
        if (ec || !keepAlive_) return close();
        read();
    }

    void close() {
        beast::error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
        stream_.socket().close(ignored);
    }

    beast::tcp_stream stream_;
    Shared& shared_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    BodyBudget::Hold body_;  // the budget the request's body takes until it is answered
    http::request<http::string_body> request_;
    asio::steady_timer databaseDeadline_;
    bool keepAlive_ = true;
    bool reading_ = false;
    std::chrono::steady_clock::time_point arrived_{};
    bool inHead_ = false;  // reading a request's head: it has begun once a byte of it is in the buffer
};

// Asio opens sockets without FD_CLOEXEC. The verification child is started
// with every descriptor above 2 closed as well: this covers any other program
// the board might start, and the moment before this call.
void closeOnExec(int fd) { ::fcntl(fd, F_SETFD, FD_CLOEXEC); }

// On the acceptor's strand. At the connections' bound the next accept waits
// for a connection to close; out of descriptors it waits a moment (the
// kernel's queue holds the clients meanwhile) rather than fail again at once.
void accept(Shared& shared) {
    if (!shared.acceptor.is_open()) return;
    {
        std::lock_guard lock(shared.mutex);
        if (shared.connections >= std::max(1, shared.options.connections)) {
            shared.acceptWaiting = true;
            return;
        }
    }
    shared.acceptor.async_accept(asio::make_strand(shared.io), [&shared](beast::error_code ec, tcp::socket socket) {
        if (!shared.acceptor.is_open()) return;
        if (ec == asio::error::no_descriptors || ec.value() == ENFILE || ec == asio::error::no_buffer_space ||
            ec == asio::error::no_memory) {
            if (!std::exchange(shared.starved, true))
                std::cerr << "morvathelquint-board: cannot accept a connection (" << ec.message()
                          << "); accepts pause while it lasts\n";
            shared.acceptPause.expires_after(std::chrono::milliseconds(100));
            shared.acceptPause.async_wait([&shared](beast::error_code waited) {
                if (!waited) accept(shared);
            });
            return;
        }
        if (!ec) {
            closeOnExec(socket.native_handle());
            shared.starved = false;
            {
                std::lock_guard lock(shared.mutex);
                ++shared.connections;
            }
            std::make_shared<Session>(std::move(socket), shared)->start();
        }
        accept(shared);
    });
}

}  // namespace

int serve(Service& service, const ServerOptions& options) {
    asio::io_context io(options.threads);
    Shared shared(service, options, io);
    // The acceptor is used from the accept handlers and closed by the drain,
    // on any of the pool's threads: one strand keeps them apart (an acceptor
    // closed while another thread starts an accept is a data race).
    tcp::acceptor& acceptor = shared.acceptor;
    const tcp::endpoint endpoint(asio::ip::make_address(options.address), options.port);
    acceptor.open(endpoint.protocol());
    closeOnExec(acceptor.native_handle());
    acceptor.set_option(asio::socket_base::reuse_address(true));
    acceptor.bind(endpoint);
    acceptor.listen(asio::socket_base::max_listen_connections);
    const tcp::endpoint bound = acceptor.local_endpoint();
    std::cout << "listening on http://" << (bound.address().is_v6() ? "[" + bound.address().to_string() + "]" : bound.address().to_string())
              << ":" << bound.port() << "/" << std::endl;
    accept(shared);

    // Drain: take nothing new, let what was taken finish, then run out of work.
    asio::signal_set signals(io, SIGTERM, SIGINT);
    const auto drain = [&] {
        if (shared.draining.exchange(true)) return;
        beast::error_code ignored;
        signals.cancel(ignored);
        acceptor.close(ignored);
        shared.acceptPause.cancel();
        std::vector<std::shared_ptr<Session>> live;
        {
            std::lock_guard lock(shared.mutex);
            for (const auto& weak : shared.sessions)
                if (auto s = weak.lock()) live.push_back(std::move(s));
        }
        for (const auto& s : live) s->closeIfIdle();
    };
    if (options.signals)
        signals.async_wait(asio::bind_executor(acceptor.get_executor(), [&](beast::error_code ec, int) {
            if (!ec) drain();
        }));
    else
        signals.clear();
    if (options.started) options.started(bound.port(), [&] { asio::post(acceptor.get_executor(), drain); });

    std::vector<std::thread> threads;
    for (int i = 1; i < std::max(1, options.threads); ++i) threads.emplace_back([&io] { io.run(); });
    io.run();
    for (auto& t : threads) t.join();
    shared.verifiers.join();
    shared.database.join();
    return 0;
}

}  // namespace board
