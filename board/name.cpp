#include "board/name.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/uspoof.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include <memory>
#include <stdexcept>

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

// Characters a font draws as nothing, though they are not spaces: the Hangul
// fillers, variation selectors, the grapheme joiner and every other default
// ignorable, and the blank Braille pattern.
bool invisible(UChar32 c) { return c == 0x2800 || u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT); }

// Marks drawn over or under the character before them. Spacing marks (the
// vowel signs of Indic scripts) take room of their own and are not counted.
bool stacks(UChar32 c) {
    const int8_t type = u_charType(c);
    return type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK;
}

constexpr int MaxStackedMarks = 2;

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
    if (!validUtf8(utf8)) return NameRefusal{"the name is not valid UTF-8"};
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) return NameRefusal{"the board cannot check names"};
    icu::UnicodeString name = nfc->normalize(icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), int32_t(utf8.size()))), status);
    if (U_FAILURE(status)) return NameRefusal{"the name cannot be normalised"};
    int32_t start = 0, end = name.length();
    while (start < end && u_isUWhiteSpace(name.char32At(start))) start = name.moveIndex32(start, 1);
    while (end > start && u_isUWhiteSpace(name.char32At(name.moveIndex32(end, -1)))) end = name.moveIndex32(end, -1);
    name = icu::UnicodeString(name, start, end - start);
    const int32_t characters = name.countChar32();
    if (characters == 0) return NameRefusal{"the name is empty"};
    if (std::size_t(characters) > MaxNameCodePoints) return NameRefusal{"the name is longer than 16 characters"};
    int marks = 0;
    for (int32_t i = 0; i < name.length(); i = name.moveIndex32(i, 1)) {
        const UChar32 c = name.char32At(i);
        if (!printable(c) || invisible(c)) return NameRefusal{"the name holds a character that cannot be shown"};
        if (!stacks(c)) {
            marks = 0;
        } else if (i == 0) {
            return NameRefusal{"the name starts with a mark that belongs over a letter"};
        } else if (++marks > MaxStackedMarks) {
            return NameRefusal{"the name has more than 2 marks on one letter"};
        }
    }
    std::string out;
    name.toUTF8String(out);
    return out;
}

std::string nameSkeleton(std::string_view name) {
    // One checker for every thread: ICU allows concurrent use once it is set up.
    static const auto checker = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<USpoofChecker, decltype(&uspoof_close)> c(uspoof_open(&status), &uspoof_close);
        if (U_FAILURE(status))
            throw std::runtime_error(std::string("ICU cannot compare names: ") + u_errorName(status));
        return c;
    }();
    std::string skeleton(name.size() * 4 + 16, '\0');
    for (;;) {
        UErrorCode status = U_ZERO_ERROR;
        const int32_t n = uspoof_getSkeletonUTF8(checker.get(), 0, name.data(), int32_t(name.size()), skeleton.data(),
                                                 int32_t(skeleton.size()), &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            skeleton.resize(std::size_t(n));
            continue;
        }
        if (U_FAILURE(status))
            throw std::runtime_error(std::string("ICU cannot compare names: ") + u_errorName(status));
        skeleton.resize(std::size_t(n));
        return skeleton;
    }
}

}  // namespace board
