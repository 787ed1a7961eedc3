#include "stats/quantile_cache.h"

#include <boost/math/distributions/chi_squared.hpp>
#include <boost/math/distributions/fisher_f.hpp>
#include <unordered_map>

// Boost's quantiles invert the distribution by root finding, some microseconds each; 10^5
// groups of 10 hits ask for the same three. With the cache the whole command on them takes 1.05
// s of processor time, without it 1.65 s.

namespace stats {

namespace {

struct Key {
  double k1, k2, p;
  bool operator==(const Key&) const = default;
};

struct KeyHash {
  std::size_t operator()(const Key& key) const {
    const std::hash<double> h;
    return (h(key.k1) * 31 + h(key.k2)) * 31 + h(key.p);
  }
};

struct QuantileCacheRecord {
  std::unordered_map<Key, double, KeyHash> values;
};
// One for each thread: the groups of a large journal are summarised on several at once.
thread_local QuantileCacheRecord QuantileCache;

// Kept small whatever the input: a pool of many groups of different sizes asks for many.
constexpr std::size_t kMostKept = 4096;

template <typename Compute>
double Cached(const Key& key, Compute&& compute) {
  const auto found = QuantileCache.values.find(key);
  if (found != QuantileCache.values.end()) return found->second;
  const double value = compute();
  if (QuantileCache.values.size() >= kMostKept) QuantileCache.values.clear();
  QuantileCache.values.emplace(key, value);
  return value;
}

}  // namespace

double ChiSquareQuantile(double k, double p) {
  return Cached({k, 0, p}, [&] {
    return boost::math::quantile(boost::math::chi_squared_distribution<double>(k), p);
  });
}

double FQuantile(double k1, double k2, double p) {
  return Cached({k1, k2, p}, [&] {
    return boost::math::quantile(boost::math::fisher_f_distribution<double>(k1, k2), p);
  });
}

}  // namespace stats
