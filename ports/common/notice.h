// Short messages over the display, in the device's own pixel font: what a port
// did (a screenshot saved, a state loaded or refused) and its PAUSED sign.
#pragma once

#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ports/common/lcd.h"

namespace ports {

// How long each page of a notice stays.
constexpr uint32_t NoticeMs = 2000;
// The most lines a page takes over a menu; a longer notice shows page by page.
constexpr int NoticeLines = 4;
// Messages waiting behind the one showing, at most; a flood drops its oldest.
constexpr std::size_t NoticesWaiting = 8;

// Splits a text into lines that fit the width in the device font: at '\n' and
// at spaces, and a word too long for a line of its own after a '/' where it can, else
// where the line is full.
std::vector<std::string> wrapText(std::string_view text, int width);
// wrapText to the width a banner gives its text.
std::vector<std::string> wrapNotice(std::string_view text);

// Top, Middle, Bottom: a dark band across the display with a row of margin
// above and below each line. Strip: the bottom six rows, where a game shows its
// score and lives, one line and no margin, so the play area stays in sight.
enum class Place { Top, Middle, Bottom, Strip };
// Draws the text wrapped to the display's width on a dark band across it, in
// the brightest shade, in its place; at most NoticeLines lines (one in Strip).
void drawNoticeBand(Shades& shades, std::string_view text, Place place);
void drawNoticeBand(Shades& shades, std::span<const std::string> lines, Place place);

// A small sign in the top right corner on a dark box (">>" while fast-forwarding).
void drawBadge(Shades& shades, std::string_view text);

// The notices to show, in the order posted. Each shows page by page, pageLines
// lines a page for NoticeMs each; then the next one waiting.
class Notices {
public:
    // How long a message stays: its pages once, or over and over until a key
    // (an answer the player waited for, such as the board's).
    enum class Lasting { Pages, UntilKey };
    // A message: it waits for those posted before it.
    void post(std::string_view text, uint64_t nowMs, Lasting lasting = Lasting::Pages);
    // The answer to a key just pressed (the slot, the palette): it shows at
    // once, replacing the status before it; a message it interrupts shows again
    // from its start afterwards. The same status again (a refused key pressed
    // once more) goes on with its pages rather than starting over at its first.
    void status(std::string_view text, uint64_t nowMs);
    // A key was pressed: a message showing until a key is done.
    void keyPressed(uint64_t nowMs);
    // The lines showing at nowMs with pages of pageLines lines; empty when none.
    std::span<const std::string> showing(uint64_t nowMs, int pageLines);
    bool empty() const { return queue_.empty(); }

private:
    struct Item {
        std::vector<std::string> lines;
        bool status = false;
        Lasting lasting = Lasting::Pages;
    };
    std::deque<Item> queue_;
    uint64_t startMs_ = 0;  // when the front item began to show
};

}  // namespace ports
