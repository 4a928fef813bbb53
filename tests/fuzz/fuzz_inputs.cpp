// The readers of files a user hands the programs: a replay, a key script, an
// animated GIF for gif_frame. Byte 0 picks the reader (its value mod 3: 0 the
// replay reader, 1 the key-script parser, 2 the GIF picture reader, whose
// frame index is byte 1); the rest is the file. A replay or script that reads
// must read back the same from its own text; a GIF picture that reads must
// hold its whole screen.
#include <gif_lib.h>

#include <cstring>
#include <string>
#include <string_view>

#include "fuzz_common.h"
#include "ports/common/replay.h"
#include "ports/headless/script.h"
#include "tools/replays/gif_picture.h"

namespace {

void replay(std::string_view text) {
    ports::Replay first;
    if (ports::parseReplay(text, "fuzz", first)) return;
    const std::string written = ports::formatReplay(first);
    ports::Replay second;
    const auto problem = ports::parseReplay(written, "again", second);
    FUZZ_CHECK(!problem, written.size(), 0);
    FUZZ_CHECK(second == first, second.events.size(), first.events.size());
    FUZZ_CHECK(ports::formatReplay(second) == written, written.size(), 0);
}

void script(std::string_view text) {
    std::vector<headless::KeyEvent> first;
    if (headless::parseScript(text, "fuzz", first)) return;
    std::string written;
    for (const auto& e : first)
        written += std::to_string(e.tick) + " " + std::to_string(e.kind) + " " + std::to_string(e.code) + "\n";
    std::vector<headless::KeyEvent> second;
    const auto problem = headless::parseScript(written, "again", second);
    FUZZ_CHECK(!problem, written.size(), 0);
    FUZZ_CHECK(second == first, second.size(), first.size());
}

struct Memory {
    const uint8_t* at;
    std::size_t left;
};

int readMemory(GifFileType* gif, GifByteType* into, int length) {
    auto* memory = static_cast<Memory*>(gif->UserData);
    const std::size_t n = std::min<std::size_t>(memory->left, std::size_t(length));
    std::memcpy(into, memory->at, n);
    memory->at += n;
    memory->left -= n;
    return int(n);
}

void gif(const uint8_t* data, std::size_t size) {
    if (size < 1) return;
    const int index = data[0];
    Memory memory{data + 1, size - 1};
    int code = 0;
    GifFileType* file = DGifOpen(&memory, &readMemory, &code);
    if (!file) return;
    tools::GifPicture picture;
    const auto problem = tools::readGifPicture(file, index, picture);
    DGifCloseFile(file, &code);
    if (problem) return;
    FUZZ_CHECK(picture.rgb.size() == std::size_t(picture.width) * std::size_t(picture.height) * 3, picture.rgb.size(),
               picture.width);
    FUZZ_CHECK(index < picture.frames, index, picture.frames);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] % 3) {
    case 0: replay(text); break;
    case 1: script(text); break;
    default: gif(data + 1, size - 1); break;
    }
    return 0;
}
