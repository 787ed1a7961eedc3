// Compiles gzip'd PSF console fonts into a C++ table of 256 Latin-1 glyphs per cell height.
// Usage: make_glyphs OUTPUT.cpp FONT16.psf.gz FONT14.psf.gz FONT8.psf.gz
#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Font {
  int height = 0;
  int count = 0;
  int bytesPerRow = 1;
  std::vector<std::uint8_t> bitmaps;  // count glyphs of height rows of bytesPerRow bytes
  std::array<int, 256> glyphOf{};     // glyph index for each Latin-1 code, -1: none
};

bool ReadAll(const char* path, std::vector<std::uint8_t>& data) {
  gzFile file = gzopen(path, "rb");
  if (file == nullptr) return false;
  std::uint8_t buffer[16384];
  for (;;) {
    int n = gzread(file, buffer, sizeof buffer);
    if (n < 0) {
      gzclose(file);
      return false;
    }
    if (n == 0) break;
    data.insert(data.end(), buffer, buffer + n);
  }
  return gzclose(file) == Z_OK;
}

std::uint32_t Le32(const std::vector<std::uint8_t>& d, std::size_t at) {
  return static_cast<std::uint32_t>(d[at]) | static_cast<std::uint32_t>(d[at + 1]) << 8 |
         static_cast<std::uint32_t>(d[at + 2]) << 16 | static_cast<std::uint32_t>(d[at + 3]) << 24;
}

void Assign(Font& font, std::uint32_t codePoint, int glyph) {
  if (codePoint < 256 && font.glyphOf[codePoint] < 0) font.glyphOf[codePoint] = glyph;
}

// PSF1: 16-bit code points per glyph ended by 0xFFFF; 0xFFFE starts combining sequences.
void ReadPsf1Table(const std::vector<std::uint8_t>& d, std::size_t at, Font& font) {
  int glyph = 0;
  bool inSequence = false;
  while (at + 1 < d.size() && glyph < font.count) {
    unsigned v = d[at] | static_cast<unsigned>(d[at + 1]) << 8;
    at += 2;
    if (v == 0xFFFF) {
      ++glyph;
      inSequence = false;
    } else if (v == 0xFFFE) {
      inSequence = true;
    } else if (!inSequence) {
      Assign(font, v, glyph);
    }
  }
}

// PSF2: UTF-8 code points per glyph ended by 0xFF; 0xFE starts combining sequences.
void ReadPsf2Table(const std::vector<std::uint8_t>& d, std::size_t at, Font& font) {
  int glyph = 0;
  bool inSequence = false;
  while (at < d.size() && glyph < font.count) {
    std::uint8_t b = d[at];
    if (b == 0xFF) {
      ++glyph;
      inSequence = false;
      ++at;
      continue;
    }
    if (b == 0xFE) {
      inSequence = true;
      ++at;
      continue;
    }
    int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
    std::uint32_t cp = extra == 0 ? b : b & (0x3Fu >> extra);
    ++at;
    for (int i = 0; i < extra && at < d.size(); ++i, ++at) cp = cp << 6 | (d[at] & 0x3Fu);
    if (!inSequence) Assign(font, cp, glyph);
  }
}

bool LoadFont(const char* path, Font& font, std::string& error) {
  std::vector<std::uint8_t> d;
  if (!ReadAll(path, d)) {
    error = "cannot read";
    return false;
  }
  font.glyphOf.fill(-1);
  std::size_t glyphsAt = 0;
  bool hasTable = false;
  bool psf2 = false;
  if (d.size() >= 4 && d[0] == 0x36 && d[1] == 0x04) {
    font.count = (d[2] & 0x01) != 0 ? 512 : 256;
    hasTable = (d[2] & 0x02) != 0;
    font.height = d[3];
    font.bytesPerRow = 1;
    glyphsAt = 4;
  } else if (d.size() >= 32 && d[0] == 0x72 && d[1] == 0xB5 && d[2] == 0x4A && d[3] == 0x86) {
    psf2 = true;
    glyphsAt = Le32(d, 8);
    hasTable = (Le32(d, 12) & 1) != 0;
    std::uint32_t count = Le32(d, 16), charSize = Le32(d, 20), height = Le32(d, 24),
                  width = Le32(d, 28);
    if (count == 0 || count > 65536 || height == 0 || height > 64 || width == 0 || width > 64 ||
        charSize != height * ((width + 7) / 8)) {
      error = "unsupported PSF2 header";
      return false;
    }
    font.count = static_cast<int>(count);
    font.height = static_cast<int>(height);
    font.bytesPerRow = static_cast<int>((width + 7) / 8);
  } else {
    error = "not a PSF font";
    return false;
  }
  std::size_t glyphBytes = static_cast<std::size_t>(font.count) *
                           static_cast<std::size_t>(font.height * font.bytesPerRow);
  if (font.height <= 0 || glyphsAt + glyphBytes > d.size()) {
    error = "truncated";
    return false;
  }
  font.bitmaps.assign(d.begin() + static_cast<std::ptrdiff_t>(glyphsAt),
                      d.begin() + static_cast<std::ptrdiff_t>(glyphsAt + glyphBytes));
  std::size_t tableAt = glyphsAt + glyphBytes;
  if (!hasTable) {
    // No table: assume the glyphs are in Latin-1 order.
    for (int c = 0; c < 256 && c < font.count; ++c) font.glyphOf[c] = c;
  } else if (psf2) {
    ReadPsf2Table(d, tableAt, font);
  } else {
    ReadPsf1Table(d, tableAt, font);
  }
  // Control codes show blank cells.
  for (int c = 0; c < 32; ++c) font.glyphOf[c] = -1;
  for (int c = 127; c < 160; ++c) font.glyphOf[c] = -1;
  return true;
}

void WriteTable(FILE* out, const Font& font, int height) {
  std::fprintf(out, "const std::uint8_t kGlyphs%d[256][%d] = {\n", height, height);
  for (int c = 0; c < 256; ++c) {
    std::fprintf(out, "    {");
    for (int row = 0; row < height; ++row) {
      unsigned bits = 0;
      int glyph = font.glyphOf[c];
      if (glyph >= 0) {
        std::size_t at = (static_cast<std::size_t>(glyph) * static_cast<std::size_t>(height) +
                          static_cast<std::size_t>(row)) *
                         static_cast<std::size_t>(font.bytesPerRow);
        bits = font.bitmaps[at];  // the leftmost 8 pixels
      }
      std::fprintf(out, "%s0x%02X", row == 0 ? "" : ",", bits);
    }
    std::fprintf(out, "},  // %d\n", c);
  }
  std::fprintf(out, "};\n\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: make_glyphs OUTPUT.cpp FONT16 FONT14 FONT8\n");
    return 2;
  }
  const int heights[3] = {16, 14, 8};
  Font fonts[3];
  for (int i = 0; i < 3; ++i) {
    std::string error;
    if (!LoadFont(argv[i + 2], fonts[i], error)) {
      std::fprintf(stderr, "make_glyphs: %s: %s\n", argv[i + 2], error.c_str());
      return 1;
    }
    if (fonts[i].height != heights[i]) {
      std::fprintf(stderr, "make_glyphs: %s: glyphs are %d rows high, expected %d\n", argv[i + 2],
                   fonts[i].height, heights[i]);
      return 1;
    }
  }
  std::string temp = std::string(argv[1]) + ".tmp";
  FILE* out = std::fopen(temp.c_str(), "w");
  if (out == nullptr) {
    std::fprintf(stderr, "make_glyphs: cannot write %s\n", temp.c_str());
    return 1;
  }
  std::fprintf(out,
               "// Generated by make_glyphs from the console fonts; do not edit.\n"
               "#include <cstdint>\n\n#include \"platform/machine/glyphs.h\"\n\nnamespace {\n\n");
  for (int i = 0; i < 3; ++i) WriteTable(out, fonts[i], heights[i]);
  std::fprintf(out,
               "}  // namespace\n\n"
               "const std::uint8_t* GlyphRows(int cellHeight, std::uint8_t ch) {\n"
               "  if (cellHeight == 14) return kGlyphs14[ch];\n"
               "  if (cellHeight == 8) return kGlyphs8[ch];\n"
               "  return kGlyphs16[ch];\n"
               "}\n");
  bool ok = std::ferror(out) == 0;
  ok = std::fclose(out) == 0 && ok;
  if (!ok || std::rename(temp.c_str(), argv[1]) != 0) {
    std::fprintf(stderr, "make_glyphs: cannot write %s\n", argv[1]);
    std::remove(temp.c_str());
    return 1;
  }
  return 0;
}
