// The fault campaign: every file-changing call of every scenario struck in turn (the process
// killed before it or after it, or the call failed with ENOSPC or EIO), and runs killed at
// random moments; after each, the program is started again in the same directory and the
// directory checked. Prints what it found and ends with 1 when it found anything.
//
// Usage: grupmark_fault_campaign [--kinds K,K...] [--random N] [--every N] [--jobs N]
//                                [--scenario NAME] [--seed N] [--keep DIR] [--examples N]
//   --kinds     kill-before,kill-after,enospc,eio (the default), and full: the disk full from
//               that call on
//   --random N  N runs killed at a moment drawn evenly over a run's length (default 0)
//   --every N   strike every Nth call only (default 1: each one)
//   --keep DIR  the directories of the runs with findings are kept there
#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>

#include "tests/faults/campaign_checks.h"
#include "tests/faults/campaign_scenarios.h"

namespace {

struct Options {
  std::vector<std::string> kinds = {"kill-before", "kill-after", "enospc", "eio"};
  long random = 0;
  long every = 1;
  unsigned jobs = 0;
  std::string scenario;
  unsigned seed = 1;
  std::string keep;
  int examples = 3;
};

// A scenario made ready once and then only read by the workers. Cases start from copies of
// templateDir, and the length of trace is the number of calls that can be struck.
struct Prepared {
  Scenario scenario;
  std::string templateDir;
  Expectation expected;
  std::vector<std::string> trace;
  double seconds = 0;
  std::vector<Finding> own;  // found without a fault
};

// One run to make. scenario is an index into the prepared list, which is shorter than
// CampaignScenarios() when --scenario picks one.
struct Case {
  std::size_t scenario;
  Strike strike;
};

struct Result {
  std::vector<Finding> findings;
  std::string label;
};

// Status 2 keeps a campaign that could not be run apart from status 1, which means findings.
[[noreturn]] void Fail(const std::string& message) {
  std::fprintf(stderr, "grupmark_fault_campaign: %s\n", message.c_str());
  std::exit(2);
}

Options ParseOptions(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    // Options come in pairs, so a last word without a partner ends the campaign here, before its
    // name is even looked at.
    if (i + 1 >= argc) Fail("a value is missing after " + option);
    const std::string value = argv[++i];
    if (option == "--kinds") {
      o.kinds.clear();
      std::istringstream in(value);
      for (std::string kind; std::getline(in, kind, ',');) o.kinds.push_back(kind);
    } else if (option == "--random") {
      o.random = std::stol(value);
    } else if (option == "--every") {
      // A step of 0 or less would keep the loop over the calls from ever reaching its end.
      o.every = std::max(1L, std::stol(value));
    } else if (option == "--jobs") {
      o.jobs = static_cast<unsigned>(std::stoul(value));
    } else if (option == "--scenario") {
      o.scenario = value;
    } else if (option == "--seed") {
      o.seed = static_cast<unsigned>(std::stoul(value));
    } else if (option == "--keep") {
      o.keep = value;
    } else if (option == "--examples") {
      o.examples = std::stoi(value);
    } else {
      Fail("unknown option " + option);
    }
  }
  return o;
}

std::string Beside(const char* name) {
  char self[PATH_MAX] = {};
  // readlink adds no terminator, hence the length. From /opt/t/campaign the part /opt/t/ is kept
  // and name joined to it; without a slash rfind gives npos, npos + 1 wraps to 0 and name stands
  // alone.
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  std::string path = length > 0 ? std::string(self, static_cast<std::size_t>(length)) : "";
  return path.substr(0, path.rfind('/') + 1) + name;
}

std::set<std::string> UserFilesOf(const DirectoryState& prepared) {
  std::set<std::string> names(UserFileNames().begin(), UserFileNames().end());
  // Only a scenario with a picture plants this file, so it is expected only where the prepared
  // directory holds it.
  if (prepared.files.count("target.bmp")) names.insert("target.bmp");
  return names;
}

// Runs the scenario unstruck on a copy of its template, restarts it, and takes the expectation,
// trace and length from that. The template is not run in once prepare has filled it, so the cases
// all start from the same files.
Prepared Prepare(const CampaignTools& tools, const Scenario& scenario, const std::string& base,
                 std::size_t index) {
  Prepared p;
  p.scenario = scenario;
  p.templateDir = MakeDirectory(base, "template-" + std::to_string(index));
  scenario.prepare(tools, p.templateDir);
  const DirectoryState prepared = Inspect(p.templateDir);
  const std::string dir = MakeDirectory(base, "reference-" + std::to_string(index));
  RemoveTree(dir);
  CopyDirectory(p.templateDir, dir);
  const RunOutcome run = RunInDirectory(tools, dir, scenario.script, Strike{}, true);
  // A run that ends otherwise than declared gives no usable expectation, so the whole campaign
  // stops.
  if (run.exitCode != scenario.exitCode)
    Fail("the scenario " + scenario.name + " ends with " + std::to_string(run.exitCode) +
         " without a fault, not " + std::to_string(scenario.exitCode) + ": " + run.errors);
  // Taken before the restart changes the directory; Check needs the state on both sides of it.
  const DirectoryState before = Inspect(dir);
  const RunOutcome restart = RunInDirectory(tools, dir, RestartScript(true), Strike{});
  const DirectoryState after = Inspect(dir);
  p.expected = Expect(prepared, after, scenario.exitCode, UserFilesOf(prepared));
  p.trace = run.trace;
  p.seconds = run.seconds;
  // What the scenario shows without a fault shows under every fault too.
  p.own = Check(p.expected, run, false, "", "", before, restart, after);
  RemoveTree(dir);
  return p;
}

Result RunCase(const CampaignTools& tools, const Prepared& p, const Case& c, const std::string& dir,
               const std::string& keep) {
  RemoveTree(dir);
  CopyDirectory(p.templateDir, dir);
  const RunOutcome run = RunInDirectory(tools, dir, p.scenario.script, c.strike);
  // True only when a SIGKILL really ended the run. A random kill that comes too late leaves the
  // run's own exit code, and the label then says so.
  const bool killed = run.signal == SIGKILL;
  // Calls count from 1 and the trace from 0, so call 3 is trace[2]. A random kill has call 0 and
  // gets the empty string that Check expects for it.
  const std::string call = c.strike.call > 0 && c.strike.call <= static_cast<long>(p.trace.size())
                               ? p.trace[static_cast<std::size_t>(c.strike.call - 1)]
                               : "";
  const DirectoryState before = Inspect(dir);
  // A strike may leave no calibration behind. The script must then answer those questions first,
  // or its keys would go to the wrong prompts.
  const RunOutcome restart =
      RunInDirectory(tools, dir, RestartScript(Exists(dir + "/grupmark.msr")), Strike{});
  const DirectoryState after = Inspect(dir);
  Result r;
  r.findings = Check(p.expected, run, killed, call, c.strike.kind, before, restart, after);
  std::string where = call;
  for (char& ch : where)
    if (ch == '\t') ch = ' ';
  r.label = p.scenario.name + ": " +
            (c.strike.call > 0
                 ? c.strike.kind + " at call " + where
                 : "killed after " + std::to_string(c.strike.killAfterMicroseconds) + " us") +
            " (ended " +
            (killed       ? std::string("by the kill")
             : run.signal ? "by signal " + std::to_string(run.signal)
                          : "with " + std::to_string(run.exitCode)) +
            ")";
  if (!r.findings.empty() && !keep.empty()) {
    // Shared by all workers; the atomic gives each kept case its own number. The copy is made
    // after the restart, so it shows the directory as Check last saw it.
    static std::atomic<int> kept{0};
    CopyDirectory(dir, keep + "/case-" + std::to_string(++kept));
  }
  RemoveTree(dir);
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = ParseOptions(argc, argv);
  const CampaignTools tools{Beside("grupmark_headless"), Beside("grupmark-faults.so")};
  if (access(tools.program.c_str(), X_OK) != 0 || access(tools.library.c_str(), R_OK) != 0)
    Fail("grupmark_headless and grupmark-faults.so belong beside the campaign");
  const char* tmp = std::getenv("TMPDIR");
  std::string base = std::string(tmp != nullptr && *tmp ? tmp : "/tmp") + "/grupmark-faults.XXXXXX";
  // mkdtemp writes the final name over the X characters in place, so from here on base is the
  // directory made.
  if (mkdtemp(base.data()) == nullptr) Fail("no scratch directory");

  std::vector<Prepared> prepared;
  for (const Scenario& s : CampaignScenarios())
    if (options.scenario.empty() || options.scenario == s.name)
      prepared.push_back(Prepare(tools, s, base, prepared.size()));
  if (prepared.empty()) Fail("no scenario " + options.scenario);

  std::vector<Case> cases;
  // With 10 calls, --every 3 and the four default kinds, calls 1, 4, 7 and 10 are struck, which
  // makes 16 cases.
  for (std::size_t s = 0; s < prepared.size(); ++s)
    for (long n = 1; n <= static_cast<long>(prepared[s].trace.size()); n += options.every)
      for (const std::string& kind : options.kinds) cases.push_back({s, Strike{n, kind, 0}});
  // Drawn in this one thread before the workers start, so the number of jobs does not change the
  // sequence of a seed; the moments still scale with the measured lengths.
  std::mt19937 random(options.seed);
  for (long i = 0; i < options.random; ++i) {
    // Scenarios take turns: ten random runs over four scenarios fall as 3, 3, 2 and 2.
    const std::size_t s = static_cast<std::size_t>(i) % prepared.size();
    // Starts at 1 because 0 would mean no kill. A run of 0.05 s gives 1 to 50000 us, and the floor
    // of 2 keeps the range valid for a length near zero.
    std::uniform_int_distribution<long> moment(
        1, std::max(2L, static_cast<long>(prepared[s].seconds * 1e6)));
    cases.push_back({s, Strike{0, "", moment(random)}});
  }

  // Half the hardware threads, at most 8: 6 threads give 3 jobs, 32 give 8. hardware_concurrency
  // may return 0 when it cannot tell, and the outer max then gives 1.
  const unsigned jobs = options.jobs > 0
                            ? options.jobs
                            : std::max(1u, std::min(8u, std::thread::hardware_concurrency() / 2));
  // Sized before the threads start and not resized after, so workers can write their own slots
  // without a lock.
  std::vector<Result> results(cases.size());
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> workers;
  for (unsigned w = 0; w < jobs; ++w) {
    workers.emplace_back([&, w] {
      // A directory of its own keeps a worker's files and side files apart from the others'.
      // next++ hands out each index once, so a worker that finishes early takes the next case.
      const std::string dir = base + "/run-" + std::to_string(w);
      for (std::size_t i = next++; i < cases.size(); i = next++)
        results[i] = RunCase(tools, prepared[cases[i].scenario], cases[i], dir, options.keep);
    });
  }
  // Results may be read, and base removed, only after the last worker has ended.
  for (std::thread& t : workers) t.join();
  RemoveTree(base);

  // What was struck, and what was found.
  std::printf("%-12s %6s %7s %8s %14s\n", "scenario", "calls", "faults", "random", "with findings");
  std::map<std::string, long> byKind;  // cases with a finding of that kind
  long struck = 0, killedAtRandom = 0, withFindings = 0;
  for (std::size_t s = 0; s < prepared.size(); ++s) {
    long faults = 0, randoms = 0, found = 0;
    for (std::size_t i = 0; i < cases.size(); ++i) {
      if (cases[i].scenario != s) continue;
      (cases[i].strike.call > 0 ? faults : randoms) += 1;
      if (!results[i].findings.empty()) ++found;
    }
    std::printf("%-12s %6zu %7ld %8ld %14ld\n", prepared[s].scenario.name.c_str(),
                prepared[s].trace.size(), faults, randoms, found);
    struck += faults;
    killedAtRandom += randoms;
    withFindings += found;
  }
  // Counts findings, where withFindings counts cases.
  long ownFindings = 0;
  for (const Prepared& p : prepared) {
    for (const Finding& f : p.own)
      std::printf("%s without a fault: %s: %s\n", p.scenario.name.c_str(), f.kind.c_str(),
                  f.detail.c_str());
    ownFindings += static_cast<long>(p.own.size());
  }
  std::map<std::string, std::vector<std::string>> examples;
  for (const Result& r : results) {
    std::set<std::string> kinds;
    for (const Finding& f : r.findings) {
      // A case with three findings of one kind adds 1 to the count but may give three examples, as
      // far as the limit allows.
      if (kinds.insert(f.kind).second) ++byKind[f.kind];
      auto& list = examples[f.kind];
      if (static_cast<int>(list.size()) < options.examples)
        list.push_back(r.label + ": " + f.detail);
    }
  }
  // The journal is wrong where a group is lost, doubled, mislabelled or damaged.
  long journalWrong = 0, journalWrongAtRandom = 0;
  // A case counts once here however many such findings it has; one with findings of other kinds
  // only shows in withFindings alone.
  for (std::size_t i = 0; i < cases.size(); ++i) {
    bool wrong = false;
    for (const Finding& f : results[i].findings)
      wrong = wrong || f.kind == "duplicated" || f.kind == "lost" || f.kind == "mislabelled" ||
              f.kind == "wrong hits" || f.kind == "damaged journal" || f.kind == "numbering" ||
              f.kind == "journal rewritten";
    if (wrong) ++(cases[i].strike.call > 0 ? journalWrong : journalWrongAtRandom);
  }
  std::printf("%ld faults struck, %ld runs killed at random, %ld with findings\n", struck,
              killedAtRandom, withFindings);
  std::printf("the journal wrong after %ld of the %ld faults and %ld of the %ld random kills\n",
              journalWrong, struck, journalWrongAtRandom, killedAtRandom);
  for (const auto& [kind, count] : byKind) {
    std::printf("  %-18s %ld\n", kind.c_str(), count);
    for (const std::string& example : examples[kind]) std::printf("      %s\n", example.c_str());
  }
  // Findings without a fault fail the campaign too, even when no struck case has any.
  return withFindings + ownFindings > 0 ? 1 : 0;
}
