// The screen as the user sees it, saved as a PNG at its own resolution and colours.
#pragma once

#include <string>

// True when the file was written.
bool SaveScreenPng(const std::string& path);
// Print Screen: saves grupmark-NNNN.png, the next free number, in the current directory.
void SaveNextScreenshot();

#include <cstdint>
#include <vector>

// Reads a palette PNG back as colour values; false when it cannot.
bool LoadPngIndices(const std::string& path, int& width, int& height,
                    std::vector<std::uint8_t>& indices);
