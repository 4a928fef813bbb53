// Stand-in pictures of the right sizes until the art sources land.
#include "assets/assets.h"

// Defines the picture arrays, each opening with a height and a width byte; elements an initializer
// leaves out are zero.
#define HEADER(h, w) uint8_t(h), uint8_t(w)
const Sprite Banner[BannerCount * BannerBytes] = {HEADER(BannerHeight, BannerWidth)};
const Sprite Backdrop[BackdropCount * BackdropBytes] = {HEADER(BackdropHeight, BackdropWidth)};
// Two header bytes and 16 pixel bytes fill all 18.
const Sprite UfoSprite[UfoBytes] = {HEADER(UfoHeight, UfoWidth), 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
const Sprite PlayerSprites[PlayerFrameCount * PlayerBytes] = {HEADER(PlayerHeight, PlayerWidth)};
#undef HEADER
