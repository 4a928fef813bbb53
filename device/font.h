// The device's own pixel font: proportional glyphs six rows high, drawn from
// the given row downward (five rows above the baseline, one descender row).
// The glyphs come from font.txt, turned into this table when the device is built.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "host/host.h"

namespace device::font {

constexpr int GlyphRows = 6;
constexpr int MaxGlyphWidth = 8;
constexpr int FirstPrintable = 0x20;
constexpr int PrintableCount = 0x7F - FirstPrintable;

struct Glyph {
    uint8_t width = 0;
    std::array<uint8_t, GlyphRows> rows{};  // bit c set: ink in column c
};

struct Table {
    std::array<Glyph, PrintableCount> printable{};
    std::array<bool, PrintableCount> present{};
    Glyph unknown{};
    bool hasUnknown = false;
    int errorLine = 0;  // first malformed line of the sheet; 0 when none
};

// Parses the sheet format of font.txt; errors are reported in errorLine.
constexpr Table parseSheet(std::string_view sheet);

// The glyph a byte is drawn with: its own, or the one for unknown bytes.
const Glyph& glyph(unsigned char c);
// Columns a text covers, from its first ink column's cell to its last.
int textWidth(std::string_view text);
// Draws the text with its top-left at (x, y) in the given value, clipped to the display.
void draw(std::span<uint8_t, DisplayBytes> display, int64_t x, int64_t y, std::string_view text, uint8_t ink);

// ---- the sheet parser, evaluated at compile time ----

namespace detail {

constexpr bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Splits a line at blanks; returns the number of tokens, or -1 when there are too many.
template <std::size_t N>
constexpr int tokens(std::string_view line, std::array<std::string_view, N>& out) {
    int n = 0;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && isBlank(line[i])) ++i;
        if (i == line.size()) break;
        std::size_t start = i;
        while (i < line.size() && !isBlank(line[i])) ++i;
        if (n == int(N)) return -1;
        out[std::size_t(n++)] = line.substr(start, i - start);
    }
    return n;
}

}  // namespace detail

constexpr Table parseSheet(std::string_view sheet) {
    Table table;
    constexpr std::size_t MaxPerBlock = 32;
    std::array<std::string_view, MaxPerBlock> names{};
    std::array<Glyph, MaxPerBlock> art{};
    int count = 0;  // glyphs in the open block; 0 when none is open
    int rows = 0;
    int lineNumber = 0;
    auto fail = [&](int line) {
        if (table.errorLine == 0) table.errorLine = line;
    };
    auto closeBlock = [&]() {
        if (count == 0) return;
        if (rows != GlyphRows) return fail(lineNumber);
        for (int k = 0; k < count; ++k) {
            std::string_view name = names[std::size_t(k)];
            if (name == "unknown") {
                if (table.hasUnknown) return fail(lineNumber);
                table.unknown = art[std::size_t(k)];
                table.hasUnknown = true;
                continue;
            }
            int code = name == "space" ? ' ' : (name.size() == 1 ? int(name[0]) : -1);
            if (code < FirstPrintable || code >= FirstPrintable + PrintableCount) return fail(lineNumber);
            std::size_t index = std::size_t(code - FirstPrintable);
            if (table.present[index]) return fail(lineNumber);
            table.printable[index] = art[std::size_t(k)];
            table.present[index] = true;
        }
        count = 0;
        rows = 0;
    };
    std::size_t at = 0;
    while (at <= sheet.size()) {
        std::size_t end = sheet.find('\n', at);
        if (end == std::string_view::npos) end = sheet.size();
        std::string_view line = sheet.substr(at, end - at);
        at = end + 1;
        ++lineNumber;
        if (line.starts_with("--")) continue;
        std::array<std::string_view, MaxPerBlock> parts{};
        int n = detail::tokens(line, parts);
        if (n < 0) {
            fail(lineNumber);
            continue;
        }
        if (n == 0) {
            closeBlock();
            continue;
        }
        if (count == 0) {  // a line of glyph names opens a block
            names = parts;
            count = n;
            art = {};
            continue;
        }
        if (n != count || rows == GlyphRows) {
            fail(lineNumber);
            continue;
        }
        for (int k = 0; k < n; ++k) {
            std::string_view cells = parts[std::size_t(k)];
            Glyph& g = art[std::size_t(k)];
            if (cells.size() > std::size_t(MaxGlyphWidth) || (rows > 0 && cells.size() != g.width)) fail(lineNumber);
            g.width = uint8_t(cells.size());
            for (std::size_t c = 0; c < cells.size() && c < std::size_t(MaxGlyphWidth); ++c) {
                if (cells[c] == '#') g.rows[std::size_t(rows)] |= uint8_t(1u << c);
                else if (cells[c] != '.') fail(lineNumber);
            }
        }
        ++rows;
    }
    closeBlock();
    return table;
}

}  // namespace device::font
