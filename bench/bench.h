// The benchmark's parts; each prints its figures with what they are compared against.
#pragma once

void BenchCommandCosts();
