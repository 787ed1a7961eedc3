// The picture drawn at the window's own resolution (640k x 480k window pixels at scale k),
// the loupe, and the screen composed over it. Buffers hold 0x00RRGGBB pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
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

// Reduced copies of a picture, each half the size of the one before, made the first time a
// view needs one and kept for the frames after it: a view that shows many picture pixels in a
// window pixel reads a few of a reduced copy instead of all of them. Copy L covers 2^L x 2^L
// pixels of the picture a pixel (the mean of them), its blocks begun at the oriented picture's
// origin. A view along the picture's axes reads the picture itself up to 8 pixels a side (a
// 24-megapixel picture fitted at 1280 x 960 needs no copy) and, while the picture's pixels are
// coming, the copy its first view was given for them; a view through a plane reads copy 1
// (a quarter of the picture's memory) from 2 picture pixels a window pixel on.
struct PictureLevels {
  const std::uint8_t* source = nullptr;  // the pixels they were made from
  std::vector<Picture> reduced;          // copy L at L - 1; empty pixels until made
};
// Copy L of picture (0: the picture itself), made from the largest one made below it when it
// is not there yet. Copies of another picture are let go first. Waits for the picture's pixels
// (AwaitPixels) where it reads them.
const Picture& PictureLevel(const Picture& picture, PictureLevels& levels, int level);
// Keeps copy, made elsewhere (a scaled decode), as copy L of picture.
void KeepReducedCopy(const Picture& picture, PictureLevels& levels, int level, Picture copy);
// Lets go of the copies that view does not read at scale, once the picture's pixels are in or
// nearly (PixelsNearlyIn): the copy its first frame read while they came is not held beside
// them. A view through a plane keeps them all (its tiles read several, made again otherwise).
void LetGoOfUnreadCopies(const Picture& picture, PictureLevels& levels, const PictureView& view,
                         int scale);

// Window pixels of rect (clipped to out) of the picture through the view: window pixel (x, y)
// covers screen [x/k, (x+1)/k) x [y/k, (y+1)/k). Where the view keeps the picture's axes and a
// window pixel covers more than one picture pixel, it shows the mean of the pixels whose
// centres it covers (a box filter; beyond 4 pixels a side those of the reduced copy that covers
// 1 to 2 a side), else the bilinear interpolation at its centre; a turned picture draws
// exactly as the same picture stored upright would. Through a projective view (a target's
// plane) each tile of the window is the bilinear interpolation of the reduced copy whose pixels
// it steps 1 to 2 at a time, so that a minified picture does not alias. Black where no picture
// lies. Large areas are drawn on several threads. When drawn is given, it is called for each
// band of rect as soon as that band is drawn, on the thread that drew it, the bands apart and in
// no set order (a caller composes them while they are in the processor's cache); the copies the
// view reads are made before, so drawn may read anything but what the other bands write.
using BandDrawn = std::function<void(WindowRect band)>;
void RenderView(const Picture& picture, PictureLevels& levels, const PictureView& view, int scale,
                const PixelBuffer& out, WindowRect rect, const BandDrawn& drawn = {});
// The same with copies made for this call alone.
void RenderView(const Picture& picture, const PictureView& view, int scale, const PixelBuffer& out,
                WindowRect rect);

// The loupe: kLoupeSize screen pixels a side, the picture around the crosshair intersection
// magnified over the view (2 to 16 times), in a corner of the screen kLoupeMargin screen pixels
// in from its edges, with a thin black and white frame and an open cross whose gap leaves the
// point itself visible.
inline constexpr int kLoupeSize = 80;
inline constexpr int kLoupeMagnification = 4;
inline constexpr int kLeastLoupeMagnification = 2;
inline constexpr int kMostLoupeMagnification = 16;
inline constexpr int kLoupeMargin = 8;

// The emulated screen over the picture.
struct ScreenLayer {
  // kScreenWidth x kScreenHeight colour indices, row by row; 0 (black) is background.
  const std::uint8_t* indices = nullptr;
  // One flag a text cell (8 x cellHeight screen pixels), kScreenWidth / 8 cells a row, as many
  // rows as it takes to cover the screen; non-zero marks text. May be null: no text.
  const std::uint8_t* textCells = nullptr;
  int cellHeight = 16;
};

// Where the loupe goes for the intersection at screen pixel (cx, cy), in window pixels: the
// corner farthest from it that covers neither it nor any text of the screen (the hit count,
// the analysis, a prompt); when every corner covers text, the farthest.
WindowRect PlaceLoupe(int scale, int cx, int cy, const ScreenLayer* screen = nullptr);

// The loupe's magnified picture, kept from one frame to the next: a step of the intersection
// moves what it holds by whole window pixels, and only what comes into sight is drawn from the
// picture.
struct LoupeImage {
  std::vector<std::uint32_t> pixels;
  int size = 0;                               // window pixels a side
  double originX = 0, originY = 0, step = 0;  // the view point of its pixel (0, 0), and on
  double toPicture[9] = {};                   // the view it was drawn through
  const std::uint8_t* source = nullptr;       // the picture it shows
};
// Draws the loupe at magnification into out (the composed window), over whatever is there,
// at place (from PlaceLoupe), drawing the magnified picture through kept.
void RenderLoupe(const Picture& picture, PictureLevels& levels, const PictureView& view, int scale,
                 int cx, int cy, int magnification, WindowRect place, LoupeImage& kept,
                 const PixelBuffer& out);
// The same with nothing kept, at kLoupeMagnification in PlaceLoupe's corner (no text).
void RenderLoupe(const Picture& picture, const PictureView& view, int scale, int cx, int cy,
                 const PixelBuffer& out);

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

// The calibre's circle: the window pixels of a circle of radius screen pixels about screen
// pixel (cx, cy) at scale, each once, within width x height: the nearest of each row and each
// column it crosses, so that it has no gaps. None for a radius not above 0, or one of
// kLargestCalibreCircle window pixels or more (no edge of a hole to match is in sight).
inline constexpr double kLargestCalibreCircle = 2048;
std::vector<std::pair<int, int>> CalibreCirclePixels(int scale, int cx, int cy, double radius,
                                                     int width, int height);

}  // namespace picture
