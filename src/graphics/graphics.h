// The two pixel buffers, the packed Sprite format and its blitter, text
// through the host, display inversion, and the one random generator.
#pragma once

#include <cstdint>

#include "host/host.h"
#include "host/state_map.h"

constexpr uint32_t RandomInitialState = 0x12345678u;

// Pixel values are grey levels 0 (background, darkest) to 3 (brightest ink).
// DisplayBuffer is the display's pixel memory, fetched once by start-up.
constexpr auto PixelValue = LessThan<4>;
#define GRAPHICS_STATE(VALUE, BUFFER, TABLE, ADDRESS)  \
    BUFFER(uint8_t, BackBuffer, DisplayBytes, PixelValue) \
    ADDRESS(uint8_t*, DisplayBuffer)                   \
    VALUE(uint32_t, RandomState, RandomInitialState, Dumped, AnyValue)
STATE_DECLARE(GRAPHICS_STATE)

// Rows 0..85 of the BackBuffer are the playfield that the game copies out.
constexpr int PlayfieldRows = 86;
constexpr int PlayfieldBytes = PlayfieldRows * DisplayWidth;

// A Sprite is byte 0 the height, byte 1 the width, then four pixels per byte,
// row-major without row padding, the first pixel in the lowest two bits.
using Sprite = uint8_t;

constexpr int spriteBytes(int height, int width) { return 2 + (height * width + 3) / 4; }

// The buffer blitSprite draws into: the BackBuffer, or (any other value) the DisplayBuffer.
enum SpriteLayer : uint8_t { BackLayer = 0, DisplayLayer = 1 };
// The pixel value a picture leaves see-through: the sky.
constexpr uint8_t SkyValue = 0;

void blitSprite(int32_t x, int32_t y, const Sprite* sprite, uint8_t transparentValue, uint8_t layer);

void drawText(HostCanvas* canvas, int32_t x, int32_t y, const char* format, int32_t first = 0,
              int32_t second = 0);
// Every DisplayBuffer byte in the rectangle, bounds included, becomes 3 - v.
void invertRegion(int32_t firstRow, int32_t lastRow, int32_t firstColumn, int32_t lastColumn);

void seedRandom();
uint32_t randomBelow(uint32_t n);
