// Turns the parsed sources into the catalogue's pictures: mirrors are flipped,
// banners are set from their font, and every size is checked.
#include <stdexcept>

#include "art.h"
#include "catalogue.h"

namespace artconv {
namespace {

[[noreturn]] void fail(const Place& at, const std::string& message) {
    throw SourceError(at.file, at.line, at.column, message);
}

Picture mirrored(const Picture& source) {
    Picture out = source;
    for (int y = 0; y < source.height; ++y)
        for (int x = 0; x < source.width; ++x) out.at(x, y) = source.at(source.width - 1 - x, y);
    return out;
}

// The number of letter gaps of a line: between two glyphs with no blank
// between them.
int letterGaps(const LetterLine& line) {
    int gaps = 0;
    for (std::size_t i = 1; i < line.text.size(); ++i) gaps += line.text[i] != ' ' && line.text[i - 1] != ' ';
    return gaps;
}

// The glyphs of a line with the column each starts at, counted from 0, when
// the spare columns are shared out over its letter gaps (gap k of n gets
// spare * (k + 1) / n - spare * k / n beyond the narrowest, so they spread
// evenly); returns the line's width.
template <typename Visit>
int walkLine(const Font& font, const LetterLine& line, int spare, Visit visit) {
    const int gaps = letterGaps(line);
    int x = 0, gap = 0;
    for (std::size_t i = 0; i < line.text.size(); ++i) {
        const char c = line.text[i];
        if (i > 0 && c != ' ' && line.text[i - 1] != ' ') {
            x += font.gap + spare * (gap + 1) / gaps - spare * gap / gaps;
            ++gap;
        }
        if (c == ' ') {
            x += font.space;
            continue;
        }
        auto glyph = font.glyphs.find(c);
        if (glyph == font.glyphs.end()) {
            Place at = line.place;
            at.column += int(i);
            fail(at, std::string("font has no glyph '") + c + "'");
        }
        visit(x, glyph->second);
        x += glyph->second.width;
    }
    return x;
}

// Sets a line so that it spans exactly its columns, its letters as evenly
// apart as the font's gaps allow.
void setLine(Picture& banner, const Font& font, const LetterLine& line) {
    const int narrowest = walkLine(font, line, 0, [](int, const Picture&) {});
    const int room = line.last - line.first + 1;
    const auto columns = [&] { return "columns " + std::to_string(line.first) + " to " + std::to_string(line.last); };
    if (line.first < 0 || line.last >= banner.width || narrowest > room)
        fail(line.place, "'" + line.text + "' is " + std::to_string(narrowest) + " columns wide, which does not fit " + columns());
    const int spare = room - narrowest, gaps = letterGaps(line);
    if (spare > gaps * (font.widestGap - font.gap))
        fail(line.place, "'" + line.text + "' cannot span " + columns() + " with letters at most " +
                             std::to_string(font.widestGap) + " columns apart");
    walkLine(font, line, spare, [&](int x, const Picture& glyph) {
        if (line.top < 0 || line.top + glyph.height > banner.height)
            fail(line.place, "'" + line.text + "' at row " + std::to_string(line.top) + " runs past the banner's rows");
        for (int gy = 0; gy < glyph.height; ++gy)
            for (int gx = 0; gx < glyph.width; ++gx)
                if (glyph.at(gx, gy) != 0) {
                    uint8_t& pixel = banner.at(line.first + x + gx, line.top + gy);
                    if (pixel != 0) fail(line.place, "'" + line.text + "' overlaps another line of the banner");
                    pixel = glyph.at(gx, gy);
                }
    });
}

Picture setBanner(const Sources& sources, const BannerLayout& layout) {
    Picture banner{BannerWidth, BannerHeight, std::vector<uint8_t>(std::size_t(BannerWidth * BannerHeight))};
    for (const LetterLine& line : layout.lines) {
        auto font = sources.fonts.find(line.font);
        if (font == sources.fonts.end()) fail(line.place, "unknown font '" + line.font + "'");
        setLine(banner, font->second, line);
    }
    return banner;
}

}  // namespace

std::map<std::string, Picture> compose(const Sources& sources) {
    std::map<std::string, Picture> all = sources.pictures;
    for (const auto& [name, layout] : sources.banners) all[name] = setBanner(sources, layout);
    for (const auto& [name, of] : sources.mirrors) {
        auto source = all.find(of.first);
        if (source == all.end()) fail(of.second, "mirror of unknown picture '" + of.first + "'");
        all[name] = mirrored(source->second);
    }
    std::map<std::string, Picture> out;
    for (const Group& group : catalogue())
        for (const char* name : group.elements) {
            auto picture = all.find(name);
            if (picture == all.end()) throw std::runtime_error(std::string("artwork: no picture named ") + name);
            const Picture& p = picture->second;
            if (p.width != group.width || p.height != group.height)
                fail(sources.places.at(name), std::string(name) + " must be " + std::to_string(group.width) + "x" +
                                                  std::to_string(group.height) + ", not " + std::to_string(p.width) +
                                                  "x" + std::to_string(p.height));
            out[name] = p;
        }
    for (const auto& [name, at] : sources.places)
        if (out.count(name) == 0) fail(at, "'" + name + "' is not part of the catalogue");
    return out;
}

}  // namespace artconv
