// morvathelquint_sdl_floor SCALE SECONDS: a window of 96 x 92 pixels scaled by
// SCALE that uploads and presents a texture every 30 ms, sleeping in between,
// and does nothing else; it quits after SECONDS or when the window is closed.
#include <SDL.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s SCALE SECONDS\n", argv[0]);
        return 2;
    }
    const int scale = std::atoi(argv[1]);
    const uint64_t seconds = std::strtoull(argv[2], nullptr, 10);
    constexpr int Width = 96, Height = 92, TickMs = 30;
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER) != 0) return 1;
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    SDL_Window* window = SDL_CreateWindow("floor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, Width * scale,
                                          Height * scale, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, 0) : nullptr;
    if (!renderer) return 1;
    SDL_RenderSetLogicalSize(renderer, Width, Height);
    SDL_RenderSetIntegerScale(renderer, SDL_TRUE);
    SDL_Texture* texture =
        SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, Width, Height);
    static std::array<uint32_t, Width * Height> pixels;
    const uint64_t start = SDL_GetTicks64();
    uint64_t next = start + TickMs;
    for (uint32_t frame = 0;; ++frame) {
        SDL_Event event;
        bool quit = false;
        while (SDL_PollEvent(&event)) quit |= event.type == SDL_QUIT;
        const uint64_t now = SDL_GetTicks64();
        if (quit || now - start >= seconds * 1000) break;
        if (now < next) {
            SDL_WaitEventTimeout(nullptr, int(next - now));
            continue;
        }
        next += TickMs;
        // A changing picture, so nothing can skip the upload.
        pixels[frame % pixels.size()] ^= 0x00FFFFFF;
        SDL_UpdateTexture(texture, nullptr, pixels.data(), Width * 4);
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        SDL_RenderCopy(renderer, texture, nullptr, nullptr);
        SDL_RenderPresent(renderer);
    }
    SDL_DestroyTexture(texture);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
