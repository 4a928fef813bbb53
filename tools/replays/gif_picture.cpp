/*
 * Draws the frames of an open GIF over each other up to a chosen one, and reads on to the end to
 * count the frames and add up their delays. readGifPicture() walks the records in file order:
 * extensions give delays, image descriptors give frames, and the terminator marks the picture
 * whole. Problems come back as text, with the picture holding what was gathered until then.
 */
#include "gif_picture.h"

namespace tools {

namespace {

std::string gifError(const GifFileType* gif) {
    // giflib has no text for a code it doesn't know; the number is given then.
    const char* text = GifErrorString(gif->Error);
    return text ? text : "GIF error " + std::to_string(gif->Error);
}

// Rows in the order an interlaced image stores them.
std::vector<int> rowOrder(int height, bool interlaced) {
    std::vector<int> rows;
    if (!interlaced) {
        for (int y = 0; y < height; ++y) rows.push_back(y);
        return rows;
    }
    // Four passes that together take each row once: for a height of 10 the order is 0, 8, then 4,
    // then 2, 6, then 1, 3, 5, 7, 9.
    const int start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
        for (int y = start[pass]; y < height; y += step[pass]) rows.push_back(y);
    return rows;
}

}  // namespace

std::optional<std::string> readGifPicture(GifFileType* gif, int index, GifPicture& picture) {
    picture = GifPicture{};
    // Checked before the canvas is allocated, so MaxGifSide also bounds its memory.
    if (gif->SWidth < 1 || gif->SHeight < 1 || gif->SWidth > MaxGifSide || gif->SHeight > MaxGifSide)
        return "the logical screen is " + std::to_string(gif->SWidth) + "x" + std::to_string(gif->SHeight) +
               ", outside 1 to " + std::to_string(MaxGifSide) + " on a side";
    picture.width = gif->SWidth;
    picture.height = gif->SHeight;
    // The canvas starts black and stays so where no frame draws.
    picture.rgb.assign(std::size_t(picture.width) * std::size_t(picture.height) * 3, 0);
    std::vector<GifPixelType> line;
    for (;;) {
        GifRecordType type{};
        if (DGifGetRecordType(gif, &type) == GIF_ERROR) return gifError(gif);
        if (type == TERMINATE_RECORD_TYPE) {
            picture.whole = true;
            break;
        }
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return gifError(gif);
            GraphicsControlBlock control{};
            // The first byte of a block is its length and the data follows it. Delays are added
            // for all frames, also those after index.
            if (code == GRAPHICS_EXT_FUNC_CODE && block && DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK)
                picture.centiseconds += control.DelayTime;
            // The remaining blocks must be read through before the next record can be; a null
            // block marks the end.
            while (block)
                if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return gifError(gif);
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE) continue;
        if (DGifGetImageDesc(gif) == GIF_ERROR) return gifError(gif);
        const GifImageDesc& d = gif->Image;
        const int frame = picture.frames++;
        const std::string name = "frame " + std::to_string(frame);
        // Holds for frames after index too, and keeps the pixel offsets below inside the canvas.
        if (d.Width < 1 || d.Height < 1 || d.Left < 0 || d.Top < 0 || d.Left + d.Width > picture.width ||
            d.Top + d.Height > picture.height)
            return name + " (" + std::to_string(d.Width) + "x" + std::to_string(d.Height) + " at " +
                   std::to_string(d.Left) + "," + std::to_string(d.Top) + ") lies outside the " +
                   std::to_string(picture.width) + "x" + std::to_string(picture.height) + " screen";
        // A frame's own colour map takes precedence over the one for the whole file.
        const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
        if (!map || !map->Colors) return name + " has no colour map";
        line.resize(std::size_t(d.Width));
        for (int y : rowOrder(d.Height, d.Interlace)) {
            if (DGifGetLine(gif, line.data(), d.Width) == GIF_ERROR) return gifError(gif);
            // The row had to be decoded even so, to reach the records behind it.
            if (frame > index) continue;
            for (int x = 0; x < d.Width; ++x) {
                const int colour = line[std::size_t(x)];
                if (colour >= map->ColorCount)
                    return name + " uses colour " + std::to_string(colour) + " of a map of " +
                           std::to_string(map->ColorCount);
                const GifColorType c = map->Colors[colour];
                // Three bytes a pixel: on a canvas 100 wide, row 2 and column 5 start at byte 615.
                uint8_t* p = &picture.rgb[(std::size_t(d.Top + y) * std::size_t(picture.width) + std::size_t(d.Left + x)) * 3];
                p[0] = c.Red, p[1] = c.Green, p[2] = c.Blue;
            }
        }
    }
    // Tested last, since the number of frames is known only once the file has been read through.
    if (index < 0 || index >= picture.frames)
        return "there is no frame " + std::to_string(index) + ": the frames are 0 to " + std::to_string(picture.frames - 1);
    return std::nullopt;
}

}  // namespace tools
