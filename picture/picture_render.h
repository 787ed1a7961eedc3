// The picture drawn at the window's own resolution (640k x 480k window pixels at scale k),
// the loupe, and the screen composed over it. Buffers hold 0x00RRGGBB pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "picture/picture_file.h"
#include "picture/picture_view.h"

namespace picture {

struct PixelBuffer {
  std::uint32_t* pixels = nullptr;
  int width = 0, height = 0;
  std::ptrdiff_t pitch = 0;  // bytes from one row to the next, a multiple of 4
};

struct WindowRect {
  int x = 0, y = 0, width = 0, height = 0;
};

// Window pixels of rect (clipped to out) of the picture through the view: window pixel (x, y)
// covers screen [x/k, (x+1)/k) x [y/k, (y+1)/k). Where it covers more than one picture pixel
// it shows the mean of the pixels whose centres it covers (a box filter), else the bilinear
// interpolation at its centre; black where no picture lies.
void RenderView(const Picture& picture, const PictureView& view, int scale, const PixelBuffer& out,
                WindowRect rect);

// The loupe: kLoupeSize screen pixels a side, the picture around the crosshair intersection
// magnified kLoupeMagnification times over the view, in the screen corner farthest from it,
// kLoupeMargin screen pixels in from the edges, with a thin black and white frame and an open
// cross whose gap leaves the point itself visible.
inline constexpr int kLoupeSize = 80;
inline constexpr int kLoupeMagnification = 4;
inline constexpr int kLoupeMargin = 8;
// Where the loupe goes for the intersection at screen pixel (cx, cy), in window pixels.
WindowRect PlaceLoupe(int scale, int cx, int cy);
// Draws the loupe into out (the composed window), over whatever is there.
void RenderLoupe(const Picture& picture, const PictureView& view, int scale, int cx, int cy,
                 const PixelBuffer& out);

// The loupe's magnified picture, kept from one frame to the next: a step of the intersection
// moves what it holds by whole window pixels, and only what comes into sight is drawn from the
// picture.
struct LoupeImage {
  std::vector<std::uint32_t> pixels;
  int size = 0;                               // window pixels a side
  double originX = 0, originY = 0, step = 0;  // the picture point of its pixel (0, 0), and on
  const std::uint32_t* source = nullptr;      // the picture it shows
};
// As RenderLoupe, drawing the magnified picture through kept.
void RenderLoupeKept(const Picture& picture, const PictureView& view, int scale, int cx, int cy,
                     LoupeImage& kept, const PixelBuffer& out);

// The emulated screen over the picture.
struct ScreenLayer {
  // kScreenWidth x kScreenHeight colour indices, row by row; 0 (black) is background.
  const std::uint8_t* indices = nullptr;
  // One flag a text cell (8 x cellHeight screen pixels), kScreenWidth / 8 cells a row, as many
  // rows as it takes to cover the screen; non-zero marks text. May be null: no text.
  const std::uint8_t* textCells = nullptr;
  int cellHeight = 16;
};

// Writes window pixels of rect (clipped to out and view) from the rendered view image: the
// picture where the screen is background; elsewhere InvertPushed of the picture; in text cells
// white glyph pixels on DimForText of the picture. view and out must not be the same buffer.
void ComposeScreen(const PixelBuffer& view, const ScreenLayer& screen, int scale,
                   const PixelBuffer& out, WindowRect rect);

// The inverse of the picture with every channel pushed half-way to its nearer end, so that it
// differs from the picture by at least 65 of 255 in every channel, mid-grey included.
inline std::uint32_t InvertPushed(std::uint32_t picture) {
  const std::uint32_t inverse = ~picture & 0xFFFFFF;
  return (inverse >> 1 & 0x7F7F7F) | (inverse & 0x808080);
}
// A quarter of the picture's brightness: white text on it keeps a contrast of 192 of 255.
inline std::uint32_t DimForText(std::uint32_t picture) {
  return picture >> 2 & 0x3F3F3F;
}
inline constexpr std::uint32_t kTextColour = 0xFFFFFF;

}  // namespace picture
