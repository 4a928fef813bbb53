#include "board/server.h"

#include <utility>  // before Asio, whose awaitable.hpp needs it in C++20

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <atomic>
#include <iostream>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "board/limits.h"
#include "board/page.h"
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

struct Shared {
    Service& service;
    const ServerOptions& options;
    asio::io_context& io;
    asio::thread_pool verifiers;
    std::atomic<int> pending{0};
    std::atomic<bool> draining{false};
    RateLimit tickets, runs;
    std::mutex mutex;
    std::set<std::weak_ptr<Session>, std::owner_less<std::weak_ptr<Session>>> sessions;

    Shared(Service& s, const ServerOptions& o, asio::io_context& i)
        : service(s), options(o), io(i), verifiers(std::size_t(std::max(1, o.verifiers))), tickets(o.perMinute),
          runs(o.perMinute) {}
};

class Session : public std::enable_shared_from_this<Session> {
public:
    Session(tcp::socket socket, Shared& shared) : stream_(std::move(socket)), shared_(shared) {}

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
    }
    // While draining: a connection waiting for a request that has not begun is closed.
    // Its wait is cancelled rather than the socket closed: bytes already taken from the
    // socket by a read whose handler has not run yet (a busy machine) still reach the
    // parser, and that request goes on; a wait that took nothing ends and closes.
    void closeIfIdle() {
        asio::dispatch(stream_.get_executor(), [self = shared_from_this()] {
            if (self->reading_ && self->parser_ && !self->parser_->got_some()) {
                beast::error_code ignored;
                self->stream_.socket().cancel(ignored);
            }
        });
    }

private:
    void read() {
        if (shared_.draining) return close();
        parser_.emplace();
        parser_->header_limit(HeaderLimit);
        parser_->body_limit(BodyLimit);
        reading_ = true;
        stream_.expires_after(shared_.options.timeout);
        http::async_read(stream_, buffer_, *parser_,
                         [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onRead(ec); });
    }

    void onRead(beast::error_code ec) {
        reading_ = false;
        if (ec == http::error::body_limit)
            return send(errorReply(413, "the body is larger than " + std::to_string(BodyLimit) + " bytes"), false);
        if (ec == http::error::header_limit) return send(errorReply(431, "the header is too large"), false);
        if (ec == http::error::bad_target || ec == http::error::bad_method || ec == http::error::bad_version ||
            ec == http::error::bad_field || ec == http::error::bad_value || ec == http::error::bad_content_length ||
            ec == http::error::bad_chunk || ec == http::error::bad_line_ending)
            return send(errorReply(400, "the request is not HTTP/1.1 the board can read"), false);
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
        const std::string_view query = q == std::string_view::npos ? std::string_view() : target.substr(q + 1);
        const http::verb method = request_.method();
        const bool get = method == http::verb::get || method == http::verb::head;
        Service& service = shared_.service;
        try {
            if (path == "/api/tickets") {
                if (method != http::verb::post) return send(errorReply(405, "use POST"));
                if (!shared_.tickets.allow(client())) return send(tooMany());
                return send(service.ticket(client()));
            }
            if (path == "/api/runs") {
                if (method != http::verb::post) return send(errorReply(405, "use POST"));
                if (!shared_.runs.allow(client())) return send(tooMany());
                return submit();
            }
            if (!get) return send(errorReply(405, "use GET"));
            if (path == "/api/board") return send(service.board(query));
            if (path == "/health") return send(service.health());
            if (path == "/") return send(service.page(query));
            if (path == "/favicon.ico" && !faviconPng().empty())
                return send(Reply{200, "image/png", faviconPng(), {{"Cache-Control", "max-age=86400"}}});
            if (path.starts_with("/api/runs/")) {
                std::string_view rest = path.substr(10);
                if (rest.ends_with("/replay")) return send(service.replay(rest.substr(0, rest.size() - 7)));
                return send(service.entry(rest));
            }
            if (path == "/play") return send(redirect(std::string(PlayPath)));
            if (path.starts_with(PlayPath)) return send(siteFile(shared_.options.site, path.substr(PlayPath.size())));
            return send(errorReply(404, "no such page"));
        } catch (const std::exception& e) {
            std::cerr << "morvathelquint-board: " << e.what() << "\n";
            return send(errorReply(500, "the board failed to answer"));
        }
    }

    void submit() {
        const int capacity = std::max(1, shared_.options.verifiers) + std::max(0, shared_.options.queue);
        // While draining, a request that had begun to arrive is still served: it was taken.
        if (++shared_.pending > capacity) {
            --shared_.pending;
            Reply busy = errorReply(503, "the board is busy verifying other runs; try again shortly");
            busy.headers.emplace_back("Retry-After", "5");
            return send(std::move(busy));  // the ticket is not spent: nothing was looked at
        }
        struct Done {
            std::atomic<int>& pending;
            ~Done() { --pending; }
        };
        auto admitted = shared_.service.admit(request_.body(), arrived_);
        if (auto* refusal = std::get_if<Reply>(&admitted)) {
            --shared_.pending;
            return send(std::move(*refusal));
        }
        asio::post(shared_.verifiers, [self = shared_from_this(), run = std::move(std::get<Admitted>(admitted)),
                                       work = asio::make_work_guard(shared_.io)]() mutable {
            Done done{self->shared_.pending};
            Reply reply;
            try {
                reply = self->shared_.service.verifyAndEnter(run);
            } catch (const std::exception& e) {
                std::cerr << "morvathelquint-board: " << e.what() << "\n";
                reply = errorReply(500, "the board failed to store the run");
            }
            asio::post(self->stream_.get_executor(), [self, reply = std::move(reply)]() mutable { self->send(std::move(reply)); });
        });
    }

    std::string client() const {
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
    http::request<http::string_body> request_;
    bool keepAlive_ = true;
    bool reading_ = false;
    std::chrono::steady_clock::time_point arrived_{};
};

void accept(tcp::acceptor& acceptor, Shared& shared) {
    acceptor.async_accept(asio::make_strand(shared.io), [&acceptor, &shared](beast::error_code ec, tcp::socket socket) {
        if (!acceptor.is_open()) return;
        if (!ec) std::make_shared<Session>(std::move(socket), shared)->start();
        accept(acceptor, shared);
    });
}

}  // namespace

int serve(Service& service, const ServerOptions& options) {
    asio::io_context io(options.threads);
    Shared shared(service, options, io);
    // The acceptor is used from the accept handlers and closed by the signal
    // handler, on any of the pool's threads: one strand keeps them apart (an
    // acceptor closed while another thread starts an accept is a data race).
    tcp::acceptor acceptor(asio::make_strand(io));
    const tcp::endpoint endpoint(asio::ip::make_address(options.address), options.port);
    acceptor.open(endpoint.protocol());
    acceptor.set_option(asio::socket_base::reuse_address(true));
    acceptor.bind(endpoint);
    acceptor.listen(asio::socket_base::max_listen_connections);
    const tcp::endpoint bound = acceptor.local_endpoint();
    std::cout << "listening on http://" << (bound.address().is_v6() ? "[" + bound.address().to_string() + "]" : bound.address().to_string())
              << ":" << bound.port() << "/" << std::endl;
    accept(acceptor, shared);

    asio::signal_set signals(io, SIGTERM, SIGINT);
    signals.async_wait(asio::bind_executor(acceptor.get_executor(), [&](beast::error_code ec, int) {
        if (ec) return;
        // Drain: take nothing new, let what was taken finish, then run out of work.
        shared.draining = true;
        beast::error_code ignored;
        acceptor.close(ignored);
        std::vector<std::shared_ptr<Session>> live;
        {
            std::lock_guard lock(shared.mutex);
            for (const auto& weak : shared.sessions)
                if (auto s = weak.lock()) live.push_back(std::move(s));
        }
        for (const auto& s : live) s->closeIfIdle();
    }));

    std::vector<std::thread> threads;
    for (int i = 1; i < std::max(1, options.threads); ++i) threads.emplace_back([&io] { io.run(); });
    io.run();
    for (auto& t : threads) t.join();
    shared.verifiers.join();
    return 0;
}

}  // namespace board
