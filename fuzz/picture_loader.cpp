// The picture loader over arbitrary bytes: it reads the picture or refuses it with a reason,
// and what it reads holds together (sizes within the limits, 0x00RRGGBB pixels, orientation
// and resolution in range), and the view, the renderer and the loupe run over it.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "picture/picture_file.h"
#include "picture/picture_render.h"
#include "picture/picture_view.h"

namespace {

void CheckPicture(const picture::Picture& picture, std::size_t size) {
  FuzzCheck(picture.pixels != nullptr, "a read picture has pixels");
  FuzzCheck(picture.storedWidth > 0 && picture.storedHeight > 0 &&
                picture.storedWidth <= picture::kMaxPictureSide &&
                picture.storedHeight <= picture::kMaxPictureSide,
            "sides within the limit");
  const std::int64_t count = static_cast<std::int64_t>(picture.storedWidth) * picture.storedHeight;
  FuzzCheck(count <= picture::kMaxPicturePixels, "pixels within the limit");
  FuzzCheck(picture.orientation >= 1 && picture.orientation <= 8, "orientation 1..8");
  const bool transposed = picture.orientation >= 5;
  FuzzCheck(picture.width == (transposed ? picture.storedHeight : picture.storedWidth) &&
                picture.height == (transposed ? picture.storedWidth : picture.storedHeight),
            "oriented size");
  FuzzCheck(std::isfinite(picture.dpiX) && std::isfinite(picture.dpiY) && picture.dpiX >= 0 &&
                picture.dpiY >= 0,
            "resolution finite");
  FuzzCheck(picture.fileSize == static_cast<std::int64_t>(size), "file size");
  // Every pixel read once: a buffer shorter than its size shows under the sanitizers.
  std::uint32_t any = 0;
  for (int y = 0; y < picture.storedHeight; ++y)
    for (int x = 0; x < picture.storedWidth; ++x) any |= picture::StoredPixel(picture, x, y);
  FuzzCheck(any >> 24 == 0, "0x00RRGGBB");
  const picture::PicturePoint corner =
      picture::MapOrientedToStored(picture, {1.0 * picture.width, 0});
  FuzzCheck(corner.x >= 0 && corner.x <= picture.storedWidth && corner.y >= 0 &&
                corner.y <= picture.storedHeight,
            "a corner maps inside the buffer");
}

// A band of the fitted view, the same band one zoom step in, and the loupe.
void Draw(const picture::Picture& picture) {
  static std::vector<std::uint32_t> window(picture::kScreenWidth * picture::kScreenHeight);
  const picture::PixelBuffer out{window.data(), picture::kScreenWidth, picture::kScreenHeight,
                                 picture::kScreenWidth * 4};
  picture::PictureView view = picture::FitView(picture.width, picture.height);
  picture::RenderView(picture, view, 1, out, {0, 236, picture::kScreenWidth, 8});
  if (picture::ZoomView(view, picture::ZoomDirection::In, 100, 240))
    picture::RenderView(picture, view, 1, out, {0, 236, picture::kScreenWidth, 8});
  picture::RenderLoupe(picture, view, 1, 100, 240, out);
  for (std::uint32_t p : window) FuzzCheck(p >> 24 == 0, "rendered 0x00RRGGBB");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static MemoryFile memory = MakeMemoryFile("picture");
  FillMemoryFile(memory, data, size);
  picture::Picture picture;
  std::string reason;
  if (!picture::LoadPicture(memory.path, picture, reason)) {
    FuzzCheck(!reason.empty(), "a refusal says why");
    FuzzCheck(picture.pixels == nullptr && picture.width == 0, "a refusal leaves no picture");
    return 0;
  }
  CheckPicture(picture, size);
  Draw(picture);
  return 0;
}
