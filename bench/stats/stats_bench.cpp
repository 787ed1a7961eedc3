// Figures of grupmark stats. Usage: grupmark_stats_bench [--smoke]
//   Speed: a journal of 10^6 hits in 10^5 groups, each step against reading the file alone.
//   Memory: the peak of the command (grupmark-stats beside this program) on 10^7 rows, against
//     the file's size.
//   Checks by simulation: the expected extreme spreads against the fixed table, the coverage of
//     the 90 % sigma interval and of the centre's 90 % circle, how often the not-round rule
//     fires for round and for elongated groups, and whether the shots-needed figure gives the
//     power it promises.
//   --smoke  everything small: a check that the benchmark runs, not figures
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "common/journal_columns.h"
#include "stats/estimators.h"
#include "stats/expected_spread.h"
#include "stats/group_shape.h"
#include "stats/group_summary.h"
#include "stats/journal_reader.h"
#include "stats/load_comparison.h"
#include "stats/stats_command.h"

namespace {

using namespace stats;
using Clock = std::chrono::steady_clock;

// Time since start on the steady clock, as a fraction of a millisecond and not rounded to whole
// ones.
double Milliseconds(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The journal in its full form, hits normal about a wandering centre, sigma 8 mm at 100 m;
// the groups' comments name one of two loads.
std::string MakeJournal(long groups, int hitsPerGroup) {
  using common::JournalColumn;
  // The fixed seed makes each call with the same arguments produce the same journal, so the
  // timings of two runs compare like with like.
  std::mt19937_64 random(2024);
  std::normal_distribution<double> normal(0, 8);
  std::string text = common::JournalHeaderRow();
  // Reserves 150 bytes a row up front, about 150 MB for a million hits, so that appending does not
  // keep copying a growing string.
  text.reserve(static_cast<std::size_t>(groups * hitsPerGroup) * 150);
  // One row's cells, kept from row to row. Values that do not change are set once, group values
  // once a group and hit values once a hit; a column that is never set is written empty.
  std::string fields[common::kJournalColumnCount];
  auto set = [&](JournalColumn column, std::string value) {
    fields[common::JournalColumnIndex(column)] = std::move(value);
  };
  set(JournalColumn::Session, "\"2024-05-01T10:00:00\"");
  set(JournalColumn::Distance, "100");
  set(JournalColumn::AimX, "0");
  set(JournalColumn::AimY, "0");
  set(JournalColumn::Status, "finished");
  set(JournalColumn::UnitLength, "mm");
  set(JournalColumn::UnitDistance, "m");
  set(JournalColumn::Date, "2024-05-01");
  set(JournalColumn::ScaleX, "0.254");
  set(JournalColumn::ScaleY, "0.254");
  set(JournalColumn::ScaleSource, "\"ruler\"");
  char number[32];
  for (long g = 1; g <= groups; ++g) {
    // The centre of the group, drawn with the same spread of 8 as the hits around it. Analysis
    // therefore has to measure each group about its own mean.
    const double cx = normal(random), cy = normal(random);
    set(JournalColumn::Group, std::to_string(g));
    set(JournalColumn::Comments, g % 2 ? "\"load A\"" : "\"load B\"");
    set(JournalColumn::Picture, "\"target" + std::to_string(g) + ".png\"");
    for (int h = 1; h <= hitsPerGroup; ++h) {
      // The buffer is reused for each number. That works because set takes a std::string, which
      // copies the text before the next snprintf overwrites it.
      std::snprintf(number, sizeof number, "%.2f", cx + normal(random));
      set(JournalColumn::PointX, number);
      std::snprintf(number, sizeof number, "%.2f", cy + normal(random));
      set(JournalColumn::PointY, number);
      set(JournalColumn::Hit, std::to_string(h));
      // Minutes come from the hit and seconds from the group, both modulo 60 so that the time
      // stays well formed: hit 3 of group 61 gets 10:03:01.
      std::snprintf(number, sizeof number, "10:%02d:%02d", h % 60, static_cast<int>(g % 60));
      set(JournalColumn::Time, number);
      for (int c = 0; c < common::kJournalColumnCount; ++c) {
        if (c > 0) text += '\t';
        text += fields[c];
      }
      text += '\n';
    }
  }
  return text;
}

// Writes the text to a new file in /tmp and returns its path, or an empty string when the file
// cannot be made or written completely. The caller removes the file.
std::string WriteTemporary(const std::string& text) {
  char path[] = "/tmp/grupmark-stats-bench-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return "";
  std::size_t done = 0;
  // write may take less than it is offered, so the rest is offered again until all is written or a
  // call fails.
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  close(fd);
  return done == text.size() ? path : "";
}

// Median time of repeated calls, without a warm-up call. Five runs give the third smallest, and
// the single run of a smoke test gives itself.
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

// Times the steps on one shared journal file, from a bare read up to the whole command. The stages
// are cumulative: the summary stage parses again, so its extra cost is the difference from the
// parse line.
void BenchSpeed(bool smoke) {
  const long groups = smoke ? 1000 : 100000;
  const int perGroup = 10;
  const std::string path = WriteTemporary(MakeJournal(groups, perGroup));
  if (path.empty()) return;
  const int runs = smoke ? 1 : 5;

  std::size_t bytes = 0;
  // The yardstick for the printed ratios. bytes starts again from zero in each run, so it ends as
  // the size of one file and not the sum of all reads.
  const double readOnly = MedianMilliseconds(runs, [&] {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    std::vector<char> buffer(1 << 20);
    std::size_t n = 0;
    bytes = 0;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), f)) > 0) bytes += n;
    std::fclose(f);
  });
  const double parse = MedianMilliseconds(runs, [&] {
    Journal journal;
    ReadJournal(path, {}, journal);
  });
  const double summary = MedianMilliseconds(runs, [&] {
    Journal journal;
    ReadJournal(path, {}, journal);
    SummaryOptions options;
    options.circle = {true, true, 0, 0.001};
    const StatsReport report = SummariseJournal(
        journal, std::vector<Membership>(journal.groups.size(), Membership::Shown), options);
    // Stops the benchmark if the pooled figure does not hold all the hits, since a time for part
    // of the journal would mean nothing.
    if (report.pooled.shots != groups * perGroup) std::abort();
  });
  std::FILE* null = std::fopen("/dev/null", "w");
  // Runs the command inside this process, so the start of a program is not counted. Output is
  // still formatted but goes to /dev/null, and errors remain visible on stderr. args is taken by
  // value because the path is appended to it.
  auto command = [&](std::vector<std::string> args) {
    args.push_back(path);
    return MedianMilliseconds(runs, [&] { RunStats(args, null, stderr); });
  };
  const double table = command({"--circle", "1moa"});
  const double json = command({"--json", "--circle", "1moa"});
  // MakeJournal gives odd groups the comment "load A" and even ones "load B", so the two filters
  // split the journal into equal halves.
  const double compare =
      command({"--json", "--circle", "1moa", "--compare", "comment:load A", "comment:load B"});
  const double chosen = command({"--group", "1-1000", "--circle", "1moa"});
  std::fclose(null);
  unlink(path.c_str());

  std::printf("Speed: %ld hits in %ld groups, %.1f MB journal (median of %d runs)\n",
              groups * perGroup, groups, static_cast<double>(bytes) / 1e6, runs);
  auto line = [&](const char* what, double ms) {
    std::printf("  %-52s %8.1f ms  (%.1f x reading)\n", what, ms, ms / readOnly);
  };
  std::printf("  %-52s %8.1f ms\n", "read the file alone (fread)", readOnly);
  line("read and parse (ReadJournal)", parse);
  line("parse, every figure of every group and pooled", summary);
  line("whole command, table, --circle 1moa", table);
  line("whole command, --json --circle 1moa", json);
  line("whole command, --json --circle, --compare of halves", compare);
  line("whole command, --group 1-1000", chosen);
  std::printf("  goal: every whole command below 1000 ms\n");
}

// The command's own peak memory on a large journal, against the file's size.
void BenchMemory(bool smoke, const char* self) {
  const long groups = smoke ? 10000 : 1000000;
  // The journal is made by a child of its own: the command is spawned from this process, and a
  // spawned child's peak counts this one's until it starts the program.
  char path[] = "/tmp/grupmark-stats-bench-XXXXXX";
  // mkstemp is used here to claim a unique name. The descriptor is closed at once, and the maker
  // opens the file again by its path.
  const int fd = mkstemp(path);
  if (fd < 0) return;
  close(fd);
  const pid_t maker = fork();
  if (maker == 0) {
    const std::string text = MakeJournal(groups, 10);
    std::FILE* f = std::fopen(path, "wb");
    const bool whole = f && std::fwrite(text.data(), 1, text.size(), f) == text.size();
    if (f) std::fclose(f);
    // _exit skips the parent's exit handlers and the stdio buffers copied by fork. The status
    // tells the parent whether the whole text was written.
    _exit(whole ? 0 : 1);
  }
  // Starts as a status that does not read as a normal exit. If fork failed, waitpid finds no child
  // and leaves the value alone, so the check below still removes the file and gives up.
  int made = 1;
  waitpid(maker, &made, 0);
  if (!WIFEXITED(made) || WEXITSTATUS(made) != 0) {
    unlink(path);
    return;
  }
  std::FILE* f = std::fopen(path, "rb");
  std::fseek(f, 0, SEEK_END);
  const double fileBytes = static_cast<double>(std::ftell(f));
  std::fclose(f);
  std::string program = self;
  // Swaps the file name after the last slash: build/grupmark_stats_bench becomes
  // build/grupmark-stats. Without a slash, rfind gives npos, adding 1 wraps it to 0, and the bare
  // name is looked up in the current directory, since posix_spawn does not search PATH.
  program = program.substr(0, program.rfind('/') + 1) + "grupmark-stats";
  const Clock::time_point start = Clock::now();
  // Spawned, not forked: a forked child's peak would count the pages it shares with this one.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Sends the child's standard output to /dev/null, so the JSON does not mix with the figures. Its
  // standard error is still the one of this process.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  const char* args[] = {program.c_str(), "--json", "--circle", "1moa", path, nullptr};
  pid_t child = 0;
  if (posix_spawn(&child, program.c_str(), &actions, nullptr, const_cast<char* const*>(args),
                  environ) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    unlink(path);
    return;
  }
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);  // this child's peak alone, not the journal maker's
  const double ms = Milliseconds(start);
  unlink(path);
  // On Linux ru_maxrss is in kilobytes, hence the factor 1e3 on the way to megabytes and to bytes.
  // An exit of -1 in the line means that the command did not end normally, for example through a
  // signal.
  std::printf(
      "Memory: %ld rows, %.0f MB journal: grupmark-stats --json --circle peaks at %.0f MB"
      " (%.2f of the file), %.1f s, exit %d\n",
      groups * 10, fileBytes / 1e6, static_cast<double>(usage.ru_maxrss) / 1e3,
      static_cast<double>(usage.ru_maxrss) * 1e3 / fileBytes, ms / 1e3,
      WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  std::printf("  goal: at most the file's size\n");
}

// The mean extreme spread of simulated groups against the fixed table.
void CheckExpectedSpread(long trials, std::mt19937_64& random) {
  std::normal_distribution<double> normal(0, 1);
  std::printf("Expected extreme spread, %ld simulated groups of each size, sigma 1:\n", trials);
  for (int n : kExpectedSpreadShots) {
    std::vector<Point> hits(static_cast<std::size_t>(n));
    double sum = 0, squares = 0;
    for (long t = 0; t < trials; ++t) {
      for (Point& p : hits) p = {normal(random), normal(random)};
      // FindExtremeSpread needs two points to write to. Only the returned distance is used here.
      Point a, b;
      const double es = FindExtremeSpread(hits, a, b);
      sum += es;
      squares += es * es;
    }
    const double mean = sum / static_cast<double>(trials);
    // The standard error of the mean: the variance, as mean square minus squared mean, divided by
    // the number of trials, then the root. With 4,000,000 trials it is the spread of single groups
    // divided by 2000.
    const double error = std::sqrt((squares / static_cast<double>(trials) - mean * mean) /
                                   static_cast<double>(trials));
    const double table = ExpectedExtremeSpread(n);
    // The last figure is the table's distance from the simulation in standard errors, positive
    // when the table is higher. Chance alone keeps it within about 2 either way in some 95 % of
    // cases.
    std::printf("  %2d shots: simulated %.4f +- %.4f, table %.4f: %+.1f standard errors\n", n, mean,
                error, table, (table - mean) / error);
  }
}

// Simulated pools of groups, sigma 1 about random centres with the aim at the true centre:
// the share of 90 % sigma intervals and of 90 % centre circles that hold the truth.
void CheckCoverage(int trials, int groupsPerPool, int hitsPerGroup, std::mt19937_64& random) {
  std::normal_distribution<double> normal(0, 1);
  // held, below and centreHeld count trials. Intervals that miss on the high side are not counted
  // separately: they are what remains after held and below.
  int held = 0, below = 0, centreHeld = 0;
  double sumSigma = 0;
  std::vector<Point> hits(static_cast<std::size_t>(hitsPerGroup));
  for (int t = 0; t < trials; ++t) {
    double squares = 0, aboutMean = 0;
    std::int64_t dof = 0;
    Point sum;
    std::vector<Point> all;
    for (int g = 0; g < groupsPerPool; ++g) {
      for (Point& p : hits) p = {normal(random), normal(random)};
      const Dispersion d = MeasureGroup(hits);
      // Squares and degrees of freedom are added up group by group, each group about its own mean,
      // so the sigma estimate does not depend on where the groups lie.
      squares += d.sumSquares;
      dof += d.degreesOfFreedom;
      all.insert(all.end(), hits.begin(), hits.end());
    }
    for (const Point& p : all) sum = {sum.x + p.x, sum.y + p.y};
    const double n = static_cast<double>(all.size());
    const Point mean{sum.x / n, sum.y / n};
    // The centre circle needs the scatter of all hits about their common mean, which is a
    // different sum from the pooled squares above. The two agree only when a pool has a single
    // group.
    for (const Point& p : all)
      aboutMean += (p.x - mean.x) * (p.x - mean.x) + (p.y - mean.y) * (p.y - mean.y);
    const SigmaEstimate e = EstimateSigma(squares, dof, kSigmaConfidence);
    // The simulated sigma is 1, so an interval holds the truth when 1 lies between its ends.
    if (e.low <= 1 && 1 <= e.high) ++held;
    if (e.high < 1) ++below;
    sumSigma += e.sigma;
    const double radius =
        CentreConfidenceRadius(aboutMean, static_cast<std::int64_t>(all.size()), 0.9);
    // The hits are drawn around the origin, so the distance of their mean from (0, 0) is the true
    // error of the centre.
    if (std::hypot(mean.x, mean.y) <= radius) ++centreHeld;
  }
  const double p = static_cast<double>(held) / trials;
  // Standard error in percent of a share whose true value is 0.9, from 0.9 * 0.1 = 0.09. For
  // 20,000 trials it is about 0.21, and for the 500 of a smoke run about 1.34.
  const double error = 100 * std::sqrt(0.09 / trials);
  std::printf(
      "  %2d x %2d hits: sigma interval %6.2f %% held (+- %.2f; %.2f %% wholly below 1), mean "
      "sigma %.4f; centre circle %6.2f %% held\n",
      groupsPerPool, hitsPerGroup, 100 * p, error, 100.0 * below / trials, sumSigma / trials,
      100.0 * centreHeld / trials);
}

// How often the not-round rule fires for groups of n hits whose axes' sds are ratio : 1.
void CheckRoundness(int trials, int n, double ratio, std::mt19937_64& random) {
  std::normal_distribution<double> normal(0, 1);
  std::vector<Point> hits(static_cast<std::size_t>(n));
  int fired = 0;
  for (int t = 0; t < trials; ++t) {
    // Only x is stretched, so the long axis lies along x. A ratio of 1 gives truly round groups,
    // where each firing is a false alarm; a larger ratio shows how often real elongation is
    // noticed.
    for (Point& p : hits) p = {ratio * normal(random), normal(random)};
    const Dispersion d = MeasureGroup(hits);
    fired += MeasureElongation(d.sxx, d.syy, d.sxy, n - 1).notRound;
  }
  std::printf("  %2d hits, axes %.1f : 1: not round in %5.2f %%\n", n, ratio,
              100.0 * fired / trials);
}

// Sets of the shots the comparison names, shot with the true ratio: how often the F test at
// 5 % tells them apart (the figure promises 80 %).
void CheckShotsNeeded(int trials, double sigmaRatio, int groupSize, std::mt19937_64& random) {
  // The function is given the ratio of variances, so the sigma ratio is squared: 1.5 becomes 2.25
  // and 1.25 becomes 1.5625. The last two arguments are the 5 % level and the 80 % power that the
  // loop below puts to the test.
  const std::int64_t shots = ShotsNeeded(sigmaRatio * sigmaRatio, groupSize, 0.05, 0.8);
  // An integer division: each set is shot in whole groups of groupSize.
  const std::int64_t groups = shots / groupSize;
  std::normal_distribution<double> normal(0, 1);
  std::vector<Point> hits(static_cast<std::size_t>(groupSize));
  int told = 0;
  for (int t = 0; t < trials; ++t) {
    ComparedSet sets[2];
    for (int s = 0; s < 2; ++s) {
      // The first set always has the larger sigma, so the F value below is expected to lie around
      // the squared ratio.
      const double sigma = s == 0 ? sigmaRatio : 1;
      for (std::int64_t g = 0; g < groups; ++g) {
        for (Point& p : hits) p = {sigma * normal(random), sigma * normal(random)};
        const Dispersion d = MeasureGroup(hits);
        sets[s].sumSquares += d.sumSquares;
        sets[s].degreesOfFreedom += d.degreesOfFreedom;
      }
    }
    // Each sum of squares is divided by its own degrees of freedom, giving two variance estimates,
    // and F is the first over the second. It is the p-value below 0.05 that counts as telling the
    // loads apart.
    const double f = (sets[0].sumSquares / static_cast<double>(sets[0].degreesOfFreedom)) /
                     (sets[1].sumSquares / static_cast<double>(sets[1].degreesOfFreedom));
    told += VarianceRatioP(f, static_cast<double>(sets[0].degreesOfFreedom),
                           static_cast<double>(sets[1].degreesOfFreedom)) < 0.05;
  }
  std::printf("  sigma ratio %.2f, groups of %d: %lld shots of each told it %5.2f %% of the time\n",
              sigmaRatio, groupSize, static_cast<long long>(shots), 100.0 * told / trials);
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
  BenchMemory(smoke, argv[0]);  // first, while this process is small
  BenchSpeed(smoke);
  // All the checks draw from this one generator in turn. Adding, removing or reordering a check,
  // or changing its number of trials, therefore shifts the random numbers of those after it.
  std::mt19937_64 random(1);
  CheckExpectedSpread(smoke ? 2000 : 4000000, random);
  const int trials = smoke ? 500 : 20000;
  std::printf("Coverage, %d simulated pools each, true sigma 1 (goal 90 %%):\n", trials);
  // Single groups of 3, 5 and 10 hits test the intervals on very little data; the last call pools
  // five groups, which tests the adding up across groups.
  CheckCoverage(trials, 1, 3, random);
  CheckCoverage(trials, 1, 5, random);
  CheckCoverage(trials, 1, 10, random);
  CheckCoverage(trials, 5, 10, random);
  std::printf("Round-group check (ratio >= %.1f and p < %.2f), %d groups each:\n", kNotRoundRatio,
              kNotRoundP, trials);
  // Round groups first, for the rate of false alarms, then groups of 3 : 1, for the rate of
  // detection, both at the same three sizes.
  for (int n : {5, 10, 50}) CheckRoundness(trials, n, 1, random);
  for (int n : {5, 10, 50}) CheckRoundness(trials, n, 3, random);
  std::printf("Shots needed (goal 80 %%), %d simulated comparisons each:\n", smoke ? 100 : 4000);
  // With 4000 comparisons a true share of 80 % has a standard error of about 0.63 percentage
  // points, so small departures from the goal are chance.
  CheckShotsNeeded(smoke ? 100 : 4000, 1.5, 5, random);
  CheckShotsNeeded(smoke ? 100 : 4000, 1.25, 10, random);
  return 0;
}
