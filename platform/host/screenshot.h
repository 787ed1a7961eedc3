// The screen as the user sees it, saved as a PNG at its own resolution and colours.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// True when the file was written.
bool SaveScreenPng(const std::string& path);
// Print Screen: saves grupmark-NNNN.png, the next free number, in the current directory.
void SaveNextScreenshot();

// Reads a palette PNG back as colour indices, row by row. False when it cannot be read or is
// not a palette image.
bool LoadPngIndices(const std::string& path, int& width, int& height,
                    std::vector<std::uint8_t>& indices);
