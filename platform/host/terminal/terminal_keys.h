// Bytes read from a terminal in raw mode as the emulated keyboard's codes.
#pragma once

#include <string_view>
#include <vector>

#include "platform/host/key_delivery.h"

// Key deliveries (Code, Extended or CtrlBreak). Escape sequences are recognised within the
// bytes of one read; an ESC that ends them is the Escape key.
std::vector<KeyTranslation> TranslateTerminalBytes(std::string_view bytes);
