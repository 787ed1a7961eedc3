// Cost of the journal's writes: the recovery file replaced at a mark (with its fsync), and an
// append to a journal that has grown long, which reads only the journal's end.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "analysis/calibration.h"
#include "analysis/hit_recording.h"
#include "analysis/target_setup.h"
#include "bench/bench.h"
#include "journal/hit_journal.h"
#include "journal/journal_rows.h"
#include "journal/unfinished_group.h"
#include "shell/journal_steps.h"
#include "shell/screen_geometry.h"

namespace {

using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void FillGroup(int hits) {
  HitList.count = static_cast<std::int16_t>(hits);
  for (int i = 1; i <= hits; ++i) {
    HitList.hitX[i] = static_cast<std::int16_t>(100 + i % 400);
    HitList.hitY[i] = static_cast<std::int16_t>(100 + i % 300);
  }
}

// Median of repeated calls, in milliseconds.
template <typename Work>
double Median(int repeats, Work work) {
  std::vector<double> times;
  for (int i = 0; i < repeats; ++i) {
    const auto start = Clock::now();
    work();
    times.push_back(MillisecondsSince(start));
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace

void BenchJournalCosts(const BenchOptions& options) {
  char pattern[] = "/tmp/grupmark-bench-journal-XXXXXX";
  char previous[4096];
  if (mkdtemp(pattern) == nullptr || getcwd(previous, sizeof previous) == nullptr ||
      chdir(pattern) != 0)
    return;
  ScreenGeometry.centerX = 320;
  ScreenGeometry.centerY = 240;
  Calibration.scaleX = Calibration.scaleY = 0.5;
  StartJournal();
  TargetSetup.typedRange = 100;
  StartJournalGroup();
  const int repeats = options.smoke ? 3 : 50;

  std::printf("\nJournal, milliseconds (median of %d), against a 60 Hz frame of 16.7 ms:\n",
              repeats);
  for (int hits : {1, 64, 2048}) {
    FillGroup(hits);
    std::printf("  recovery file at a mark, %4d hits: %.3f\n", hits,
                Median(repeats, [] { KeepGroupInWork(GroupRecord()); }));
  }

  // A journal of some megabytes of earlier rows: an append reads only its end.
  FillGroup(10);
  const auto append = [] {
    WaitingGroup group{GroupRecord(), "finished"};
    group.group.session = HitJournal.session;
    AppendOnce(group, true);
  };
  std::printf("  append of 10 hits to a new journal:  %.3f\n", Median(repeats, [&] {
                unlink(kJournalName);
                append();
              }));
  const long megabytes = options.smoke ? 1 : 64;
  {
    std::ofstream grown(kJournalName, std::ios::binary | std::ios::trunc);
    const std::string row =
        "\"2026-01-01T00:00:00\"\t7\t100\t0\t0\t1\t1\t1\t\"finished\"\t"
        "\"x\"\t\"mm\"\t\"m\"\t2026-01-01\t00:00:00\t\"\"\t0.5\t0.5\t\"ruler\"\n";
    for (long size = 0; size < megabytes << 20; size += static_cast<long>(row.size())) grown << row;
  }
  std::printf("  append of 10 hits to a journal of %ld MB: %.3f\n", megabytes,
              Median(repeats, append));
  const double whole = Median(options.smoke ? 1 : 5, [] {
    std::ifstream in(kJournalName, std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  });
  std::printf("  (reading that whole journal once:  %.3f)\n", whole);

  // N at 2048 hits: the group taken before the next screen, written once it is shown.
  FillGroup(2048);
  std::printf("  rows of 2048 hits formatted:         %.3f\n", Median(repeats, [] {
                const std::string rows = FormatJournalRows(GroupRecord(), 8, "finished", 0);
              }));
  std::vector<double> taken, written;
  for (int i = 0; i < repeats; ++i) {
    HitJournal.groupOpen = true;
    auto start = Clock::now();
    FinishJournalGroup(GroupRecord());
    taken.push_back(MillisecondsSince(start));
    start = Clock::now();
    WriteWaitingGroups();
    written.push_back(MillisecondsSince(start));
  }
  std::sort(taken.begin(), taken.end());
  std::sort(written.begin(), written.end());
  std::printf("  N, 2048 hits: rows written %.3f, synced at the next wait %.3f\n",
              taken[taken.size() / 2], written[written.size() / 2]);

  // A whole group of 10 hits: every mark kept in the recovery file, N, the sync at the next
  // wait, the recovery file removed.
  unlink(kJournalName);
  std::printf("  a group of 10 hits, its 10 marks to its rows synced: %.3f\n", Median(repeats, [] {
                StartJournalGroup();
                for (int hits = 1; hits <= 10; ++hits) {
                  FillGroup(hits);
                  KeepGroupInWork(GroupRecord());
                }
                FinishJournalGroup(GroupRecord());
                WriteWaitingGroups();
              }));

  HitJournal = HitJournalRecord{};
  HitList.count = 0;
  if (chdir(previous) != 0) return;
  std::system(("rm -rf " + std::string(pattern)).c_str());
}
