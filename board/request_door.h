// What the board checks of a request's head before it reads a byte of its
// body, and whose request it is.
#pragma once

#include <utility>  // before Asio, whose awaitable.hpp needs it in C++20

#include <boost/beast/http/fields.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace board {

// The head's bytes, up to and with its blank line: whether a field line is
// folded onto the one before (obs-fold), which HTTP/1.1 no longer allows.
bool foldedLines(std::string_view head);

// Why the body's framing is not one the board reads, if it is not. Only a
// lone final "chunked" or a Content-Length frame a body: any other transfer
// coding, a list of them, or both framings at once could have an intermediary
// and the board disagree on where the body ends (a request hidden in it).
std::optional<std::string> framingProblem(const boost::beast::http::fields& head);

// The client's address: the peer's, or behind a trusted proxy the last
// address of X-Forwarded-For (the one the proxy appended; what comes before
// it is the client's own say). A value that is not an address leaves the peer's.
std::string clientAddress(const boost::beast::http::fields& head, const std::string& peer, bool trustProxy);

}  // namespace board
