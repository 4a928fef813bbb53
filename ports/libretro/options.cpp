/*
 * Describes the palette choice to a libretro frontend in three formats and later reads the choice
 * back under the same key. The first declaration builds all three from the shared palette list,
 * and the version the frontend reports picks which one it is handed. A palette's name is the
 * option's value in each format, so the lookup searches by name.
 */
#include "ports/libretro/options.h"

#include <array>
#include <string>
#include <vector>

namespace libretro {

namespace {

constexpr const char* PaletteLabel = "Palette";
constexpr const char* PaletteInfo =
    "The colours of the display's four grey levels, darkest first. Takes effect at once.";

// The definitions point into these strings, built once from the palettes.
struct Definitions {
    std::vector<std::string> labels;
    std::string legacyValue;  // "Palette; grey|lcd|amber", the default first
    // The second element of each array stays zeroed and ends the list, as libretro expects.
    retro_core_option_v2_definition v2[2]{};
    retro_core_option_definition v1[2]{};
    retro_variable legacy[2]{};
    retro_core_options_v2 options{};

    Definitions() {
        const auto all = ports::palettes();
        static_assert(RETRO_NUM_CORE_OPTION_VALUES_MAX > 8);
        labels.reserve(all.size());
        legacyValue = std::string(PaletteLabel) + "; ";
        for (std::size_t k = 0; k < all.size(); ++k) {
            labels.push_back(std::string(all[k].name) + " (" + std::string(all[k].description) + ")");
            if (k > 0) legacyValue += '|';
            legacyValue += all[k].name;
        }
        v2[0].key = PaletteOption;
        v2[0].desc = PaletteLabel;
        v2[0].info = PaletteInfo;
        v1[0].key = PaletteOption;
        v1[0].desc = PaletteLabel;
        v1[0].info = PaletteInfo;
        // Palette names are literals, so their views end in a terminating zero.
        for (std::size_t k = 0; k < all.size(); ++k) {
            // Label pointers are taken once labels has stopped growing, because growth could move
            // the strings. Entries after the last palette stay null and end the value list.
            v2[0].values[k] = {all[k].name.data(), labels[k].c_str()};
            v1[0].values[k] = {all[k].name.data(), labels[k].c_str()};
        }
        v2[0].default_value = ports::defaultPalette().name.data();
        v1[0].default_value = ports::defaultPalette().name.data();
        legacy[0] = {PaletteOption, legacyValue.c_str()};
        options.categories = nullptr;
        options.definitions = v2;
    }
};

const Definitions& definitions() {
    // Built on the first call and kept until exit, so pointers the frontend retains stay valid. A
    // copy would not do: its options.definitions would still point into this object.
    static const Definitions d;
    return d;
}

}  // namespace

unsigned declareOptions(retro_environment_t environment) {
    const Definitions& d = definitions();
    unsigned version = 0;
    // A frontend that does not know this query counts as version 0 and gets the old variables.
    if (!environment(RETRO_ENVIRONMENT_GET_CORE_OPTIONS_VERSION, &version)) version = 0;
    // The frontend takes the definitions as read-only, whatever the pointer types say.
    if (version >= 2) {
        environment(RETRO_ENVIRONMENT_SET_CORE_OPTIONS_V2, const_cast<retro_core_options_v2*>(&d.options));
        return 2;
    }
    if (version >= 1) {
        environment(RETRO_ENVIRONMENT_SET_CORE_OPTIONS, const_cast<retro_core_option_definition*>(d.v1));
        return 1;
    }
    environment(RETRO_ENVIRONMENT_SET_VARIABLES, const_cast<retro_variable*>(d.legacy));
    return 0;
}

const ports::Palette& chosenPalette(retro_environment_t environment) {
    retro_variable variable{PaletteOption, nullptr};
    // The value can be null even when the call succeeds, so it is tested before the lookup.
    if (environment(RETRO_ENVIRONMENT_GET_VARIABLE, &variable) && variable.value)
        if (const ports::Palette* palette = ports::findPalette(variable.value)) return *palette;
    return ports::defaultPalette();
}

}  // namespace libretro
