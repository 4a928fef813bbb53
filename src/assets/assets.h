// The built-in pictures, converted at build time from the art sources here.
#pragma once

#include "graphics/graphics.h"

// Fixes the size of each built-in picture and finds a picture inside an array that packs its kind
// end to end. The accessors multiply an index by the bytes of one picture, so the pointer they
// return lands on that picture's height and width bytes. The index enums must therefore follow the
// order of the arrays.
constexpr int BannerHeight = 19, BannerWidth = 96;
constexpr int BackdropHeight = 73, BackdropWidth = 96;
constexpr int UfoHeight = 8, UfoWidth = 8;
constexpr int PlayerHeight = 16, PlayerWidth = 16;

constexpr int BannerBytes = spriteBytes(BannerHeight, BannerWidth);
constexpr int BackdropBytes = spriteBytes(BackdropHeight, BackdropWidth);
constexpr int UfoBytes = spriteBytes(UfoHeight, UfoWidth);
constexpr int PlayerBytes = spriteBytes(PlayerHeight, PlayerWidth);
// Two header bytes plus two bits a pixel: a banner takes 19 * 96 / 4 + 2 = 458.
static_assert(BannerBytes == 458 && BackdropBytes == 1754 && UfoBytes == 18 && PlayerBytes == 66);

enum BannerIndex { TitleLogo = 0, OptionsBanner = 1, HiscoresBanner = 2, HelpBanner = 3, GameOverBanner = 4 };
enum BackdropIndex { TitleBackdrop = 0, MenuBackdrop = 1, HorizonBackdrop = 2 };

constexpr int BannerCount = 5, BackdropCount = 3, PlayerFrameCount = 3;

extern const Sprite Banner[BannerCount * BannerBytes];
extern const Sprite Backdrop[BackdropCount * BackdropBytes];
extern const Sprite UfoSprite[UfoBytes];
extern const Sprite PlayerSprites[PlayerFrameCount * PlayerBytes];

// The index is not checked here: 0 to 4 stay inside the array, and 2 starts at byte 916.
inline const Sprite* bannerSprite(int index) { return Banner + index * BannerBytes; }
inline const Sprite* backdropSprite(int index) { return Backdrop + index * BackdropBytes; }
// A facing outside 0..2 (which only a damaged state could hold) draws the level ship.
inline const Sprite* playerSprite(int facing) {
    return PlayerSprites + (facing >= 0 && facing < PlayerFrameCount ? facing : 0) * PlayerBytes;
}
