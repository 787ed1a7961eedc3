// Placeholder: writes an empty glyph table.
#include <cstdint>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 2) return 1;
  FILE* out = std::fopen(argv[1], "w");
  if (!out) return 1;
  std::fprintf(out,
               "#include <cstdint>\n#include \"platform/machine.h\"\n"
               "static const std::uint8_t kBlank[16] = {};\n"
               "const std::uint8_t* GlyphRows(int, std::uint8_t) { return kBlank; }\n");
  std::fclose(out);
  return 0;
}
