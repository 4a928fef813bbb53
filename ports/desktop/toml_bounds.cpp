/*
 * Scans TOML text once, byte by byte, and stops at the first key or nesting that goes past a
 * limit. The run loop skips comments and strings whole and gives other bytes to token, which keeps
 * the counts. Each newline passes through step, so the line and column in a refusal stay right.
 */
#include "toml_bounds.h"

namespace desktop {

namespace {

// Walks the text as TOML's lexer would see it outside strings and comments;
// it only counts, the parser still judges the file.
class Scan {
public:
    explicit Scan(std::string_view text) : text_(text) {}

    std::optional<std::string> run() {
        // Triple quotes are tested before single ones; otherwise the first two of them would pass
        // for an empty string.
        while (at_ < text_.size()) {
            const char c = text_[at_];
            if (c == '#') skipTo("\n", false);
            else if (starts("\"\"\"")) skipString(3, "\"\"\"", true);
            else if (starts("'''")) skipString(3, "'''", false);
            else if (c == '"') skipString(1, "\"", true);
            else if (c == '\'') skipString(1, "'", false);
            else if (auto problem = token(c)) return problem;
            else step();
        }
        return std::nullopt;
    }

private:
    std::optional<std::string> token(char c) {
        switch (c) {
        case '.':
            // Each dot adds a part to the one a key starts with, so 32 parts pass and the 32nd
            // dot, making 33, is refused. With one-letter parts that dot is at offset 63, reported
            // as 1:64.
            if (++parts_ > MaxTomlKeyParts) return here("a key of more than " + std::to_string(MaxTomlKeyParts) + " dotted parts");
            break;
        case '[':
        case '{':
            if (++depth_ > MaxTomlNesting)
                return here("more than " + std::to_string(MaxTomlNesting) + " brackets or braces open at once");
            parts_ = 1;
            break;
        case ']':
        case '}':
            // A closer without an opener is ignored, which keeps the depth from going below zero.
            if (depth_ > 0) --depth_;
            parts_ = 1;
            break;
        case '\n':
        case '=':
        case ',': parts_ = 1; break;
        default: break;
        }
        return std::nullopt;
    }

    bool starts(std::string_view s) const { return text_.substr(at_, s.size()) == s; }

    void step() {
        if (text_[at_] == '\n') {
            ++line_;
            lineStart_ = at_ + 1;
        }
        ++at_;
    }

    // To the end marker (or, for a one-line string, the end of the line).
    void skipString(std::size_t open, std::string_view close, bool escapes) {
        at_ += open;
        const bool multiline = open == 3;
        skipTo(close, escapes, multiline);
    }

    void skipTo(std::string_view close, bool escapes, bool multiline = false) {
        while (at_ < text_.size()) {
            // An escaped character is passed over with its backslash, so \" does not end the
            // string. In a one-line string a backslash before a newline is not paired, and the
            // string still ends with its line.
            if (escapes && text_[at_] == '\\' && at_ + 1 < text_.size() && (multiline || text_[at_ + 1] != '\n')) {
                step();
                step();
            } else if (starts(close)) {
                // A comment's newline is left for run, where token resets the part count.
                if (close != "\n") at_ += close.size();
                return;
            } else if (!multiline && text_[at_] == '\n') {
                return;
            } else {
                step();
            }
        }
    }

    std::string here(const std::string& why) const {
        return std::to_string(line_) + ":" + std::to_string(at_ - lineStart_ + 1) + ": " + why;
    }

    std::string_view text_;
    std::size_t at_ = 0, lineStart_ = 0;
    int line_ = 1, parts_ = 1, depth_ = 0;
};

}  // namespace

std::optional<std::string> tomlBeyondBounds(std::string_view text) { return Scan(text).run(); }

}  // namespace desktop
