#include "nearest_names.h"

#include <algorithm>
#include <cctype>
#include <numeric>

namespace desktop {

namespace {

// The edits that turn a into b: a letter put in, left out, changed, or two
// neighbours swapped ("Retrun").
std::size_t editDistance(std::string_view a, std::string_view b) {
    std::vector<std::size_t> before(b.size() + 1), last(b.size() + 1), row(b.size() + 1);
    std::iota(last.begin(), last.end(), std::size_t(0));
    for (std::size_t i = 1; i <= a.size(); ++i) {
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            row[j] = std::min({last[j] + 1, row[j - 1] + 1, last[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                row[j] = std::min(row[j], before[j - 2] + 1);
        }
        before.swap(last);
        last.swap(row);
    }
    return last[b.size()];
}

}  // namespace

std::string foldName(std::string_view name) {
    std::string folded;
    for (char c : name)
        if (c != ' ' && c != '_') folded += char(std::tolower(static_cast<unsigned char>(c)));
    return folded;
}

std::vector<std::string> nearestNames(std::string_view unknown, std::span<const std::string> known, std::size_t most) {
    const std::string folded = foldName(unknown);
    // No known name is this long; the file's text is bounded, the work here too.
    if (folded.size() > 64) return {};
    // A slip is a letter in three at most; more is another name. Only the
    // nearest are offered ("Entr": "Enter", not "End" as well).
    std::size_t near = std::max<std::size_t>(1, std::min<std::size_t>(3, folded.size() / 3));
    std::vector<std::string> names, seen;
    for (const std::string& name : known) {
        std::string f = foldName(name);
        if (std::ranges::find(seen, f) != seen.end()) continue;
        const std::size_t d = editDistance(folded, f);
        seen.push_back(std::move(f));
        if (d < near) names.clear();
        if (d <= near && names.size() < most) names.push_back(name);
        near = std::min(near, d);
    }
    return names;
}

std::string unknownName(std::string_view what, std::string_view name, std::span<const std::string> known) {
    std::string text = "unknown " + std::string(what) + " \"" + std::string(name) + "\"";
    const std::vector<std::string> nearest = nearestNames(name, known);
    for (std::size_t i = 0; i < nearest.size(); ++i)
        text += (i == 0 ? "; did you mean \"" : i + 1 == nearest.size() ? " or \"" : ", \"") + nearest[i] + "\"";
    if (!nearest.empty()) text += "?";
    return text;
}

}  // namespace desktop
