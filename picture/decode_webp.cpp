// WebP through libwebp, decoded straight into the picture's buffer as B, G, R bytes (with
// transparency as B, G, R, A, composited over white and packed in place); the
// orientation and resolution come from the EXIF chunk of the extended format.
#include <webp/decode.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "picture/decoders.h"

namespace picture {

namespace {

std::uint32_t Little32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// Walks the chunks after "RIFF", the size and "WEBP". False when one runs past the end of the
// data: a file cut short whose RIFF size was made to fit.
bool WalkChunks(const unsigned char* data, std::size_t size, ExifFacts& exif) {
  std::size_t at = 12;
  while (at < size) {
    if (size - at < 8) return false;
    const std::size_t length = Little32(data + at + 4);
    const std::size_t payload = at + 8;
    if (length > size - payload) return false;
    if (std::memcmp(data + at, "EXIF", 4) == 0) exif = ReadExif(data + payload, length);
    at = payload + length + (length & 1);
  }
  return true;
}

std::string Megabytes(std::int64_t bytes) {
  return std::to_string((bytes + (1 << 20) - 1) >> 20) + " MB";
}

std::string Refusal(VP8StatusCode status) {
  if (status == VP8_STATUS_NOT_ENOUGH_DATA) return "truncated";
  return status == VP8_STATUS_UNSUPPORTED_FEATURE ? "unsupported WebP" : "damaged WebP";
}

// The picture's size from the first bytes of the file: libwebp's reading of them, or, when
// chunks before the image data (a colour profile, EXIF) are longer than those bytes, the canvas
// of the extended format's VP8X chunk.
bool ReadWebPSize(const PictureSource& source, std::int64_t size, std::int64_t& width,
                  std::int64_t& height, std::string& reason) {
  unsigned char start[65536];
  const std::size_t length = static_cast<std::size_t>(std::min<std::int64_t>(size, sizeof start));
  if (!ReadAt(source, 0, start, length)) {
    reason = "truncated";
    return false;
  }
  // A file cut short whose RIFF size was made to fit shows in its chunks.
  ExifFacts ignored;
  if (static_cast<std::int64_t>(length) == size && !WalkChunks(start, length, ignored)) {
    reason = "truncated";
    return false;
  }
  WebPBitstreamFeatures features;
  const VP8StatusCode status = WebPGetFeatures(start, length, &features);
  if (status == VP8_STATUS_OK) {
    width = features.width, height = features.height;
    return true;
  }
  if (status == VP8_STATUS_NOT_ENOUGH_DATA && static_cast<std::int64_t>(length) < size &&
      length >= 30 && std::memcmp(start + 12, "VP8X", 4) == 0) {
    const auto little24 = [&](std::size_t at) {
      return static_cast<std::int64_t>(start[at] | start[at + 1] << 8 | start[at + 2] << 16);
    };
    width = little24(24) + 1, height = little24(27) + 1;
    return true;
  }
  reason = Refusal(status);
  return false;
}

}  // namespace

bool DecodeWebP(const PictureSource& source, Picture& picture, std::string& reason) {
  unsigned char head[12];
  if (!ReadAt(source, 0, head, sizeof head)) {
    reason = "truncated";
    return false;
  }
  const std::int64_t size = static_cast<std::int64_t>(Little32(head + 4)) + 8;
  if (size < 20) {
    reason = "damaged WebP";
    return false;
  }
  if (size > source.size) {
    reason = "truncated";
    return false;
  }
  // libwebp needs the whole file in memory, as much as the pixels it stands for allow: their
  // number comes from the start of the file first.
  std::int64_t width = 0, height = 0;
  if (!ReadWebPSize(source, size, width, height, reason)) return false;
  if (!CheckPictureSize(width, height, reason)) return false;
  const std::int64_t pixels = width * height;
  if (size > DecoderMemory(pixels)) {
    reason = "too large for a WebP: " + Megabytes(size) + " of data for " + std::to_string(width) +
             " x " + std::to_string(height) + " pixels";
    return false;
  }
  std::unique_ptr<unsigned char[]> data;
  try {
    data = std::make_unique_for_overwrite<unsigned char[]>(static_cast<std::size_t>(size));
  } catch (const std::bad_alloc&) {
    reason = "not enough memory";
    return false;
  }
  const std::size_t length = static_cast<std::size_t>(size);
  if (!ReadAt(source, 0, data.get(), length)) {
    reason = "truncated";
    return false;
  }
  ExifFacts facts;
  if (!WalkChunks(data.get(), length, facts)) {
    reason = "truncated";
    return false;
  }
  WebPBitstreamFeatures features;
  const VP8StatusCode header = WebPGetFeatures(data.get(), length, &features);
  if (header != VP8_STATUS_OK) {
    reason = Refusal(header);
    return false;
  }
  if (features.has_animation) {
    reason = "an animated WebP";
    return false;
  }
  if (features.width != width || features.height != height) {
    reason = "damaged WebP";
    return false;
  }
  // Lossless data decodes through a whole image of its own; transparency through a plane.
  const bool lossless = features.format == 2;
  const std::int64_t work = lossless ? 4 * pixels : features.has_alpha ? 2 * pixels : 0;
  if (size + work > DecoderMemory(pixels)) {
    reason = std::string("too large for a ") +
             (lossless ? "lossless WebP: " : "WebP with transparency: ") +
             std::to_string(features.width) + " x " + std::to_string(features.height) + " pixels";
    return false;
  }
  const int bytesAPixel = features.has_alpha ? 4 : kPixelBytes;
  if (!AllocatePixels(picture, features.width, features.height, reason, bytesAPixel)) return false;

  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) {
    reason = "unsupported WebP";
    return false;
  }
  const std::size_t count = static_cast<std::size_t>(pixels);
  config.output.colorspace = features.has_alpha ? MODE_bgrA : MODE_BGR;
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = picture.pixels.get();
  config.output.u.RGBA.stride = bytesAPixel * features.width;
  config.output.u.RGBA.size = static_cast<std::size_t>(bytesAPixel) * count;
  const VP8StatusCode status = WebPDecode(data.get(), length, &config);
  WebPFreeDecBuffer(&config.output);
  if (status != VP8_STATUS_OK) {
    reason = status == VP8_STATUS_NOT_ENOUGH_DATA ? "truncated" : "damaged WebP";
    return false;
  }
  if (features.has_alpha) {
    // Forward: pixel i's 3 bytes go where pixel i's 4 began or before, never past what is read.
    std::uint8_t* bytes = picture.pixels.get();
    for (std::size_t i = 0; i < count; ++i) {
      const std::uint8_t* p = bytes + 4 * i;
      WritePixel(bytes + kPixelBytes * i, OverWhitePremultiplied(p[2], p[1], p[0], p[3]));
    }
    ReleasePixelTail(picture, bytesAPixel);
  }
  picture.orientation = facts.orientation != 0 ? facts.orientation : 1;
  picture.camera = facts.camera;
  picture.dpiX = DotsPerInch(facts.resolutionX, facts.resolutionUnit);
  picture.dpiY = DotsPerInch(facts.resolutionY, facts.resolutionUnit);
  return true;
}

}  // namespace picture
