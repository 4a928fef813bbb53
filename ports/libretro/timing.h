// Game time inside a libretro frontend, decided by the frame count alone: the
// core reports 60 frames a second and the device clock stands at exactly
// frames * 1000 / 60 ms (rounded down), so the 30 ms tick falls on 5 frames of 9.
#pragma once

#include <cstdint>

#include "device/device.h"

namespace libretro {

constexpr unsigned FrameRate = 60;
// Silence at a rate that divides into whole frames, so a frontend that paces
// itself by its audio keeps the reported rate too.
constexpr unsigned SampleRate = 48000;
constexpr unsigned SamplesPerFrame = SampleRate / FrameRate;
static_assert(SamplesPerFrame * FrameRate == SampleRate);

// The device clock, in ms, after this many frames.
constexpr uint64_t clockAfter(uint64_t frames) { return frames * 1000 / FrameRate; }
// The frames it takes the clock to pass the highest a snapshot may hold; far
// below where clockAfter would overflow.
constexpr uint64_t MaximumFrames = device::MaximumClock * FrameRate / 1000 + FrameRate;
static_assert(MaximumFrames < UINT64_MAX / 1000);

// The seed of the boot that a reset starts: drawn from the running session, so
// that a reset replayed from a save state or an input movie starts the same game.
constexpr uint32_t resetSeed(uint32_t seed, uint64_t frames) {
    uint64_t x = (uint64_t(seed) << 32 | uint32_t(frames)) ^ (frames >> 32) ^ 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return uint32_t(x ^ (x >> 31));
}

}  // namespace libretro
