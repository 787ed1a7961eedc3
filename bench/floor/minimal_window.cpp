// The benchmark's floor: the least a program can do in an SDL2 window. It waits in
// SDL_WaitEvent and, for each key press or pointer motion, inverts one row and one column of its
// window surface and sends just those two rectangles.
// Usage: minimal_window WIDTH HEIGHT
#include <SDL.h>

#include <algorithm>
#include <cstdlib>

namespace {

void Invert(SDL_Surface* surface, int row, int column) {
  auto* pixels = static_cast<Uint8*>(surface->pixels);
  auto* line =
      reinterpret_cast<Uint32*>(pixels + static_cast<std::ptrdiff_t>(row) * surface->pitch);
  for (int x = 0; x < surface->w; ++x) line[x] ^= 0xFFFFFF;
  for (int y = 0; y < surface->h; ++y)
    reinterpret_cast<Uint32*>(pixels + static_cast<std::ptrdiff_t>(y) * surface->pitch)[column] ^=
        0xFFFFFF;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const int width = std::atoi(argv[1]), height = std::atoi(argv[2]);
  // The window's own surface, sent as it is: no renderer behind it.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (width <= 0 || height <= 0 || SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
  SDL_Window* window = SDL_CreateWindow("Floor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        width, height, SDL_WINDOW_SHOWN);
  SDL_Surface* surface = window != nullptr ? SDL_GetWindowSurface(window) : nullptr;
  if (surface == nullptr || surface->format->BytesPerPixel != 4) return 1;
  SDL_FillRect(surface, nullptr, 0);
  SDL_UpdateWindowSurface(window);
  int row = surface->h / 2, column = surface->w / 2;
  SDL_Event event;
  while (SDL_WaitEvent(&event) != 0) {
    if (event.type == SDL_QUIT) break;
    if (event.type != SDL_KEYDOWN && event.type != SDL_MOUSEMOTION) continue;
    if (event.type == SDL_KEYDOWN) {
      column = (column + 1) % surface->w;
    } else {
      row = std::min(std::max(event.motion.y, 0), surface->h - 1);
      column = std::min(std::max(event.motion.x, 0), surface->w - 1);
    }
    Invert(surface, row, column);
    const SDL_Rect rects[2] = {{0, row, surface->w, 1}, {column, 0, 1, surface->h}};
    SDL_UpdateWindowSurfaceRects(window, rects, 2);
  }
  SDL_Quit();
  return 0;
}
