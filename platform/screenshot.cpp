// Placeholder: replaced by the PNG writer.
#include "platform/screenshot.h"

bool SaveScreenPng(const std::string&) { return false; }
void SaveNextScreenshot() {}
