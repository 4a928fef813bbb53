// artconv: converts the art sources into the system's packed Sprite arrays,
// and draws the contact sheet. Exits 1 with "file:line:column: message" on a
// malformed source.
#include <CLI/CLI.hpp>

#include <iostream>

#include "art.h"
#include "output.h"

int main(int argc, char** argv) {
    CLI::App app{"Converts the text art into packed sprites and draws the contact sheet."};
    std::vector<std::string> inputs;
    std::string source, sheet;
    int scale = 4;
    app.add_option("inputs", inputs, "art source files")->required();
    app.add_option("--source", source, "write the arrays as C++ to this file");
    app.add_option("--sheet", sheet, "write the contact sheet PNG to this file");
    app.add_option("--scale", scale, "pixels per art pixel on the sheet")->check(CLI::Range(1, 16));
    CLI11_PARSE(app, argc, argv);

    try {
        artconv::Sources sources;
        for (const std::string& input : inputs) artconv::parseFile(input, sources);
        const auto pictures = artconv::compose(sources);
        if (!source.empty()) artconv::writeSource(pictures, source);
        if (!sheet.empty()) artconv::writeSheet(pictures, sheet, scale);
    } catch (const std::exception& error) {
        std::cerr << error.what() << "\n";
        return 1;
    }
    return 0;
}
