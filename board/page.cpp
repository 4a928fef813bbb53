/*
 * Turns board entries into a finished HTML page, and makes the pieces such a page needs: escaped
 * text, UTC times, links that carry a whole replay, and the icon. Each entry brings its watch link
 * ready made, so building a page compresses nothing and only copies and escapes. Everything is
 * computed from the arguments alone except the icon, which is made once and kept.
 */
#include "board/page.h"

#include <boost/beast/core/detail/base64.hpp>
#include <boost/beast/zlib/deflate_stream.hpp>

#include <ctime>

#include "board/verdict_text.h"
#include "ports/common/icon.h"
#include "ports/common/png.h"

namespace board {

namespace {

// Escapes both kinds of quotes as well as markup, so the result fits in an element's text and in a
// quoted attribute. Other bytes pass unchanged, which leaves UTF-8 intact.
void appendEscaped(std::string& out, std::string_view text) {
    // Runs with nothing to escape are appended whole: a page holds 50 links of up to 64 KiB.
    std::size_t from = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char* entity = nullptr;
        switch (text[i]) {
        case '&': entity = "&amp;"; break;
        case '<': entity = "&lt;"; break;
        case '>': entity = "&gt;"; break;
        case '"': entity = "&quot;"; break;
        case '\'': entity = "&#39;"; break;
        // This continues the loop over the text, leaving the character in the pending run.
        default: continue;
        }
        // For "a<b" this appends "a" and "&lt;" and moves the run's start to 2; the append after
        // the loop adds "b".
        out.append(text.substr(from, i - from)).append(entity);
        from = i + 1;
    }
    out.append(text.substr(from));
}

}  // namespace

std::string htmlEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    appendEscaped(out, text);
    return out;
}

std::string isoTime(int64_t unixMs) {
    // Milliseconds are dropped: 1999 becomes second 1, printed as 1970-01-01T00:00:01Z.
    const std::time_t seconds = std::time_t(unixMs / 1000);
    std::tm tm{};
    // The result goes into a local variable, since gmtime's shared one could be overwritten by
    // another thread.
    gmtime_r(&seconds, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return text;
}

std::string watchLink(std::string_view replay) {
    namespace zlib = boost::beast::zlib;
    zlib::deflate_stream deflate;  // raw deflate, as the page's 'deflate-raw' reads it
    // The buffer is sized for the worst case, so one call with Flush::finish can write the whole
    // stream; it is then cut to the bytes produced.
    std::string packed(deflate.upper_bound(replay.size()) + 64, '\0');
    zlib::z_params z;
    z.next_in = replay.data();
    z.avail_in = replay.size();
    z.next_out = packed.data();
    z.avail_out = packed.size();
    boost::beast::error_code ec;
    deflate.write(z, zlib::Flush::finish, ec);
    packed.resize(z.total_out);
    namespace base64 = boost::beast::detail::base64;
    std::string link(base64::encoded_size(packed.size()), '\0');
    link.resize(base64::encode(link.data(), packed.data(), packed.size()));
    // Plus and slash are replaced by the URL alphabet's minus and underscore, and the padding is
    // dropped below: 4 packed bytes encode to 8 characters, of which 6 remain.
    for (char& c : link) c = c == '+' ? '-' : c == '/' ? '_' : c;
    while (!link.empty() && link.back() == '=') link.pop_back();
    return std::string(PlayPath) + "#replay=" + link;
}

std::string boardPage(const std::vector<Entry>& rows, bool more, bool playable) {
    std::string html =
        "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
        "<title>Morvathelquint hiscore board</title>"
        "<style>body{font-family:sans-serif;max-width:46em;margin:1em auto;padding:0 1em}"
        "table{border-collapse:collapse;width:100%}td,th{padding:.2em .5em;text-align:left}"
        "td.n{text-align:right}tr:nth-child(even){background:#eee}</style></head><body>\n"
        "<h1>Morvathelquint hiscore board</h1>\n"
        "<p>Every score here is the one this board's own copy of the game reached when it played the run's "
        "replay again from a fresh start, with the ticket's seed, in no less real time than the game took. "
        "What the board cannot prove is that a person played without help: a program could search for good "
        "inputs while the time runs." +
        (playable ? " <a href=\"" + std::string(PlayPath) + "\">Play</a>." : std::string()) +
        "</p>\n"
        "<table>\n<tr><th>Rank</th><th>Name</th><th>Score</th><th>Date</th><th>Game time</th><th>Run</th></tr>\n";
    // Links can far outweigh the rest of a row, so their sizes are summed to reserve the memory at
    // once instead of copying a growing page again and again.
    std::size_t links = 0;
    for (const Entry& e : rows) links += e.watch.size();
    html.reserve(html.size() + links + rows.size() * 512 + 256);
    for (const Entry& e : rows) {
        html += "<tr><td class=\"n\">" + std::to_string(e.rank) + "</td><td>";
        appendEscaped(html, e.name);
        // The first ten characters of the ISO time are its date, as in "2026-12-20".
        html += "</td><td class=\"n\">" + std::to_string(e.score) + "</td><td>" + isoTime(e.submittedMs).substr(0, 10) +
                "</td><td class=\"n\">" + clockText(uint64_t(e.gameMs)) + "</td><td>";
        // An entry may have no watch link, and without the web page nothing could open one; the
        // replay download is offered either way.
        if (playable && !e.watch.empty()) {
            html += "<a href=\"";
            appendEscaped(html, e.watch);
            html += "\">watch</a> ";
        }
        html += "<a href=\"/api/runs/" + std::to_string(e.id) + "/replay\">replay</a></td></tr>\n";
    }
    html += "</table>\n";
    if (rows.empty()) html += "<p>No entries yet.</p>\n";
    // The next page is named by the last entry's id, not by a page number, so new entries ranked
    // above it do not shift what follows. The test for empty rows guards back().
    if (more && !rows.empty()) html += "<p><a href=\"/?after=" + std::to_string(rows.back().id) + "\">More</a></p>\n";
    html += "</body></html>\n";
    return html;
}

const std::string& faviconPng() {
    static const std::string png = [] {
        // The icon is drawn once at scale 1 just to learn its width, then at the whole factor that
        // brings it to 32 pixels: a width of 16 would give 2. If no PNG can be made, the empty
        // string is kept instead.
        const int side = ports::ufoIcon(1, ports::defaultPalette()).width;
        return ports::iconPng(ports::ufoIcon(32 / side, ports::defaultPalette())).value_or(std::string());
    }();
    return png;
}

}  // namespace board
