/*
 * Turns a submitted name into the form the board keeps, or says why it cannot. The text is checked
 * as UTF-8, normalised to NFC, trimmed, measured and searched for characters that cannot be shown,
 * in that order, so the limits apply to the name as it is returned.
 */
#include "board/name.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include "ports/common/board_rules.h"

namespace board {

namespace {

bool printable(UChar32 c) {
    switch (u_charType(c)) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_UNASSIGNED:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
        return false;
    default:
        return true;
    }
}

bool validUtf8(std::string_view text) {
    int32_t i = 0;
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    const auto n = int32_t(text.size());
    while (i < n) {
        UChar32 c;
        // Moves i past one character and sets c negative where the bytes are malformed.
        U8_NEXT(s, i, n, c);
        if (c < 0) return false;
    }
    return true;
}

}  // namespace

std::variant<std::string, NameRefusal> checkName(std::string_view utf8) {
    // Longer input cannot become a name of 16 characters, whatever NFC composes.
    if (utf8.size() > 64 * MaxNameCodePoints) return NameRefusal{"the name is longer than 16 characters"};
    // Must come before the conversion, which would replace malformed bytes with U+FFFD, a
    // character printable accepts.
    if (!validUtf8(utf8)) return NameRefusal{"the name is not valid UTF-8"};
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) return NameRefusal{"the board cannot check names"};
    icu::UnicodeString name = nfc->normalize(icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), int32_t(utf8.size()))), status);
    if (U_FAILURE(status)) return NameRefusal{"the name cannot be normalised"};
    // Trims by narrowing a range; a name of nothing but spaces ends with start equal to end and is
    // refused as empty.
    int32_t start = 0, end = name.length();
    while (start < end && u_isUWhiteSpace(name.char32At(start))) start = name.moveIndex32(start, 1);
    while (end > start && u_isUWhiteSpace(name.char32At(name.moveIndex32(end, -1)))) end = name.moveIndex32(end, -1);
    name = icu::UnicodeString(name, start, end - start);
    // Counts code points, not UTF-16 units: an emoji stored as a surrogate pair counts once.
    const int32_t characters = name.countChar32();
    if (characters == 0) return NameRefusal{"the name is empty"};
    if (std::size_t(characters) > MaxNameCodePoints) return NameRefusal{"the name is longer than 16 characters"};
    for (int32_t i = 0; i < name.length(); i = name.moveIndex32(i, 1))
        if (!printable(name.char32At(i))) return NameRefusal{"the name holds a character that cannot be shown"};
    std::string out;
    name.toUTF8String(out);
    return out;
}

}  // namespace board
