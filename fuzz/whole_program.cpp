// The whole program on the headless device, again and again in this process: each input is a
// directory to start in (a calibration file, an earlier session, journal and recovery file), an
// injected failure (heap, file size, driver, adapter, mouse) and a script of keys, answers,
// mouse moves and presses, ended by Ctrl-Break. After each run: an exit code the program can
// end with, a canonical or untouched grupmark.msr, session.inf of whole reports, the earlier
// session kept, a journal of whole rows that holds every reported group, and no temporary file.
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/calibration.h"
#include "common/journal_columns.h"
#include "fuzz/fuzz_support.h"
#include "journal/journal_rows.h"
#include "journal/unfinished_group.h"
#include "platform/host/headless/headless.h"
#include "platform/machine/runtime.h"
#include "platform/machine/text_file.h"
#include "shell/shell.h"

namespace {

struct ProgramEnded {
  int code;
};

// The input, read a byte at a time; zeros once it runs out.
struct Input {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at = 0;
  std::uint8_t Next() { return at < size ? data[at++] : 0; }
  bool Empty() const { return at >= size; }
  std::string Bytes(std::size_t n) {
    std::string bytes;
    while (n-- > 0 && !Empty()) bytes.push_back(static_cast<char>(Next()));
    return bytes;
  }
};

// What the run starts with and what it is given.
struct Setup {
  int calibration = 0;  // 0 none, 1 canonical, 2 the input's bytes, 3 hand-written
  std::string calibrationBytes;
  bool earlierSession = false;
  bool earlierJournal = false;
  std::string journalBytes;
  int recoveredHits = 0;  // a recovery file of an earlier run with this many hits
  long heapLimit = -1;
  long fileSizeLimit = -1;
  HeadlessOptions options;
};

const char kEarlierSession[] = "\r\nan earlier run\r\n";

std::string Quoted(const std::string& bytes) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string text = "\"";
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    text += "\\x";
    text += kHex[b >> 4];
    text += kHex[b & 15];
  }
  return text + "\"";
}

std::string Script(Input& in) {
  static const char kCommandKeys[] = "edxsrcaftzmvnEDXSRCAFTZMVN0123456789q ";
  static const int kScanCodes[] = {71, 72, 73, 75, 77, 79, 80, 81, 82, 83, 59};
  std::string script;
  int actions = 0;
  while (!in.Empty() && actions++ < 400) {
    const std::uint8_t op = in.Next();
    switch (op % 16) {
      case 0:
      case 1:
        script += "key " + std::to_string(kCommandKeys[in.Next() % (sizeof kCommandKeys - 1)]);
        break;
      case 2: {
        // An answer: a number, a word or nothing.
        const std::uint8_t n = in.Next();
        const std::string answer = n < 200 ? std::to_string(static_cast<int>(n) - 20)
                                           : (n < 240 ? in.Bytes(n % 6) : std::string());
        script += "type " + Quoted(answer) + " enter";
        break;
      }
      case 3:
        script += "enter";
        break;
      case 4:
        script += "esc";
        break;
      case 5:
        script += "ext " + std::to_string(kScanCodes[in.Next() % 11]);
        break;
      case 6: {
        const int x = in.Next() * 3, y = in.Next() * 2;
        script += "move " + std::to_string(x) + " " + std::to_string(y);
        break;
      }
      case 7:
        script += "press " + std::to_string(1 + in.Next() % 4);
        break;
      case 8:
        script += "release 7";
        break;
      case 9:
        script += "key " + std::to_string(in.Next());
        break;
      case 10:
        script += "idle " + std::to_string(in.Next() % 8);
        break;
      case 11:
        script += "type " + Quoted(in.Bytes(1 + in.Next() % 8));
        break;
      case 12:
      case 13:
        script += "key 109";  // a mark
        break;
      case 14:
        script += "key 32";
        break;
      case 15:
        script += in.Next() < 16 ? "break" : "key 110";
        break;
    }
    script += ' ';
  }
  // Every run ends: Ctrl-Break is noticed at the next look for input.
  return script + "break";
}

Setup ReadSetup(Input& in) {
  Setup setup;
  const std::uint8_t flags = in.Next();
  const std::uint8_t machine = in.Next();
  setup.calibration = flags & 3;
  setup.earlierSession = (flags & 4) != 0;
  setup.earlierJournal = (flags & 8) != 0;
  if ((flags & 16) != 0) setup.recoveredHits = in.Next() % 5;
  const std::uint8_t limit = in.Next();
  if ((flags & 32) != 0) setup.heapLimit = limit * 64L;
  if ((flags & 64) != 0) setup.fileSizeLimit = limit * 16L;
  if (setup.calibration == 2) setup.calibrationBytes = in.Bytes(in.Next() % 64);
  if (setup.earlierJournal) setup.journalBytes = in.Bytes(in.Next());
  static const Adapter kAdapters[] = {Adapter::Vga, Adapter::Ega,    Adapter::Cga,  Adapter::Herc,
                                      Adapter::Att, Adapter::Pc3270, Adapter::None, Adapter::Vga};
  setup.options.adapter = kAdapters[machine & 7];
  static const MouseVector kMice[] = {MouseVector::Driver, MouseVector::Driver, MouseVector::Null,
                                      MouseVector::Iret};
  setup.options.mouse = kMice[(machine >> 3) & 3];
  setup.options.resetAnswer = (machine & 32) != 0 ? 0 : 0xFFFF;
  setup.options.failingDriver = (flags & 128) != 0 ? machine % 5 : -1;
  setup.options.script = Script(in);
  return setup;
}

std::string Read(const std::string& name) {
  std::ifstream file(name, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

bool Exists(const char* name) {
  return access(name, F_OK) == 0;
}

void Prepare(const Setup& setup) {
  if (setup.calibration == 1)
    std::ofstream("grupmark.msr", std::ios::binary) << CalibrationFileText(0, 160, 120);
  if (setup.calibration == 2)
    std::ofstream("grupmark.msr", std::ios::binary) << setup.calibrationBytes;
  if (setup.calibration == 3) std::ofstream("grupmark.msr", std::ios::binary) << "1\n120\n90\n";
  if (setup.earlierSession) std::ofstream("session.inf", std::ios::binary) << kEarlierSession;
  if (setup.earlierJournal) std::ofstream("grupmark.tsv", std::ios::binary) << setup.journalBytes;
  if (setup.recoveredHits > 0) {
    JournalGroupRecord group;
    group.session = "2026-12-22T18:30:05";
    group.distance = 100;
    group.comments = "earlier";
    group.centerX = 320;
    group.centerY = 240;
    group.aimX = 320;
    group.aimY = 240;
    group.scaleX = group.scaleY = 0.5;
    group.scaleSource = "ruler";
    for (int i = 0; i < setup.recoveredHits; ++i)
      group.hits.push_back({static_cast<std::int16_t>(300 + i), 200});
    std::ofstream(kUnfinishedGroupName, std::ios::binary) << UnfinishedGroupText(group);
  }
}

int Run(const Setup& setup) {
  ResetProgram();
  SetHeapLimit(setup.heapLimit);
  SelectHeadlessDevice(setup.options);
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  if (setup.fileSizeLimit >= 0) {
    rlimit limited = saved;
    limited.rlim_cur = static_cast<rlim_t>(setup.fileSizeLimit);
    setrlimit(RLIMIT_FSIZE, &limited);
  }
  int code = -1;
  try {
    RunProgram();
  } catch (const ProgramEnded& ended) {
    code = ended.code;
  }
  setrlimit(RLIMIT_FSIZE, &saved);
  return code;
}

std::vector<std::string> Lines(const std::string& text, const std::string& end) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t next = text.find(end, at);
    if (next == std::string::npos) {
      lines.push_back(text.substr(at));
      break;
    }
    lines.push_back(text.substr(at, next - at));
    at = next + end.size();
  }
  return lines;
}

// The hit counts of the reports in session.inf, every report checked whole.
std::vector<int> ReportedCounts(const std::string& reports) {
  FuzzCheck(reports.empty() || reports.compare(reports.size() - 2, 2, "\r\n") == 0,
            "session.inf ends with a line end");
  const std::vector<std::string> lines = Lines(reports, "\r\n");
  FuzzCheck(lines.size() % 16 == 0, "session.inf holds whole reports", reports);
  std::vector<int> counts;
  for (std::size_t i = 0; i < lines.size(); i += 16) {
    FuzzCheck(lines[i].empty() && lines[i + 4].empty(), "a report's empty lines", reports);
    FuzzCheck(lines[i + 15].rfind("Total String Length:  ", 0) == 0 && lines[i + 15].size() >= 7 &&
                  lines[i + 15].compare(lines[i + 15].size() - 7, 7, ";   N/A") == 0,
              "a report's last line", reports);
    counts.push_back(std::atoi(lines[i + 3].c_str()));
  }
  return counts;
}

struct JournalGroup {
  long number;
  std::string status;
  int hits;
};

// The groups of the rows that follow what the journal held before, every row checked whole.
std::vector<JournalGroup> JournalGroups(const std::string& journal, const Setup& setup) {
  std::string added = journal;
  if (setup.earlierJournal && !setup.journalBytes.empty()) {
    FuzzCheck(journal.compare(0, setup.journalBytes.size(), setup.journalBytes) == 0,
              "the journal keeps what it held");
    added = journal.substr(setup.journalBytes.size());
    if (!added.empty() && setup.journalBytes.back() != '\n') {
      FuzzCheck(added[0] == '\n', "a cut row is ended before new rows");
      added.erase(0, 1);
    }
  } else if (!journal.empty()) {
    FuzzCheck(journal.rfind(JournalHeader(), 0) == 0, "a new journal starts with its header");
    added = journal.substr(JournalHeader().size());
  }
  FuzzCheck(added.empty() || added.back() == '\n', "the journal ends with a whole row");
  // Rows are as long as the header: an earlier version's is shorter.
  std::size_t columns = common::kJournalColumnCount;
  if (setup.earlierJournal && !setup.journalBytes.empty()) {
    const std::size_t end = setup.journalBytes.find('\n');
    if (end != std::string::npos)
      columns = static_cast<std::size_t>(
          common::JournalColumnsOfHeader(std::string_view(setup.journalBytes).substr(0, end + 1)));
  }
  std::vector<JournalGroup> groups;
  for (const std::string& row : Lines(added, "\n")) {
    const std::vector<std::string> fields = Lines(row + "\t", "\t");
    FuzzCheck(fields.size() == columns, "a row has as many fields as the header", row);
    FuzzCheck(fields[8] == "\"finished\"" || fields[8] == "\"unfinished\"", "a row's status", row);
    const long number = std::atol(fields[1].c_str());
    const int hit = std::atoi(fields[7].c_str());
    if (groups.empty() || groups.back().number != number) {
      FuzzCheck(hit == 1, "a group's rows start at hit 1", row);
      FuzzCheck(groups.empty() || number == groups.back().number + 1, "groups count on", row);
      groups.push_back({number, fields[8], 0});
    }
    FuzzCheck(hit == ++groups.back().hits, "hits count on", row);
    FuzzCheck(fields[8] == groups.back().status, "one status a group", row);
  }
  return groups;
}

void CheckDirectory(const Setup& setup, int code) {
  static const std::set<int> kCodes = {0, 1, 2, 3, 4, 5, 100, 101, 103, 106, 203, 255};
  FuzzCheck(kCodes.count(code) == 1, "an exit code of the program", std::to_string(code));

  // Nothing but the program's files: no temporary survives a run.
  std::set<std::string> names;
  if (DIR* dir = opendir(".")) {
    while (const dirent* entry = readdir(dir)) names.insert(entry->d_name);
    closedir(dir);
  }
  for (const std::string& name : names) {
    FuzzCheck(name == "." || name == ".." || name == "grupmark.msr" || name == "session.inf" ||
                  name == "session-0001.inf" || name == "grupmark.tsv" ||
                  name == kUnfinishedGroupName,
              "only the program's files", name);
  }
  const bool limited = setup.fileSizeLimit >= 0;

  // The calibration is untouched or canonical.
  const std::string before = setup.calibration == 1   ? CalibrationFileText(0, 160, 120)
                             : setup.calibration == 2 ? setup.calibrationBytes
                             : setup.calibration == 3 ? "1\n120\n90\n"
                                                      : "";
  if (Exists("grupmark.msr")) {
    const std::string after = Read("grupmark.msr");
    if (after != before) {
      Calibration = CalibrationRecord{};
      ReadCalibrationFile("grupmark.msr");
      FuzzCheck(IOResult() == 0, "a rewritten calibration reads back", after);
      FuzzCheck(after == CalibrationFileText(Calibration.system, Calibration.boxWidth,
                                             Calibration.boxHeight),
                "a rewritten calibration is canonical", after);
    }
  } else {
    FuzzCheck(setup.calibration == 0, "a calibration file stays");
  }

  // The earlier session is kept, under its own name until session.inf is created anew.
  if (setup.earlierSession) {
    const bool aside = Exists("session-0001.inf");
    FuzzCheck(Read(aside ? "session-0001.inf" : "session.inf") == kEarlierSession,
              "the earlier session is kept");
  } else {
    FuzzCheck(!Exists("session-0001.inf"), "nothing set aside");
  }

  std::vector<int> reported;
  if (Exists("session.inf") && !(setup.earlierSession && !Exists("session-0001.inf")))
    reported = ReportedCounts(Read("session.inf"));
  const std::vector<JournalGroup> groups = Exists("grupmark.tsv")
                                               ? JournalGroups(Read("grupmark.tsv"), setup)
                                               : std::vector<JournalGroup>{};
  if (limited) return;  // a full disk may refuse the journal or a report at any point

  // Every group reported is in the journal, in the same order, as finished; a recovered one
  // comes first. A group is finished from its N or Escape on, so the last one may have no
  // report, when the run ended before it was written.
  std::vector<int> finished;
  for (std::size_t i = 0; i < groups.size(); ++i) {
    if (i == 0 && setup.recoveredHits > 0) {
      FuzzCheck(groups[0].status == "\"unfinished\"" && groups[0].hits == setup.recoveredHits,
                "the recovered group comes first");
      continue;
    }
    if (groups[i].status == "\"finished\"" && groups[i].hits > 1)
      finished.push_back(groups[i].hits);
  }
  const bool lastUnreported =
      !finished.empty() && std::vector<int>(finished.begin(), finished.end() - 1) == reported;
  FuzzCheck(finished == reported || lastUnreported, "the journal holds every reported group");
  if (setup.recoveredHits > 0) FuzzCheck(!groups.empty(), "the recovered group is journaled");
  FuzzCheck(!Exists(kUnfinishedGroupName), "no recovery file after the exit handler");
}

int RemoveEntry(const char* path, const struct stat*, int, FTW*) {
  return remove(path);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The headless device echoes console text to standard output.
  const int null = open("/dev/null", O_WRONLY);
  if (null >= 0) dup2(null, 1);
  ProcessEndHook = [](int code) { throw ProgramEnded{code}; };
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in{data, size};
  const Setup setup = ReadSetup(in);
  char pattern[] = "/tmp/grupmark-fuzz-XXXXXX";
  if (mkdtemp(pattern) == nullptr) FuzzFailure("mkdtemp");
  char previous[4096];
  if (getcwd(previous, sizeof previous) == nullptr || chdir(pattern) != 0) FuzzFailure("chdir");
  Prepare(setup);
  const int code = Run(setup);
  CheckDirectory(setup, code);
  if (chdir(previous) != 0) FuzzFailure("chdir back");
  nftw(pattern, RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
  return 0;
}
