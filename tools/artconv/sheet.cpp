// The contact sheet: the six menu-style screens as they show their pictures,
// then every asset on its own, all scaled up, written as an RGB PNG.
#include <png.h>

#include <array>
#include <cstdio>
#include <memory>
#include <stdexcept>

#include "catalogue.h"
#include "output.h"

namespace artconv {
namespace {

// 0 darkest to 3 brightest, as the pictures are drawn for.
constexpr std::array<std::array<uint8_t, 3>, 4> Levels = {{{18, 22, 30}, {78, 86, 98}, {152, 160, 170}, {234, 238, 242}}};
// Shows wherever no picture lies. It differs from all four levels, so the edges of a dark picture
// stay visible.
constexpr std::array<uint8_t, 3> Mat = {58, 54, 50};

// Pixels are stored row by row, three bytes each with no padding, which lets savePng() pass rows
// straight to libpng.
struct Sheet {
    int width, height;
    std::vector<uint8_t> rgb;

    Sheet(int w, int h) : width(w), height(h), rgb(std::size_t(w * h * 3)) {
        for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = Mat[i % 3];
    }

    // Repeats each art pixel as a square: at scale 4, sheet columns 0 to 3 show picture column 0
    // and 4 to 7 show column 1. The scaled picture must lie within the sheet, which writeSheet()
    // sizes to suit.
    void place(const Picture& picture, int left, int top, int scale) {
        for (int y = 0; y < picture.height * scale; ++y)
            for (int x = 0; x < picture.width * scale; ++x) {
                const auto& colour = Levels[picture.at(x / scale, y / scale)];
                const std::size_t at = std::size_t(((top + y) * width + left + x) * 3);
                for (int c = 0; c < 3; ++c) rgb[at + std::size_t(c)] = colour[std::size_t(c)];
            }
    }
};

// Puts the banner at the top and the backdrop directly below it, so their heights together must
// fit in DisplayHeight. Rows that neither covers stay at level 0.
Picture screen(const Catalogue& pictures, const char* banner, const char* backdrop) {
    Picture out{DisplayWidth, DisplayHeight, std::vector<uint8_t>(DisplayBytes)};
    const Picture& b = pictures.at(banner);
    const Picture& d = pictures.at(backdrop);
    for (int y = 0; y < b.height; ++y)
        for (int x = 0; x < b.width; ++x) out.at(x, y) = b.at(x, y);
    for (int y = 0; y < d.height; ++y)
        for (int x = 0; x < d.width; ++x) out.at(x, y + b.height) = d.at(x, y);
    return out;
}

void savePng(const Sheet& sheet, const std::string& path) {
    // Closes the file on every way out, including the throws below.
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
    if (!file) throw std::runtime_error("cannot write " + path);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // A libpng error in the calls below jumps back to this setjmp with a nonzero value, so one
    // branch cleans up after failed creation and failed writing alike. The jump skips destructors,
    // so declare no object that needs one after this line.
    if (png == nullptr || info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("cannot encode " + path);
    }
    png_init_io(png, file.get());
    png_set_IHDR(png, info, png_uint_32(sheet.width), png_uint_32(sheet.height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < sheet.height; ++y)
        png_write_row(png, const_cast<png_bytep>(sheet.rgb.data() + std::size_t(y * sheet.width * 3)));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
}

}  // namespace

// Stacks four bands: screens, banners, backdrops and sprites. Each band's height includes the gap
// below its rows, so adding it to top gives the start of the next band.
void writeSheet(const Catalogue& pictures, const std::string& path, int scale) {
    // The screens in the order of their states, each with its banner and backdrop.
    const char* screens[6][2] = {{"TitleLogo", "TitleBackdrop"},   {"TitleLogo", "MenuBackdrop"},
                                 {"GameOverBanner", "HorizonBackdrop"}, {"HelpBanner", "MenuBackdrop"},
                                 {"HiscoresBanner", "HorizonBackdrop"}, {"OptionsBanner", "HorizonBackdrop"}};
    // The gap grows with the scale, so the layout keeps its proportions.
    const int gap = 4 * scale, cell = DisplayWidth * scale;
    // Three cells with a gap on either side and between them.
    const int width = 3 * cell + 4 * gap;
    const int screensHeight = 2 * DisplayHeight * scale + 2 * gap;
    // Two rows, because the five banners are set three to a row.
    const int bannersHeight = 2 * BannerHeight * scale + 2 * gap;
    const int backdropsHeight = BackdropHeight * scale + gap;
    const int spritesHeight = PlayerHeight * scale * 2 + gap;
    Sheet sheet(width, gap + screensHeight + bannersHeight + backdropsHeight + spritesHeight + gap);

    // i % 3 is the column and i / 3 the row: screen 4 is the middle one of the second row.
    for (int i = 0; i < 6; ++i)
        sheet.place(screen(pictures, screens[i][0], screens[i][1]), gap + (i % 3) * (cell + gap),
                    gap + (i / 3) * (DisplayHeight * scale + gap), scale);
    int top = gap + screensHeight;
    // Groups are picked by index below, so their order in catalogue() matters: 0 banners, 1
    // backdrops, 2 the UFO, 3 the ship.
    const auto& groups = catalogue();
    for (std::size_t i = 0; i < groups[0].elements.size(); ++i)
        sheet.place(pictures.at(groups[0].elements[i]), gap + int(i % 3) * (cell + gap),
                    top + int(i / 3) * (BannerHeight * scale + gap), scale);
    top += bannersHeight;
    // Backdrops share a single row, which has room for three.
    for (std::size_t i = 0; i < groups[1].elements.size(); ++i)
        sheet.place(pictures.at(groups[1].elements[i]), gap + int(i) * (cell + gap), top, scale);
    top += backdropsHeight;
    // The sprites twice as large again, ship frames first, then the UFO.
    int left = gap;
    for (const char* name : groups[3].elements) {
        sheet.place(pictures.at(name), left, top, 2 * scale);
        // After the last ship frame, left is where the UFO goes.
        left += PlayerWidth * 2 * scale + gap;
    }
    sheet.place(pictures.at(groups[2].elements[0]), left, top, 2 * scale);
    savePng(sheet, path);
}

}  // namespace artconv
