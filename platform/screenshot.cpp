// Placeholder: replaced by the PNG writer.
#include "platform/screenshot.h"

bool SaveScreenPng(const std::string&) { return false; }
void SaveNextScreenshot() {}
bool LoadPngIndices(const std::string&, int&, int&, std::vector<std::uint8_t>&) { return false; }
