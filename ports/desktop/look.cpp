#include "look.h"

#include <toml++/toml.h>

#include <fstream>

#include "ports/common/palette.h"

namespace desktop {

Look readLook(const std::filesystem::path& path) {
    Look look;
    if (!std::filesystem::exists(path)) return look;
    try {
        const toml::table table = toml::parse_file(path.string());
        if (auto palette = table["palette"].value<std::string>(); palette && ports::findPalette(*palette)) look.palette = *palette;
        if (auto filter = table["filter"].value<std::string>()) look.filter = ports::findFilter(*filter);
    } catch (const toml::parse_error&) {
        // A damaged file only loses the choice it remembered.
    }
    return look;
}

std::string writeLook(const std::filesystem::path& path, const std::string& palette, ports::Filter filter) {
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    std::ofstream out(path, std::ios::trunc);
    out << "# The palette and display filter last chosen in the window.\n"
        << toml::table{{"palette", palette}, {"filter", std::string(ports::filterName(filter))}} << "\n";
    out.close();
    return out ? std::string() : path.string() + ": cannot be written";
}

}  // namespace desktop
