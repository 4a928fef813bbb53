/*
 * Judges a request by its head alone. foldedLines scans the raw bytes, so the server can call it
 * before parsing; framingProblem and clientAddress read the parsed fields, the latter falling back
 * on the peer's address.
 */
#include "board/request_door.h"

#include <boost/asio/ip/address.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/http/field.hpp>

namespace board {

namespace http = boost::beast::http;

namespace {

std::string_view view(boost::beast::string_view s) { return {s.data(), s.size()}; }

std::string_view trimmed(std::string_view s) {
    const std::size_t first = s.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

}  // namespace

bool foldedLines(std::string_view head) {
    // A newline that is the last byte has nothing after it to test, so the loop stops there.
    for (std::size_t at = head.find('\n'); at != std::string_view::npos && at + 1 < head.size();
         at = head.find('\n', at + 1))
        if (head[at + 1] == ' ' || head[at + 1] == '\t') return true;
    return false;
}

std::optional<std::string> framingProblem(const http::fields& head) {
    const auto codings = head.equal_range(http::field::transfer_encoding);
    // Without Transfer-Encoding there is nothing to object to here, whatever Content-Length says.
    if (codings.first == codings.second) return std::nullopt;
    if (std::next(codings.first) != codings.second) return "the request has more than one Transfer-Encoding";
    const std::string_view coding = trimmed(view(codings.first->value()));
    // The whole value is compared, ignoring case, so "Chunked" passes but "gzip, chunked" does
    // not.
    if (!boost::beast::iequals(boost::beast::string_view(coding.data(), coding.size()), "chunked"))
        return "the board reads no transfer coding but a lone chunked";
    if (head.count(http::field::content_length) != 0)
        return "the request has both Content-Length and Transfer-Encoding";
    return std::nullopt;
}

std::string clientAddress(const http::fields& head, const std::string& peer, bool trustProxy) {
    if (!trustProxy) return peer;
    std::string_view last;
    for (auto [it, end] = head.equal_range("X-Forwarded-For"); it != end; ++it) last = view(it->value());
    // Repeated fields leave the last one's value, and "a, b" leaves " b", trimmed below.
    if (const std::size_t comma = last.rfind(','); comma != std::string_view::npos) last.remove_prefix(comma + 1);
    boost::system::error_code ec;
    const auto address = boost::asio::ip::make_address(std::string(trimmed(last)), ec);
    // A missing or empty field fails to parse too, giving the peer. Printing the parsed address
    // gives different spellings of one IPv6 address the same text.
    return ec ? peer : address.to_string();
}

}  // namespace board
