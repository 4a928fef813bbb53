// Snapshots from anywhere through the device's restore. The input is a
// snapshot (the seeds are real ones; a shorter input is padded with the
// running system's own snapshot, a longer one cut); before the restore its head and
// checksum are mended, so that the fuzzer's mutations reach the fields rather
// than the checksum. A refused snapshot must leave the running system as it
// was, byte for byte; a restored one must play on for a while, keys and all,
// with every pixel 0 to 3 and the heap as the boot left it, and tear down clean.
#include <algorithm>
#include <cstring>

#include "device/device.h"
#include "fuzz_common.h"
#include "graphics/graphics.h"

using fuzz::Bytes;

namespace {

constexpr uint16_t Codes[] = {49, 50, 51, 52, 53, 54, 55, 56, 57, 3, 5, 11, 86};
constexpr uint16_t Kinds[] = {KeyEventPress, KeyEventRelease};
constexpr int TicksAfter = 60;

__attribute__((no_sanitize("coverage"))) bool inRange(const uint8_t* pixels) {
    uint8_t high = 0;
    for (int k = 0; k < DisplayBytes; ++k) high |= pixels[k];
    return high <= 3;
}

uint64_t Restored = 0, Refused = 0;

void report() {
    std::fprintf(stderr, "fuzz_restore: %llu snapshots restored, %llu refused\n", (unsigned long long)Restored,
                 (unsigned long long)Refused);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::atexit(report);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto path = fuzz::scratch() / "settings";
    device::Options options;
    options.settingsPath = path;
    options.tickSeed = 7;
    device::Device dev(options);
    dev.boot();
    dev.advance(30 * 3);
    const device::HeapStats booted = dev.heap();

    Bytes bytes = dev.snapshot();
    std::memcpy(bytes.data(), data, std::min(size, bytes.size()));
    device::sealSnapshot(bytes);
    const Bytes before = dev.snapshot();
    if (const std::string problem = dev.restoreSnapshot(bytes); !problem.empty()) {
        ++Refused;
        FUZZ_CHECK(dev.snapshot() == before, 0, 0);
    } else {
        ++Restored;
        bool sound = true;
        dev.onPaint([&](device::Display display) {
            sound = sound && inRange(display.data()) && inRange(BackBuffer);
            const device::HeapStats now = dev.heap();
            FUZZ_CHECK(now.liveBlocks == booted.liveBlocks, now.liveBlocks, booted.liveBlocks);
        });
        fuzz::Mix mix(data, std::min<std::size_t>(size, 64));
        for (int t = 0; t < TicksAfter; ++t) {
            if (mix.below(3) == 0) dev.key(Kinds[mix.below(2)], Codes[mix.below(std::size(Codes))]);
            const uint32_t now = dev.now();
            dev.advance(30);
            FUZZ_CHECK(dev.now() == now + 30, dev.now(), now);
            FUZZ_CHECK(dev.timerArmed(), 0, 0);
        }
        FUZZ_CHECK(sound, 0, 0);
    }
    dev.teardown();
    FUZZ_CHECK(dev.heap().liveBlocks == 0, dev.heap().liveBlocks, 0);
    return 0;
}
