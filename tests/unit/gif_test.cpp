// Animated GIFs: decoded with giflib's reader and played back as a viewer
// would, they show every frame for its 30 ms.
#include <gtest/gtest.h>

#include <gif_lib.h>

#include <array>

#include "ports/common/capture.h"
#include "ports/common/gif.h"
#include "support.h"

namespace {

using Frame = std::array<uint8_t, DisplayBytes>;

Frame filled(uint8_t value) {
    Frame f;
    f.fill(value);
    return f;
}

// What a viewer shows, one entry per ten milliseconds.
struct Playback {
    int width = 0, height = 0;
    std::vector<std::vector<uint8_t>> shown;  // palette indexes, one picture per frame
    std::vector<int> delays;                  // centiseconds
    std::array<GifColorType, 4> colours{};
    bool loops = false;
};

// Reads the whole file at once, then paints each stored image onto one canvas that lasts through
// the loop, so an image covering only the changed rectangle still comes out as a full picture. The
// checks here are EXPECT because ASSERT cannot be used in a function that returns a value.
Playback play(const std::filesystem::path& path) {
    int code = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &code);
    EXPECT_NE(gif, nullptr);
    Playback p;
    // EXPECT_NE only records the failure and carries on, so this return keeps the null handle from
    // being used below.
    if (!gif) return p;
    EXPECT_EQ(DGifSlurp(gif), GIF_OK);
    p.width = gif->SWidth;
    p.height = gif->SHeight;
    EXPECT_EQ(gif->SColorMap->ColorCount, 4);
    for (int i = 0; i < 4; ++i) p.colours[std::size_t(i)] = gif->SColorMap->Colors[i];
    // The reader files extensions before the first image under that image.
    for (int i = 0; gif->ImageCount > 0 && i < gif->SavedImages[0].ExtensionBlockCount; ++i) {
        // An application block's 11 bytes are an eight-letter name and a three-letter code. Only
        // these are compared, not the repeat count that follows them.
        const ExtensionBlock& block = gif->SavedImages[0].ExtensionBlocks[i];
        if (block.Function == APPLICATION_EXT_FUNC_CODE && block.ByteCount == 11 &&
            std::string(reinterpret_cast<char*>(block.Bytes), 11) == "NETSCAPE2.0")
            p.loops = true;
    }
    std::vector<uint8_t> canvas(std::size_t(p.width * p.height), 0);
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& image = gif->SavedImages[i];
        GraphicsControlBlock control{};
        EXPECT_EQ(DGifSavedExtensionToGCB(gif, i, &control), GIF_OK);
        // "Do not dispose" leaves the picture in place for the next image, which is why the canvas
        // is never cleared between images.
        EXPECT_EQ(control.DisposalMode, DISPOSE_DO_NOT);
        const auto& d = image.ImageDesc;
        // RasterBits is packed at the image's own width, the canvas at the screen's. In a picture
        // 192 wide, an image at Left 14, Top 10 starts at canvas index 10 * 192 + 14 = 1934.
        for (int y = 0; y < d.Height; ++y)
            for (int x = 0; x < d.Width; ++x)
                canvas[std::size_t((d.Top + y) * p.width + d.Left + x)] = image.RasterBits[y * d.Width + x];
        p.shown.push_back(canvas);
        p.delays.push_back(control.DelayTime);
    }
    DGifCloseFile(gif, &code);
    return p;
}

// The division comes first and drops the remainder, so each pixel becomes a square: at scale 2,
// output columns 14 and 15 of rows 10 and 11 all read pixel 7 of row 5.
std::vector<uint8_t> scaled(const Frame& f, int scale) {
    std::vector<uint8_t> out;
    for (int y = 0; y < DisplayHeight * scale; ++y)
        for (int x = 0; x < DisplayWidth * scale; ++x) out.push_back(f[std::size_t(y / scale * DisplayWidth + x / scale)]);
    return out;
}

TEST(Gif, ShowsEveryFrameForThreeCentisecondsAndStoresOnlyChanges) {
    test::Workspace w;
    const auto path = w.path() / "run.gif";
    Frame a = filled(3), b = a, c = a;
    b[5 * DisplayWidth + 7] = 0;   // one pixel
    c[91 * DisplayWidth + 95] = 9;  // the last pixel, a value above 3 shows as 3: c equals a
    // c was copied from a, so the step from b to c has to put b's pixel back to 3 as well as
    // change the first one.
    c[0] = 1;
    const std::vector<Frame> ticks{a, a, a, b, c, c};
    {
        std::string error;
        auto gif = ports::GifWriter::open(path, *ports::findPalette("lcd"), 2, &error);
        ASSERT_NE(gif, nullptr) << error;
        for (const auto& f : ticks) ASSERT_TRUE(gif->add(device::Display(f)));
        // Counts the ticks added, not the three pictures they merge into.
        EXPECT_EQ(gif->frames(), 6u);
        ASSERT_EQ(gif->close(), std::nullopt);
    }
    const Playback p = play(path);
    EXPECT_EQ(p.width, 192);
    EXPECT_EQ(p.height, 184);
    EXPECT_TRUE(p.loops);
    const auto& lcd = ports::findPalette("lcd")->levels;
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(p.colours[std::size_t(i)].Red, lcd[std::size_t(i)].r);
        EXPECT_EQ(p.colours[std::size_t(i)].Blue, lcd[std::size_t(i)].b);
    }
    // a for three ticks, b for one, c for two.
    EXPECT_EQ(p.delays, (std::vector<int>{9, 3, 6}));
    ASSERT_EQ(p.shown.size(), 3u);
    // The expected picture has to hold the 3 that is shown, not the 9 that was put in.
    Frame cShown = c;
    cShown[91 * DisplayWidth + 95] = 3;
    EXPECT_EQ(p.shown[0], scaled(a, 2));
    EXPECT_EQ(p.shown[1], scaled(b, 2));
    EXPECT_EQ(p.shown[2], scaled(cShown, 2));
}

TEST(Gif, ALongStillStaysWithinTheLargestDelay) {
    test::Workspace w;
    const auto path = w.path() / "still.gif";
    auto gif = ports::GifWriter::open(path, ports::defaultPalette(), 1);
    ASSERT_NE(gif, nullptr);
    const Frame still = filled(2);
    // A GIF delay is a 16-bit count of centiseconds, at most 65535. These ticks need 30000 * 3 =
    // 90000, so the still has to be stored as two images. The test checks their sum and leaves
    // open where the split falls.
    const int ticks = 30000;  // 900 s: more than one delay of 655.35 s
    for (int i = 0; i < ticks; ++i) gif->add(device::Display(still));
    ASSERT_EQ(gif->close(), std::nullopt);
    const Playback p = play(path);
    ASSERT_EQ(p.delays.size(), 2u);
    EXPECT_EQ(p.delays[0] + p.delays[1], ticks * 3);
    EXPECT_EQ(p.shown[1], scaled(still, 1));
}

TEST(Gif, FailuresAreReported) {
    test::Workspace w;
    std::string error;
    EXPECT_EQ(ports::GifWriter::open(w.path() / "no" / "folder.gif", ports::defaultPalette(), 1, &error), nullptr);
    EXPECT_FALSE(error.empty());
    auto empty = ports::GifWriter::open(w.path() / "empty.gif", ports::defaultPalette(), 1);
    ASSERT_NE(empty, nullptr);
    // Opening succeeds without any frame, so the complaint comes from close(), which must also
    // leave no file behind.
    const auto problem = empty->close();
    ASSERT_TRUE(problem);
    EXPECT_NE(problem->find("no frames"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(w.path() / "empty.gif"));
}

}  // namespace

namespace {

TEST(Capture, FrameRangesAreTicksFromOne) {
    using ports::parseFrameRange;
    EXPECT_EQ(parseFrameRange("5-9")->first, 5u);
    EXPECT_EQ(parseFrameRange("5-9")->last, 9u);
    EXPECT_EQ(parseFrameRange("7")->last, 7u);
    // An open end has no upper limit: this tick is beyond the range of a signed 32-bit integer.
    EXPECT_TRUE(parseFrameRange("100-")->contains(4000000000u));
    EXPECT_FALSE(parseFrameRange("100-")->contains(99));
    // Refused are tick 0, a range running backwards, a missing start, trailing text and a leading
    // space.
    for (const char* bad : {"", "0", "0-5", "9-3", "-5", "5-x", "five", "5--6", " 5"})
        EXPECT_FALSE(parseFrameRange(bad)) << bad;
}

}  // namespace
