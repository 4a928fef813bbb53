/*
 * Breaks message text into lines that fit the display in the device font, draws them into a Shades
 * picture, and keeps the queue that decides which lines show when. Text is wrapped as it enters
 * the queue, so showing() only has to turn the time since startMs_ into a page of the front item.
 * One startMs_ serves the whole queue, so whatever puts a new item or new lines at the front must
 * set it too.
 */
#include "ports/common/notice.h"

#include <algorithm>

#include "device/font.h"

namespace ports {

namespace {

constexpr int LinePitch = device::font::GlyphRows + 1;
constexpr int Margin = 1;
constexpr int StripTop = DisplayHeight - device::font::GlyphRows;

// Where to split a word too long for a line: after its last '/' that fits (a
// path breaks between its folders), else the longest start that fits; at
// least one character.
std::size_t fitting(std::string_view word, int width) {
    // Starting at 1 even when that character is too wide keeps wrapText moving forward. With room
    // for ten characters, "shots/a/picture.png" gives n = 10 ("shots/a/pi"), and the slash at 7
    // cuts it back to "shots/a/".
    std::size_t n = 1;
    while (n < word.size() && device::font::textWidth(word.substr(0, n + 1)) <= width) ++n;
    const std::size_t slash = word.substr(0, n).find_last_of('/');
    // A slash at 0 is no place to split, as it would leave "/" alone on a line.
    return slash != std::string_view::npos && slash > 0 && slash + 1 < n ? slash + 1 : n;
}

}  // namespace

// Greedy: each word joins the current line while the result still fits. Runs of spaces shrink to
// one and blank lines vanish, so a text of only spaces and newlines gives no lines.
std::vector<std::string> wrapText(std::string_view text, int width) {
    std::vector<std::string> lines;
    std::string line;
    std::size_t at = 0;
    while (at < text.size()) {
        if (text[at] == '\n') {
            if (!line.empty()) lines.push_back(std::move(line));
            line.clear();
            ++at;
            continue;
        }
        if (text[at] == ' ') {
            ++at;
            continue;
        }
        std::size_t end = text.find_first_of(" \n", at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view word = text.substr(at, end - at);
        const std::string joined = line.empty() ? std::string(word) : line + " " + std::string(word);
        if (device::font::textWidth(joined) <= width) {
            line = joined;
            at = end;
            continue;
        }
        // The word did not fit behind the others, so the line is closed and at stays put: the next
        // round tries the same word on an empty line. Only a word too wide even there goes on to
        // fitting().
        if (!line.empty()) {
            lines.push_back(std::move(line));
            line.clear();
            continue;
        }
        const std::size_t n = fitting(word, width);
        lines.emplace_back(word.substr(0, n));
        // The rest of the word is taken up as a word of its own, so later words can still join its
        // last piece.
        at += n;
    }
    if (!line.empty()) lines.push_back(std::move(line));
    return lines;
}

std::vector<std::string> wrapNotice(std::string_view text) { return wrapText(text, DisplayWidth - 2 * Margin); }

void drawNoticeBand(Shades& shades, std::string_view text, Place place) {
    const std::vector<std::string> lines = wrapNotice(text);
    drawNoticeBand(shades, lines, place);
}

void drawNoticeBand(Shades& shades, std::span<const std::string> lines, Place place) {
    lines = lines.first(std::min(lines.size(), std::size_t(place == Place::Strip ? 1 : NoticeLines)));
    if (lines.empty()) return;
    // With six-row glyphs LinePitch is 7, so four lines take 4 * 7 + 1 = 29 rows; the extra 1 is
    // the margin above the first line.
    const int height = place == Place::Strip ? DisplayHeight - StripTop : int(lines.size()) * LinePitch + 1;
    const int top = place == Place::Top      ? 0
                    : place == Place::Middle ? (DisplayHeight - height) / 2
                                             : DisplayHeight - height;
    const int textTop = place == Place::Strip ? top : top + 1;
    std::fill_n(shades.begin() + std::ptrdiff_t(top) * DisplayWidth, std::size_t(height) * DisplayWidth, uint8_t(0));
    for (std::size_t k = 0; k < lines.size(); ++k) {
        const int x = (DisplayWidth - device::font::textWidth(lines[k])) / 2;
        device::font::draw(shades, x, textTop + int(k) * LinePitch, lines[k], 3 * ShadeStep);
    }
}

void drawBadge(Shades& shades, std::string_view text) {
    if (text.empty()) return;
    // The extra column goes to the left of the text: two dark columns before it, one after.
    const int width = device::font::textWidth(text) + 2 * Margin + 1;
    const int left = DisplayWidth - width;
    for (int y = 0; y < LinePitch + 1; ++y)
        std::fill_n(shades.begin() + std::ptrdiff_t(y) * DisplayWidth + left, std::size_t(width), uint8_t(0));
    device::font::draw(shades, left + Margin + 1, 1, text, 3 * ShadeStep);
}

void Notices::post(std::string_view text, uint64_t nowMs, Lasting lasting) {
    std::vector<std::string> lines = wrapNotice(text);
    if (lines.empty()) return;
    // Time counts from here only when the item shows at once; behind others, showing() sets the
    // start when its turn comes.
    if (queue_.empty()) startMs_ = nowMs;
    // The one showing stays; the oldest waiting gives way (the terminal has them all).
    if (queue_.size() > NoticesWaiting) queue_.erase(queue_.begin() + 1);
    queue_.push_back({std::move(lines), false, lasting});
}

void Notices::status(std::string_view text, uint64_t nowMs) {
    std::vector<std::string> lines = wrapNotice(text);
    if (lines.empty()) return;
    if (!queue_.empty() && queue_.front().status) {
        // Leaving startMs_ alone lets the pages run on and the status end on time, however often
        // the key repeats.
        if (queue_.front().lines == lines) return;
        queue_.front().lines = std::move(lines);
    } else {
        // The interrupted item moves to second place with its lines whole, and starts from its
        // first page once the status is popped.
        queue_.push_front({std::move(lines), true});
    }
    startMs_ = nowMs;
}

void Notices::keyPressed(uint64_t nowMs) {
    if (queue_.empty() || queue_.front().lasting != Lasting::UntilKey) return;
    queue_.pop_front();
    startMs_ = nowMs;
}

// The span points into the front item, so it holds only until the queue next changes.
std::span<const std::string> Notices::showing(uint64_t nowMs, int pageLines) {
    const std::size_t perPage = std::size_t(std::max(pageLines, 1));
    while (!queue_.empty()) {
        const Item& item = queue_.front();
        // Rounded up: five lines at four a page make (5 + 3) / 4 = 2 pages. post() and status()
        // refuse empty texts, so pages is at least 1 and the modulo below is sound.
        const std::size_t pages = (item.lines.size() + perPage - 1) / perPage;
        // A time before startMs_ counts as the first page; the unsigned subtraction would
        // otherwise wrap to a huge one.
        uint64_t page = nowMs < startMs_ ? 0 : (nowMs - startMs_) / NoticeMs;
        if (item.lasting == Lasting::UntilKey) page %= pages;
        if (page < pages) {
            const std::size_t first = std::size_t(page) * perPage;
            return std::span<const std::string>(item.lines)
                .subspan(first, std::min(perPage, item.lines.size() - first));
        }
        // The next one takes over where this one ended, or now when nobody looked for a page's time.
        const uint64_t end = startMs_ + pages * NoticeMs;
        // A one-page notice begun at 1000 ends at 3000: asked at 3500 the next one starts at 3000,
        // asked at 9000 it starts at 9000. Either way the next one is on its first page, so none
        // is skipped unseen.
        startMs_ = nowMs - end >= NoticeMs ? nowMs : end;
        queue_.pop_front();
    }
    return {};
}

}  // namespace ports
