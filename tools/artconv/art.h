// The art sources: pictures one character per pixel, an alphabet of glyphs,
// and banners set from that alphabet. Parsed into plain pixel grids.
#pragma once

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace artconv {

// A failure in a source file, reported as "file:line:column: message".
struct SourceError : std::runtime_error {
    SourceError(const std::string& file, int line, int column, const std::string& message)
        : std::runtime_error(file + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " + message) {}
};

struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;  // row-major grey levels 0..3
    uint8_t at(int x, int y) const { return pixels[std::size_t(y * width + x)]; }
    uint8_t& at(int x, int y) { return pixels[std::size_t(y * width + x)]; }
};

// Where a definition was written, for messages about it.
struct Place {
    std::string file;
    int line = 0, column = 0;
};

struct Font {
    int gap = 1, widestGap = 1;  // columns between two letters, at least and at most
    int space = 4;  // columns of a blank
    std::map<char, Picture> glyphs;
    Place place;
};

struct LetterLine {
    std::string font;
    int top = 0, first = 0, last = 0;  // the lettering spans exactly columns first..last
    std::string text;
    Place place;
};

struct BannerLayout {
    std::vector<LetterLine> lines;
    Place place;
};

struct Sources {
    std::map<std::string, Picture> pictures;
    std::map<std::string, Place> places;
    std::map<std::string, std::pair<std::string, Place>> mirrors;  // name -> (of, where)
    std::map<std::string, Font> fonts;
    std::map<std::string, BannerLayout> banners;
};

// The four characters of the grey levels 0..3.
constexpr char LevelChars[4] = {'.', '-', '+', '#'};

void parseFile(const std::string& path, Sources& into);

// Resolves mirrors and sets the banners; every name the catalogue holds.
std::map<std::string, Picture> compose(const Sources& sources);

}  // namespace artconv
