// JPEG through libjpeg-turbo, decoded straight into the picture's buffer as B, G, R bytes.
// libjpeg leaves errors by longjmp: the functions holding setjmp and every callback keep only
// plain data, and whatever has a destructor lives in DecodeJpeg, outside the jumps.
// jpeglib.h needs size_t and FILE declared first, and jerror.h needs jpeglib.h.
#include <cstdio>
// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csetjmp>
#include <cstring>
#include <memory>

#include "picture/decoders.h"

namespace picture {

namespace {

constexpr int kMaxScans = 500;  // a progressive file of many tiny scans takes ages otherwise
constexpr int kMaxWarnings = 100;
constexpr std::size_t kExifCapacity = 65533;  // the most an APP1 segment holds
constexpr unsigned char kExifPrefix[6] = {'E', 'x', 'i', 'f', 0, 0};

struct JpegState {
  jpeg_error_mgr errors;  // first: libjpeg hands callbacks &errors as cinfo->err
  jpeg_progress_mgr progress;
  std::jmp_buf jump;
  char reason[JMSG_LENGTH_MAX + 32];
  int warnings;
  unsigned char* exif;  // kExifCapacity bytes: the first APP1 segment that is EXIF
  std::size_t exifLength;
  bool exifFound;
};

JpegState* StateOf(j_common_ptr cinfo) {
  return reinterpret_cast<JpegState*>(cinfo->err);
}

[[noreturn]] void Fail(j_common_ptr cinfo, const char* reason) {
  JpegState* state = StateOf(cinfo);
  std::snprintf(state->reason, sizeof state->reason, "%s", reason);
  std::longjmp(state->jump, 1);
}

[[noreturn]] void ErrorExit(j_common_ptr cinfo) {
  JpegState* state = StateOf(cinfo);
  const int code = cinfo->err->msg_code;
  if (code == JERR_NO_BACKING_STORE) Fail(cinfo, "too large for a progressive JPEG");
  if (code == JERR_OUT_OF_MEMORY) Fail(cinfo, "not enough memory");
  char message[JMSG_LENGTH_MAX];
  (*cinfo->err->format_message)(cinfo, message);
  const bool unsupported =
      code == JERR_BAD_PRECISION || code == JERR_NOT_COMPILED || code == JERR_CONVERSION_NOTIMPL;
  std::snprintf(state->reason, sizeof state->reason, "%s JPEG (%s)",
                unsupported ? "unsupported" : "damaged", message);
  std::longjmp(state->jump, 1);
}

// Warnings: the end of the file inside the picture (libjpeg would pad it with grey) and data
// that cannot be decoded are failures; the rest are harmless oddities of some writers.
void EmitMessage(j_common_ptr cinfo, int level) {
  if (level >= 0) return;
  switch (cinfo->err->msg_code) {
    case JWRN_JPEG_EOF:
      Fail(cinfo, "truncated");
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_MUST_RESYNC:
      Fail(cinfo, "damaged JPEG data");
    default:
      break;
  }
  if (++StateOf(cinfo)->warnings > kMaxWarnings) Fail(cinfo, "damaged JPEG data");
}

void CountScans(j_common_ptr cinfo) {
  if (cinfo->is_decompressor &&
      reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMaxScans)
    Fail(cinfo, "damaged JPEG (too many scans)");
}

// Keeps the first APP1 segment that starts "Exif\0\0"; libjpeg would keep every segment.
boolean ReadApp1(j_decompress_ptr cinfo) {
  jpeg_source_mgr* source = cinfo->src;
  JpegState* state = StateOf(reinterpret_cast<j_common_ptr>(cinfo));
  const auto fill = [cinfo, source] {
    return source->bytes_in_buffer > 0 || (*source->fill_input_buffer)(cinfo);
  };
  unsigned char lengthBytes[2];
  for (unsigned char& byte : lengthBytes) {
    if (!fill()) return FALSE;
    byte = *source->next_input_byte++;
    --source->bytes_in_buffer;
  }
  std::size_t remaining = static_cast<std::size_t>(lengthBytes[0] << 8 | lengthBytes[1]);
  if (remaining < 2) Fail(reinterpret_cast<j_common_ptr>(cinfo), "damaged JPEG data");
  remaining -= 2;
  const bool keep = !state->exifFound;
  std::size_t kept = 0;
  while (remaining > 0) {
    if (!fill()) return FALSE;
    const std::size_t n = remaining < source->bytes_in_buffer ? remaining : source->bytes_in_buffer;
    if (keep && kept < kExifCapacity) {
      const std::size_t room = kExifCapacity - kept;
      std::memcpy(state->exif + kept, source->next_input_byte, n < room ? n : room);
      kept += n < room ? n : room;
    }
    source->next_input_byte += n;
    source->bytes_in_buffer -= n;
    remaining -= n;
  }
  if (keep && kept >= sizeof kExifPrefix &&
      std::memcmp(state->exif, kExifPrefix, sizeof kExifPrefix) == 0) {
    state->exifFound = true;
    state->exifLength = kept;
  }
  return TRUE;
}

JDIMENSION ScaledSide(JDIMENSION side, int level) {
  return (side + (1u << level) - 1) >> level;
}

bool StartJpeg(j_decompress_ptr cinfo, JpegState* state, FILE* file) {
  if (setjmp(state->jump)) return false;
  jpeg_create_decompress(cinfo);
  // The header's tables and segments need no more; the pixels' share is added once the
  // header has told them.
  cinfo->mem->max_memory_to_use = kDecoderMemoryBase;
  cinfo->progress = &state->progress;
  jpeg_set_marker_processor(cinfo, JPEG_APP0 + 1, ReadApp1);
  jpeg_stdio_src(cinfo, file);
  jpeg_read_header(cinfo, TRUE);
  return true;
}

void ConvertCmykRow(const unsigned char* bytes, JDIMENSION width, bool inverted,
                    std::uint8_t* out) {
  for (JDIMENSION x = 0; x < width; ++x, bytes += 4, out += kPixelBytes) {
    // Adobe's writers store CMYK inverted, 255 for no ink; the others 0 for no ink.
    const std::uint32_t flip = inverted ? 0 : 255;
    const std::uint32_t k = bytes[3] ^ flip;
    const auto times = [k, flip](std::uint32_t v) {
      const std::uint32_t p = (v ^ flip) * k + 128;
      return (p + (p >> 8)) >> 8;  // the light left by ink v and black k, out of 255
    };
    WritePixel(out, times(bytes[0]) << 16 | times(bytes[1]) << 8 | times(bytes[2]));
  }
}

bool ReadJpegPixels(j_decompress_ptr cinfo, JpegState* state, const JpegRequest& request, int level,
                    std::uint8_t* pixels, bool cmyk) {
  if (setjmp(state->jump)) return false;
  // Above this, the whole-image buffers of progressive files fail (no backing store).
  cinfo->mem->max_memory_to_use =
      static_cast<long>(DecoderMemory(static_cast<std::int64_t>(cinfo->image_width) *
                                      static_cast<std::int64_t>(cinfo->image_height)));
  // libjpeg's scaled inverse DCT: a 1/4 decode of 24 megapixels takes about a third of the
  // time of the whole one.
  cinfo->scale_num = 1;
  cinfo->scale_denom = 1u << level;
  jpeg_start_decompress(cinfo);
  if (cinfo->output_width != ScaledSide(cinfo->image_width, level) ||
      cinfo->output_height != ScaledSide(cinfo->image_height, level) ||
      cinfo->output_components != (cmyk ? 4 : kPixelBytes))
    Fail(reinterpret_cast<j_common_ptr>(cinfo), "unsupported JPEG");
  const JDIMENSION width = cinfo->output_width;
  const std::size_t rowBytes = static_cast<std::size_t>(width) * kPixelBytes;
  constexpr JDIMENSION kRowsACall = 16;
  // CMYK comes 4 bytes a pixel through rows of libjpeg's own, freed with it; the rest straight
  // into the picture.
  JSAMPARRAY inks = cmyk ? (*cinfo->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(cinfo),
                                                       JPOOL_IMAGE, width * 4, kRowsACall)
                         : nullptr;
  while (cinfo->output_scanline < cinfo->output_height) {
    if (request.cancel != nullptr && request.cancel->load(std::memory_order_relaxed))
      Fail(reinterpret_cast<j_common_ptr>(cinfo), "cancelled");
    JSAMPROW rows[kRowsACall];
    const JDIMENSION first = cinfo->output_scanline;
    JDIMENSION count = cinfo->output_height - first;
    if (count > kRowsACall) count = kRowsACall;
    for (JDIMENSION i = 0; i < count; ++i)
      rows[i] = cmyk ? inks[i] : pixels + static_cast<std::size_t>(first + i) * rowBytes;
    const JDIMENSION read = jpeg_read_scanlines(cinfo, rows, count);
    if (read == 0) Fail(reinterpret_cast<j_common_ptr>(cinfo), "truncated");
    if (cmyk)
      for (JDIMENSION i = 0; i < read; ++i)
        ConvertCmykRow(rows[i], width, cinfo->saw_Adobe_marker,
                       pixels + static_cast<std::size_t>(first + i) * rowBytes);
    if (request.rowsIn != nullptr) request.rowsIn(static_cast<int>(first + read));
  }
  // Not jpeg_finish_decompress: every pixel is in, and a missing end marker harms nothing.
  return true;
}

}  // namespace

bool DecodeJpeg(const PictureSource& source, Picture& picture, std::string& reason,
                const JpegRequest& request) {
  const int fd = dup(source.fd);
  FILE* file = fd >= 0 ? fdopen(fd, "rb") : nullptr;
  if (file == nullptr) {
    if (fd >= 0) close(fd);
    reason = "cannot be read";
    return false;
  }
  std::setvbuf(file, nullptr, _IOFBF, 1 << 16);
  const auto exif = std::make_unique<unsigned char[]>(kExifCapacity);
  JpegState state{};
  jpeg_decompress_struct cinfo{};
  cinfo.err = jpeg_std_error(&state.errors);
  state.errors.error_exit = ErrorExit;
  state.errors.emit_message = EmitMessage;
  state.progress.progress_monitor = CountScans;
  state.exif = exif.get();

  bool ok = StartJpeg(&cinfo, &state, file);
  if (ok) {
    std::uint8_t* pixels = request.into;
    int level = request.reduced != nullptr ? std::clamp(request.level, 0, 3) : 0;
    if (level > 0) {
      // The renderer's copies have their blocks begun at the oriented picture's origin; the
      // scaled decode's begin at the stored one. Where an axis runs backwards they agree only
      // when its size divides.
      const int orientation =
          state.exifFound ? ReadExif(exif.get(), state.exifLength).orientation : 1;
      const bool xReversed =
          orientation == 2 || orientation == 3 || orientation == 7 || orientation == 8;
      const bool yReversed =
          orientation == 3 || orientation == 4 || orientation == 6 || orientation == 7;
      const JDIMENSION block = 1u << level;
      if ((xReversed && cinfo.image_width % block != 0) ||
          (yReversed && cinfo.image_height % block != 0))
        level = 0;
    }
    if (request.reduced != nullptr && level > 0) {
      ok = AllocatePixels(picture, cinfo.image_width, cinfo.image_height, reason) &&
           AllocatePixels(*request.reduced, ScaledSide(cinfo.image_width, level),
                          ScaledSide(cinfo.image_height, level), reason);
      if (ok) pixels = request.reduced->pixels.get();
    } else if (request.reduced != nullptr) {
      ok = CheckPictureSize(cinfo.image_width, cinfo.image_height, reason);  // the facts alone
      picture.storedWidth = static_cast<int>(cinfo.image_width);
      picture.storedHeight = static_cast<int>(cinfo.image_height);
    } else if (pixels == nullptr) {
      ok = AllocatePixels(picture, cinfo.image_width, cinfo.image_height, reason);
      pixels = picture.pixels.get();
    } else if (static_cast<int>(cinfo.image_width) != picture.storedWidth ||
               static_cast<int>(cinfo.image_height) != picture.storedHeight) {
      ok = false;
      reason = "changed while it was read";
    }
    if (ok && pixels != nullptr) {
      const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
      cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGR;
      ok = ReadJpegPixels(&cinfo, &state, request, level, pixels, cmyk);
      if (!ok) reason = state.reason;
      if (!ok && reason == "too large for a progressive JPEG")
        reason += ": " + std::to_string(cinfo.image_width) + " x " +
                  std::to_string(cinfo.image_height) + " pixels";
    }
  } else {
    reason = state.reason;
  }
  const bool jfifDensity =
      cinfo.saw_JFIF_marker && (cinfo.density_unit == 1 || cinfo.density_unit == 2);
  const double jfifX = cinfo.X_density, jfifY = cinfo.Y_density;
  const int jfifUnit = cinfo.density_unit == 1 ? 2 : 3;
  jpeg_destroy_decompress(&cinfo);
  std::fclose(file);
  if (!ok) return false;

  const ExifFacts facts = state.exifFound ? ReadExif(exif.get(), state.exifLength) : ExifFacts{};
  picture.orientation = facts.orientation != 0 ? facts.orientation : 1;
  picture.camera = facts.camera;
  // JFIF's density, when it names a unit, is the container's own; else EXIF's resolution.
  if (jfifDensity) {
    picture.dpiX = DotsPerInch(jfifX, jfifUnit);
    picture.dpiY = DotsPerInch(jfifY, jfifUnit);
  } else {
    picture.dpiX = DotsPerInch(facts.resolutionX, facts.resolutionUnit);
    picture.dpiY = DotsPerInch(facts.resolutionY, facts.resolutionUnit);
  }
  return true;
}

}  // namespace picture
