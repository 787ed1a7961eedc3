// The floor of a picture's first frame: the least a program can do to show a picture file in an
// SDL2 window. It reads the file whole with SDL2_image, draws it fitted and centred on the
// window's own surface, sends it and waits in SDL_WaitEvent.
// Usage: minimal_viewer WIDTH HEIGHT PICTURE
#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  const int width = std::atoi(argv[1]), height = std::atoi(argv[2]);
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (width <= 0 || height <= 0 || SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
  SDL_Window* window = SDL_CreateWindow("Viewer", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        width, height, SDL_WINDOW_SHOWN);
  SDL_Surface* surface = window != nullptr ? SDL_GetWindowSurface(window) : nullptr;
  SDL_Surface* picture = IMG_Load(argv[3]);
  if (surface == nullptr || picture == nullptr) return 1;
  const double fit =
      std::min(static_cast<double>(width) / picture->w, static_cast<double>(height) / picture->h);
  SDL_Rect to{0, 0, static_cast<int>(picture->w * fit), static_cast<int>(picture->h * fit)};
  to.x = (width - to.w) / 2;
  to.y = (height - to.h) / 2;
  SDL_FillRect(surface, nullptr, 0);
  SDL_BlitScaled(picture, nullptr, surface, &to);
  SDL_UpdateWindowSurface(window);
  SDL_Event event;
  while (SDL_WaitEvent(&event) != 0)
    if (event.type == SDL_QUIT) break;
  SDL_FreeSurface(picture);
  SDL_Quit();
  return 0;
}
