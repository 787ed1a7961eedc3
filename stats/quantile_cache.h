// Quantiles of the chi-square and F distributions, each computed once for its degrees of
// freedom and probability: a report asks the same few of them for group after group.
#pragma once

namespace stats {

// The p quantile of chi-square with k degrees of freedom (k > 0, 0 < p < 1).
double ChiSquareQuantile(double k, double p);
// The p quantile of F with k1 and k2 degrees of freedom (k1, k2 > 0, 0 < p < 1).
double FQuantile(double k1, double k2, double p);

}  // namespace stats
