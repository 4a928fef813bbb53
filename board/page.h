// The board as a plain HTML page: made by the server, names escaped, no
// script needed; each entry links to the web page playing its very run.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "board/store.h"

namespace board {

// Where the board serves the web page's files.
constexpr std::string_view PlayPath = "/play/";

std::string htmlEscape(std::string_view text);
// "2026-12-20 18:55:40Z"-style UTC time, ISO 8601 ("2026-12-20T18:55:40Z").
std::string isoTime(int64_t unixMs);
// The web page's own replay link: the replay deflated, in base64url, in the fragment.
std::string watchLink(std::string_view replay);
// Entries with their watch links, best first; more: a next page exists;
// playable: the board serves the web page, so the page links to it (Play, watch).
std::string boardPage(const std::vector<Entry>& rows, bool more, bool playable = true);
// The board's icon, served as /favicon.ico (browsers ask for it): the game's UFO
// as the desktop program's icon shows it, a PNG of 32 x 32 pixels.
const std::string& faviconPng();

}  // namespace board
