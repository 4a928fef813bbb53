// Reads one art source file. Outside a picture, blank lines and lines
// starting with ';' are skipped; every other line is a directive:
//   picture NAME WxH      followed by H rows of W level characters
//   mirror NAME of OTHER  NAME is OTHER flipped left to right
//   font NAME gap MIN MAX space S   letters MIN to MAX columns apart, a blank S wide
//   glyph FONT C WxH      followed by H rows; C is one character
//   banner NAME           then any number of
//   letters FONT TOP FIRST LAST TEXT...   TEXT spread over exactly columns FIRST..LAST
#include <sstream>

#include "art.h"
#include "catalogue.h"
#include "ports/common/files.h"

namespace artconv {
namespace {

// A word with the column it starts at, kept so that an error can point at the word and not just at
// its line.
struct Token {
    std::string text;
    int column = 0;  // 1-based
};

// Splits at runs of spaces and tabs, a tab counting as one column: "  mirror A" gives "mirror" at
// column 3 and "A" at column 10. A blank line gives no tokens.
std::vector<Token> tokenize(const std::string& line) {
    std::vector<Token> tokens;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        // Blanks at the end of the line stop here; without this test they would add an empty token
        // and upset the word counts the directives check.
        if (i >= line.size()) break;
        std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
        tokens.push_back({line.substr(start, i - start), int(start) + 1});
    }
    return tokens;
}

// Holds the file as lines with one cursor, next_, that run() and rows() share: run() takes a
// directive, and a picture or glyph moves the cursor past its rows so that they are not read as
// directives. There is one Reader per file, while the Sources it fills may already hold
// definitions from earlier files.
class Reader {
public:
    Reader(const std::string& path, Sources& into) : path_(path), into_(into) {
        // The programs' reader and cap: a device, a FIFO or a huge file is refused, never waited on.
        std::string text;
        if (auto problem = ports::readInput(path, text, false)) throw SourceError(path, 0, 0, "cannot read the file: " + *problem);
        std::istringstream in(text);
        std::string line;
        while (std::getline(in, line)) {
            // With CRLF line ends the '\r' would otherwise count as one more pixel and make the
            // row too wide.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines_.push_back(line);
        }
    }

    void run() {
        while (next_ < lines_.size()) {
            // The cursor moves on before the directive runs, so rows() starts at the line below
            // the header. The index counts from 0, the lines in messages from 1.
            const std::size_t number = next_++;
            const std::string& line = lines_[number];
            auto tokens = tokenize(line);
            // An indented ';' also starts a comment. These lines never reach directive(), so they
            // may stand between a banner and its letters without closing it.
            if (tokens.empty() || tokens[0].text[0] == ';') continue;
            directive(int(number) + 1, tokens);
        }
        // A banner at the end of the file has no later directive to close it, so its check for
        // letters happens here.
        endBanner();
    }

private:
    [[noreturn]] void fail(int line, int column, const std::string& message) const {
        throw SourceError(path_, line, column, message);
    }

    // Points at the first surplus word, or just past the end of the line when words are missing:
    // "mirror A of" is 11 characters long, so the error is at column 12.
    void expectCount(int line, const std::vector<Token>& tokens, std::size_t count, const char* form) const {
        if (tokens.size() == count) return;
        const int column = tokens.size() > count ? tokens[count].column : int(lines_[std::size_t(line - 1)].size()) + 1;
        fail(line, column, std::string("expected '") + form + "'");
    }

    // std::stoi stops quietly at the first character it can't use, so the length it used is
    // compared with the word's: "12x" uses 2 of 3 and is refused. A sign is accepted, which leaves
    // ranges to the callers.
    int number(int line, const Token& token, const char* what) const {
        int value = 0;
        std::size_t used = 0;
        try {
            value = std::stoi(token.text, &used);
        } catch (const std::exception&) {
            // Text that is no number and a value too large for int both throw; a used length of 0
            // sends them to the same message.
            used = 0;
        }
        if (used != token.text.size() || used == 0) fail(line, token.column, std::string("expected a number for ") + what);
        return value;
    }

    // Splits at the first 'x' and gives each half its own column: for "12x8" at column 20, a bad
    // height is reported at column 23. The limit of 255 each way keeps width * height at 65025 or
    // less.
    void size(int line, const Token& token, int& width, int& height) const {
        const auto x = token.text.find('x');
        if (x == std::string::npos) fail(line, token.column, "expected a size WxH, not '" + token.text + "'");
        width = number(line, {token.text.substr(0, x), token.column}, "the width");
        height = number(line, {token.text.substr(x + 1), token.column + int(x) + 1}, "the height");
        if (width < 1 || height < 1 || width > 255 || height > 255)
            fail(line, token.column, "size must be 1 to 255 each way, not " + token.text);
    }

    // Runs before every directive except letters and again at the end of the file, and does
    // nothing when no banner is open.
    void endBanner() {
        if (banner_ != nullptr && banner_->lines.empty())
            fail(banner_->place.line, banner_->place.column, "banner has no letters lines");
        banner_ = nullptr;
    }

    Place place(int line, int column) const { return Place{path_, line, column}; }

    // Pictures, mirrors and banners share one set of names across all files. Fonts are kept apart,
    // so a font may carry a picture's name.
    void defineName(int line, const Token& name) {
        if (into_.places.count(name.text) != 0) {
            const Place& first = into_.places.at(name.text);
            fail(line, name.column, "'" + name.text + "' is defined twice (first at " + first.file + ":" +
                                        std::to_string(first.line) + ")");
        }
        // compose() reads these places too, for wrong sizes and for names outside the catalogue.
        into_.places[name.text] = place(line, name.column);
    }

    // Takes the next lines as they stand: a blank line or one starting with ';' is a faulty row
    // here, not something to skip.
    Picture rows(int headerLine, int width, int height) {
        Picture picture{width, height, std::vector<uint8_t>(std::size_t(width * height))};
        for (int y = 0; y < height; ++y) {
            if (next_ >= lines_.size())
                fail(int(next_) + 1, 1, "picture from line " + std::to_string(headerLine) + " has " +
                                             std::to_string(y) + " rows, expected " + std::to_string(height));
            const int line = int(next_) + 1;
            const std::string& row = lines_[next_++];
            // Stops at the shorter of row and width, so an unknown character is reported before a
            // wrong length.
            for (int x = 0; x < int(row.size()) && x < width; ++x) {
                int level = 0;
                while (level < 4 && LevelChars[level] != row[std::size_t(x)]) ++level;
                if (level == 4)
                    fail(line, x + 1, std::string("unknown character '") + row[std::size_t(x)] +
                                          "' (levels are . - + # for 0 to 3)");
                picture.at(x, y) = uint8_t(level);
            }
            // Points at the first missing or first surplus pixel: for a width of 8, a row of 6
            // fails at column 7 and a row of 10 at column 9.
            if (int(row.size()) != width)
                fail(line, std::min(int(row.size()), width) + 1,
                     "row has " + std::to_string(row.size()) + " pixels, expected " + std::to_string(width));
        }
        return picture;
    }

    void directive(int line, const std::vector<Token>& t) {
        const std::string& word = t[0].text;
        // Even a faulty directive closes the banner first, so an empty banner is reported ahead of
        // the line that follows it.
        if (word != "letters") endBanner();
        if (word == "picture") {
            expectCount(line, t, 3, "picture NAME WxH");
            int width = 0, height = 0;
            size(line, t[2], width, height);
            // Checked before the rows are read, so a wrong size is reported at the header and not
            // as a bad row. Mirrors and banners get their size check in compose().
            const Group* group = groupOf(t[1].text);
            if (group == nullptr) fail(line, t[1].column, "'" + t[1].text + "' is not part of the catalogue");
            if (group->width != width || group->height != height)
                fail(line, t[2].column, t[1].text + " must be " + std::to_string(group->width) + "x" +
                                            std::to_string(group->height) + ", not " + t[2].text);
            defineName(line, t[1]);
            into_.pictures[t[1].text] = rows(line, width, height);
        } else if (word == "mirror") {
            expectCount(line, t, 4, "mirror NAME of OTHER");
            if (t[2].text != "of") fail(line, t[2].column, "expected 'of'");
            defineName(line, t[1]);
            // OTHER may be defined later or in another file, because compose() looks it up after
            // parsing. The place kept is that of OTHER, the word an unknown name is about.
            into_.mirrors[t[1].text] = {t[3].text, place(line, t[3].column)};
        } else if (word == "font") {
            expectCount(line, t, 7, "font NAME gap MIN MAX space S");
            if (t[2].text != "gap") fail(line, t[2].column, "expected 'gap'");
            if (t[5].text != "space") fail(line, t[5].column, "expected 'space'");
            // Must come before the lookup below, which creates the font when it is absent.
            if (into_.fonts.count(t[1].text) != 0) fail(line, t[1].column, "font '" + t[1].text + "' is defined twice");
            Font& font = into_.fonts[t[1].text];
            font.gap = number(line, t[3], "the narrowest gap");
            font.widestGap = number(line, t[4], "the widest gap");
            if (font.widestGap < font.gap) fail(line, t[4].column, "the widest gap is narrower than the narrowest");
            font.space = number(line, t[6], "the space");
            font.place = place(line, t[1].column);
        } else if (word == "glyph") {
            glyph(line, t);
        } else if (word == "banner") {
            expectCount(line, t, 2, "banner NAME");
            defineName(line, t[1]);
            // The pointer stays valid while other banners are added, since std::map does not move
            // its elements.
            banner_ = &into_.banners[t[1].text];
            banner_->place = place(line, t[1].column);
        } else if (word == "letters") {
            letters(line, t);
        } else {
            fail(line, t[0].column, "unknown directive '" + word + "'");
        }
    }

    // The font is looked up at once, so it must be defined above or in a file parsed earlier. Each
    // glyph has a size of its own.
    void glyph(int line, const std::vector<Token>& t) {
        expectCount(line, t, 4, "glyph FONT C WxH");
        auto font = into_.fonts.find(t[1].text);
        if (font == into_.fonts.end()) fail(line, t[1].column, "unknown font '" + t[1].text + "'");
        // Counts bytes, so a character that UTF-8 writes in several bytes is refused.
        if (t[2].text.size() != 1) fail(line, t[2].column, "a glyph is one character");
        const char c = t[2].text[0];
        if (font->second.glyphs.count(c) != 0) fail(line, t[2].column, std::string("glyph '") + c + "' is defined twice");
        int width = 0, height = 0;
        size(line, t[3], width, height);
        font->second.glyphs[c] = rows(line, width, height);
    }

    void letters(int line, const std::vector<Token>& t) {
        if (banner_ == nullptr) fail(line, t[0].column, "'letters' outside a banner");
        // Words beyond the sixth belong to TEXT, so only too few are an error.
        if (t.size() < 6) expectCount(line, t, 6, "letters FONT TOP FIRST LAST TEXT");
        LetterLine letters;
        letters.font = t[1].text;
        letters.top = number(line, t[2], "the top row");
        letters.first = number(line, t[3], "the first column");
        letters.last = number(line, t[4], "the last column");
        const std::string& whole = lines_[std::size_t(line - 1)];
        // Cut from the line itself, not joined from tokens, so that several blanks in a row
        // survive and each adds the font's space.
        letters.text = whole.substr(std::size_t(t[5].column - 1));
        while (!letters.text.empty() && (letters.text.back() == ' ' || letters.text.back() == '\t')) letters.text.pop_back();
        // The column where TEXT starts; walkLine() adds a character's index to it, so a missing
        // glyph at index 4 of a text at column 30 is reported at column 34.
        letters.place = place(line, t[5].column);
        banner_->lines.push_back(letters);
    }

    std::string path_;
    Sources& into_;
    std::vector<std::string> lines_;
    // Index of the next unread line, counted from 0.
    std::size_t next_ = 0;
    // The banner that letters lines are added to, or null when none is open; it points into
    // into_.banners.
    BannerLayout* banner_ = nullptr;
};

}  // namespace

// Call once per file with the same Sources. A throw leaves in it whatever was read before the
// error.
void parseFile(const std::string& path, Sources& into) { Reader(path, into).run(); }

}  // namespace artconv
