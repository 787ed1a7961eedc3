// The XOR sprites drawn over the target.
#pragma once

#include <cstdint>

// A marker's image is 11 x 11 with its centre at this offset from the top-left corner.
inline constexpr int kMarkerHalfSize = 5;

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

// XOR-puts the marker of a hole found but not yet marked (a square with a dot) centred on
// (x, y); the same call again removes it. Its image is made at the first call, over the
// screen as it is then and leaving it as it was.
void DrawProposalMarker(std::int16_t x, std::int16_t y);
