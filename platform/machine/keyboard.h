// The keyboard buffer of DOS key codes: the host pushes, the console takes.
#pragma once

#include <cstdint>

void PushKey(std::uint8_t code);
// An extended key: 0, then its scan code.
void PushExtendedKey(std::uint8_t scanCode);
bool KeyBufferEmpty();
// The oldest code; 0 when the buffer is empty.
std::uint8_t PopKey();
void ClearKeyBuffer();
