// The XOR sprites drawn over the target, and the redraw of the whole target.
#pragma once

#include <cstdint>

// Captured images, only ever put with XOR; built once, never freed.
extern void* HorizontalLine;
extern void* VerticalLine;
extern void* HitMarker;
extern void* AimMarker;

// Each draws its shape on the blank screen, captures it into a heap buffer and erases it.
void BuildHorizontalLine();
void BuildVerticalLine();
void BuildHitMarker();
void BuildAimMarker();

// XOR-puts the hit marker centred on (x, y); the same call again removes it.
void DrawHitMarker(std::int16_t x, std::int16_t y);
// Clears the screen and draws every hit, the aim marker and the crosshair lines.
void RedrawTarget();
