/*
 * Encodes display frames as an animated GIF through giflib, staying one frame behind its input.
 * add holds the newest frame in pending_ and lengthens its delay while equal frames follow; a
 * different frame makes flush write the pending one, cropped to where it differs from shown_.
 * close writes the last pending frame, lets giflib finish the stream and then commits the
 * OutputFile, in that order. Encoded bytes reach that file through File::put, and the first
 * failure stays in error_ and stops further frames.
 */
#include "ports/common/gif.h"

#include <gif_lib.h>

#include "ports/common/files.h"

#include <algorithm>
#include <array>
#include <system_error>

namespace ports {

namespace {

// A GIF stores a frame's delay in 16 bits. At 3 centiseconds a tick that is exactly 21845 ticks; a
// longer pause is split over several frames.
constexpr int MaxDelay = 65535;

std::string gifError(int code) {
    const char* text = GifErrorString(code);
    // giflib returns null for a code it does not know, so the number is shown instead.
    return text ? text : "GIF error " + std::to_string(code);
}

struct Box {
    int left = 0, top = 0, right = -1, bottom = -1;  // inclusive; empty when right < left
    bool empty() const { return right < left; }
};

// The rectangle where two frames differ.
Box changed(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    // Starts inside out, so equal frames leave it empty and the first differing pixel sets all
    // four sides. Both frames must hold a whole display.
    Box box{DisplayWidth, DisplayHeight, -1, -1};
    for (int y = 0; y < DisplayHeight; ++y)
        for (int x = 0; x < DisplayWidth; ++x)
            if (a[std::size_t(y * DisplayWidth + x)] != b[std::size_t(y * DisplayWidth + x)]) {
                box.left = std::min(box.left, x);
                box.right = std::max(box.right, x);
                box.top = std::min(box.top, y);
                box.bottom = std::max(box.bottom, y);
            }
    return box;
}

}  // namespace

// The encoder writes into an OutputFile, which puts the GIF in place only
// once it is whole.
struct GifWriter::File {
    GifFileType* gif = nullptr;
    ColorMapObject* colours = nullptr;
    std::filesystem::path path;
    std::unique_ptr<OutputFile> out;
    // Closing the encoder can still write through put, so it must happen while out is alive;
    // members are destroyed only after this body has run.
    ~File() {
        if (gif) EGifCloseFile(gif, nullptr);
        if (colours) GifFreeMapObject(colours);
    }
    // giflib hands over encoded bytes here and takes a count other than length as a write error.
    // UserData is the OutputFile given to EGifOpen, which File owns.
    static int put(GifFileType* gif, const GifByteType* bytes, int length) {
        auto* out = static_cast<OutputFile*>(gif->UserData);
        return out->write(bytes, std::size_t(length)) ? length : 0;
    }
};

std::unique_ptr<GifWriter> GifWriter::open(const std::filesystem::path& path, const Palette& palette, int scale,
                                           std::string* error, OutputRules rules) {
    auto fail = [&](const std::string& why) -> std::unique_ptr<GifWriter> {
        if (error) *error = why;
        return nullptr;
    };
    if (scale < 1) return fail("the scale must be at least 1");
    // Owns everything opened from here on, so each failing return closes the encoder, frees the
    // colours and removes the temporary file.
    auto file = std::make_unique<File>();
    file->path = path;
    // giflib accepts only colour maps whose size is a power of two; the four levels fit that as
    // they are.
    std::array<GifColorType, 4> map{};
    for (std::size_t i = 0; i < map.size(); ++i)
        map[i] = {palette.levels[i].r, palette.levels[i].g, palette.levels[i].b};
    file->colours = GifMakeMapObject(int(map.size()), map.data());
    file->out = std::make_unique<OutputFile>(path, rules);
    if (auto problem = file->out->open()) return fail(*problem);
    int code = 0;
    file->gif = EGifOpen(file->out.get(), &File::put, &code);
    if (!file->gif) return fail(gifError(code));
    // Delays and looping are extensions of GIF89a, so the header must name that version.
    EGifSetGifVersion(file->gif, true);
    // Loop forever: the application extension that viewers understand.
    static const uint8_t Loop[3] = {1, 0, 0};
    if (EGifPutScreenDesc(file->gif, DisplayWidth * scale, DisplayHeight * scale, 8, 0, file->colours) == GIF_ERROR ||
        EGifPutExtensionLeader(file->gif, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
        EGifPutExtensionBlock(file->gif, 11, "NETSCAPE2.0") == GIF_ERROR ||
        EGifPutExtensionBlock(file->gif, 3, Loop) == GIF_ERROR || EGifPutExtensionTrailer(file->gif) == GIF_ERROR)
        return fail(gifError(file->gif->Error));
    return std::unique_ptr<GifWriter>(new GifWriter(std::move(file), scale));
}

GifWriter::GifWriter(std::unique_ptr<File> file, int scale) : file_(std::move(file)), scale_(scale) {}

GifWriter::~GifWriter() {
    // A writer dropped without close still finishes and commits its GIF, but the error is then
    // lost.
    if (file_) close();
}

bool GifWriter::add(device::Display frame) {
    if (error_ || !file_) return false;
    std::vector<uint8_t> next(frame.size());
    // Pixel values become colour map indexes, so those above 3 are brought down to the last of the
    // four colours.
    std::transform(frame.begin(), frame.end(), next.begin(), [](uint8_t v) { return std::min<uint8_t>(v, 3); });
    ++frames_;
    if (!pending_.empty() && next == pending_ && pendingDelay_ + GifCentisecondsPerTick <= MaxDelay) {
        pendingDelay_ += GifCentisecondsPerTick;
        return true;
    }
    // The old frame's delay is final only now that a different frame has come or the delay is
    // full, so it is written before being replaced.
    if (!pending_.empty() && !flush()) return false;
    pending_ = std::move(next);
    pendingDelay_ = GifCentisecondsPerTick;
    return true;
}

// Needs an open file and a pending frame; add and close check both before calling.
bool GifWriter::flush() {
    GifFileType* gif = file_->gif;
    Box box{0, 0, DisplayWidth - 1, DisplayHeight - 1};
    // The first frame has nothing under it and is stored whole; later ones need only the changed
    // part.
    if (!shown_.empty()) box = changed(shown_, pending_);
    if (box.empty()) box = {0, 0, 0, 0};  // a pause longer than one delay holds: repeat one pixel
    GraphicsControlBlock control{DISPOSE_DO_NOT, false, pendingDelay_, NO_TRANSPARENT_COLOR};
    GifByteType extension[4];
    const auto length = EGifGCBToExtension(&control, extension);
    // Box sides are inclusive, hence the 1: columns 10 to 12 at scale 4 start at 40 and are 12
    // wide.
    const int width = (box.right - box.left + 1) * scale_, height = (box.bottom - box.top + 1) * scale_;
    bool ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(length), extension) != GIF_ERROR &&
              EGifPutImageDesc(gif, box.left * scale_, box.top * scale_, width, height, false, nullptr) != GIF_ERROR;
    std::vector<GifPixelType> line(static_cast<std::size_t>(width));
    // One display row is widened into line, counted from the box's left edge, and then written
    // scale_ times to give it its height.
    for (int y = box.top; ok && y <= box.bottom; ++y) {
        for (int x = box.left; x <= box.right; ++x)
            std::fill_n(line.begin() + (x - box.left) * scale_, scale_, pending_[std::size_t(y * DisplayWidth + x)]);
        for (int repeat = 0; ok && repeat < scale_; ++repeat) ok = EGifPutLine(gif, line.data(), width) != GIF_ERROR;
    }
    if (!ok) {
        error_ = "cannot write " + file_->path.string() + ": " + gifError(gif->Error);
        return false;
    }
    // Moved on only after a successful write, so the next rectangle is measured against what the
    // file really shows.
    shown_ = pending_;
    return true;
}

std::optional<std::string> GifWriter::close() {
    // A second call finds no file and returns the first call's result again.
    if (!file_) return error_;
    if (!error_ && pending_.empty()) error_ = "no frames for " + file_->path.string();
    if (!error_) flush();
    int code = 0;
    const int closed = EGifCloseFile(file_->gif, &code);
    // Cleared so that ~File does not close the encoder a second time.
    file_->gif = nullptr;
    if (closed == GIF_ERROR && !error_) error_ = "cannot write " + file_->path.string() + ": " + gifError(code);
    // The commit waits for the encoder's close, whose last bytes also pass through put.
    if (!error_)
        if (auto problem = file_->out->commit()) error_ = "cannot write " + file_->path.string() + ": " + *problem;
    // Given up unless committed: only the temporary file goes.
    file_.reset();
    return error_;
}

}  // namespace ports
