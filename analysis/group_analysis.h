// The analysed figures of a group of at least two hits.
#pragma once

// Windage, elevation, centre distance, mean and extreme radius, string lengths.
void AnalyseGroup();
