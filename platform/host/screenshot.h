// The screen as the user sees it, saved as a PNG at its own resolution and colours.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

// True when the file was written.
bool SaveScreenPng(const std::string& path);
// What writes the screen as it is now, as a PNG, into a file opened later.
std::function<bool(FILE*)> ScreenPngWriter();
// Writes a PNG of height rows of 8-bit samples: colour indices into palette (0x00RRGGBB
// colours), or RGB triples when palette is null. False when libpng fails.
bool WritePngRows(FILE* file, int width, int height, const std::uint32_t* palette, int paletteSize,
                  std::uint8_t** rows);
// Print Screen: saves grupmark-NNNN.png, the next free number, in the current directory; it
// appears only once it is whole (a kill leaves a temporary, which the next start removes).
void SaveNextScreenshot();

// Reads a palette PNG back as colour indices, row by row. False when it cannot be read or is
// not a palette image.
bool LoadPngIndices(const std::string& path, int& width, int& height,
                    std::vector<std::uint8_t>& indices);
