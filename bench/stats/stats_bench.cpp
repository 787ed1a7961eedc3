// Figures of grupmark stats. Usage: grupmark_stats_bench [--smoke]
//   Speed: a journal of 100,000 hits in 1,000 groups, summarised, against reading the file.
//   Coverage: how often the 90 % sigma interval holds the true sigma, over simulated groups.
//   --smoke  everything small: a check that the benchmark runs, not figures
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "stats/estimators.h"
#include "stats/group_summary.h"
#include "stats/journal_reader.h"
#include "stats/stats_command.h"

namespace {

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The journal in its full form, hits normal about a wandering centre, sigma 8 mm at 100 m.
std::string MakeJournal(int groups, int hitsPerGroup) {
  std::mt19937_64 random(2024);
  std::normal_distribution<double> normal(0, 8);
  std::string text =
      "Session\tGroup\tDistance\tAim.X\tAim.Y\tPoint.X\tPoint.Y\tHit\tStatus\tComments\t"
      "Unit.Length\tUnit.Distance\tDate\tTime\tPicture\tScale.X\tScale.Y\tScale.Source\n";
  char row[512];
  for (int g = 1; g <= groups; ++g) {
    const double cx = normal(random), cy = normal(random);
    for (int h = 1; h <= hitsPerGroup; ++h) {
      std::snprintf(
          row, sizeof row,
          "\"Bench\"\t%d\t100\t0\t0\t%.2f\t%.2f\t%d\tfinished\t\"load \"\"A\"\"\"\tmm\tm\t"
          "2024-05-01\t10:%02d:%02d\t\"target%d.png\"\t0.254\t0.254\t\"ruler\"\n",
          g, cx + normal(random), cy + normal(random), h, h % 60, g % 60, g);
      text += row;
    }
  }
  return text;
}

template <typename F>
double MedianMilliseconds(int runs, F&& work) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const Clock::time_point start = Clock::now();
    work();
    times.push_back(Milliseconds(start));
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

void BenchSpeed(bool smoke) {
  const int groups = smoke ? 100 : 1000, perGroup = 100;
  char path[] = "/tmp/grupmark-stats-bench-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return;
  const std::string text = MakeJournal(groups, perGroup);
  if (write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) return;
  close(fd);
  const int runs = smoke ? 1 : 7;

  std::size_t bytes = 0;
  const double readOnly = MedianMilliseconds(runs, [&] {
    std::FILE* f = std::fopen(path, "rb");
    std::string s;
    char buffer[1 << 16];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) s.append(buffer, n);
    std::fclose(f);
    bytes = s.size();
  });
  const double parse = MedianMilliseconds(runs, [&] {
    Journal journal;
    ReadJournal(path, {}, journal);
  });
  const double summary = MedianMilliseconds(runs, [&] {
    Journal journal;
    ReadJournal(path, {}, journal);
    const StatsReport report = SummariseJournal(journal, LengthUnit::kMm, DistanceUnit::kM);
    if (report.pooled.shots != static_cast<std::int64_t>(groups) * perGroup) std::abort();
  });
  std::FILE* null = std::fopen("/dev/null", "w");
  const double command = MedianMilliseconds(runs, [&] { RunStats({path}, null, stderr); });
  std::fclose(null);
  unlink(path);

  std::printf("Speed: %d hits in %d groups, %.1f MB journal (median of %d runs)\n",
              groups * perGroup, groups, static_cast<double>(bytes) / 1e6, runs);
  std::printf("  %-44s %8.1f ms\n", "read the file alone (fread)", readOnly);
  std::printf("  %-44s %8.1f ms  (%.1f x reading)\n", "read and parse (ReadJournal)", parse,
              parse / readOnly);
  std::printf("  %-44s %8.1f ms  (%.1f x reading)\n", "parse and summarise every group and pool",
              summary, summary / readOnly);
  std::printf("  %-44s %8.1f ms  (%.1f x reading)\n", "whole command, table to /dev/null", command,
              command / readOnly);
  std::printf("  goal: well under 1000 ms for the whole command\n");
}

// Simulated groups of n hits, sigma 1, about a random centre: the share of 90 % intervals that
// hold 1, and the mean estimate with and without the Gaussian correction.
void BenchCoverage(int trials, int groupsPerPool, int hitsPerGroup, std::mt19937_64& random) {
  std::normal_distribution<double> normal(0, 1);
  std::uniform_real_distribution<double> place(-50, 50);
  int held = 0, below = 0;
  double sumSigma = 0, sumUncorrected = 0;
  std::vector<Point> hits(static_cast<std::size_t>(hitsPerGroup));
  for (int t = 0; t < trials; ++t) {
    double squares = 0;
    std::int64_t dof = 0;
    for (int g = 0; g < groupsPerPool; ++g) {
      const double cx = place(random), cy = place(random);
      for (Point& p : hits) p = {cx + normal(random), cy + normal(random)};
      const Dispersion d = MeasureGroup(hits);
      squares += d.sumSquares;
      dof += d.degreesOfFreedom;
    }
    const SigmaEstimate e = EstimateSigma(squares, dof, kSigmaConfidence);
    if (e.low <= 1 && 1 <= e.high) ++held;
    if (e.high < 1) ++below;
    sumSigma += e.sigma;
    sumUncorrected += std::sqrt(squares / static_cast<double>(dof));
  }
  const double p = static_cast<double>(held) / trials;
  const double error = std::sqrt(p * (1 - p) / trials);
  std::printf(
      "  %2d x %2d hits: %6.2f %% held (+- %.2f), %5.2f %% wholly below 1, %5.2f %% above;"
      " mean sigma %.4f (uncorrected %.4f)\n",
      groupsPerPool, hitsPerGroup, 100 * p, 100 * error, 100.0 * below / trials,
      100.0 * (trials - held - below) / trials, sumSigma / trials, sumUncorrected / trials);
}

}  // namespace

int main(int argc, char** argv) {
  bool smoke = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--smoke") == 0) {
      smoke = true;
    } else {
      std::fprintf(stderr, "usage: %s [--smoke]\n", argv[0]);
      return 2;
    }
  }
  BenchSpeed(smoke);
  const int trials = smoke ? 500 : 10000;
  std::printf(
      "Coverage of the 90 %% sigma interval, %d simulated pools each, true sigma 1"
      " (goal 90 %%, 5 %% each side):\n",
      trials);
  std::mt19937_64 random(1);
  BenchCoverage(trials, 1, 3, random);
  BenchCoverage(trials, 1, 5, random);
  BenchCoverage(trials, 1, 10, random);
  BenchCoverage(trials, 5, 10, random);
  return 0;
}
