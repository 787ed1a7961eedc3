// The chance that the next shot lands within a circle, under the circular normal model.
#pragma once

namespace stats {

// Within radius of the group centre: 1 - exp(-radius^2 / (2 sigma^2)), the Rayleigh
// distribution. sigma > 0, radius >= 0.
double HitProbabilityAboutCentre(double radius, double sigma);

// Within radius of the aim point when the centre is offset from it: the distance squared over
// sigma squared is non-central chi-square with 2 degrees of freedom and non-centrality
// (offset / sigma)^2, taken at (radius / sigma)^2. sigma > 0, radius and offset >= 0.
double HitProbabilityAboutAim(double radius, double sigma, double offset);

}  // namespace stats
