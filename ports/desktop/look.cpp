/*
 * Remembers the palette and filter chosen in the window in a small TOML file. readLook returns a
 * Look that is left at its defaults wherever the file gives nothing usable, and writeLook replaces
 * the text with the current pair, returning an empty string on success.
 */
#include "look.h"

#include <toml++/toml.h>

#include <sstream>

#include "paths.h"
#include "ports/common/files.h"
#include "ports/common/palette.h"
#include "toml_bounds.h"

namespace desktop {

Look readLook(const std::filesystem::path& path) {
    Look look;
    if (ports::missing(path)) return look;
    std::string text;
    if (auto problem = ports::readInput(path.string(), text, false, MaxTomlBytes)) {
        look.problem = path.string() + ": " + *problem;
        return look;
    }
    if (auto problem = tomlBeyondBounds(text)) {
        look.problem = path.string() + ":" + *problem + " (the file is not read)";
        return look;
    }
    try {
        const toml::table table = toml::parse(text, path.string());
        // An unknown palette name is passed over without a message, and the filter is still read.
        if (auto palette = table["palette"].value<std::string>(); palette && ports::findPalette(*palette)) look.palette = *palette;
        if (auto filter = table["filter"].value<std::string>()) look.filter = ports::findFilter(*filter);
    } catch (const toml::parse_error&) {
        // A damaged file only loses the choice it remembered.
    }
    return look;
}

std::string writeLook(const std::filesystem::path& path, const std::string& palette, ports::Filter filter) {
    std::error_code error;
    // The error code selects the overload that does not throw; it is not looked at, and the result
    // rests on writeOutput.
    std::filesystem::create_directories(path.parent_path(), error);
    std::ostringstream out;
    out << "# The palette and filter last chosen in the window.\n"
        << toml::table{{"palette", palette}, {"filter", std::string(ports::filterName(filter))}} << "\n";
    if (auto problem = ports::writeOutput(path, out.str(), WindowOutput)) return *problem;
    return {};
}

}  // namespace desktop
