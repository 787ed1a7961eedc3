/*
 * Judges what a struck run and the restart after it left in a directory. Inspect reads a directory
 * into a DirectoryState, parsing the journal, the recovery file and the session files. Expect
 * derives from the states before and after a run which groups, statuses and reports the scenario
 * yields. Check holds a struck run, the state before the restart and the state after it against
 * that, and returns its findings, an empty list when no rule is broken. Groups are matched between
 * states by their comments text, so a scenario must give its groups distinct comments.
 */
#include "tests/faults/campaign_checks.h"

#include <sys/stat.h>

#include <algorithm>
#include <regex>

namespace {

// Keeps empty pieces, so n separators give n + 1 parts: "a\nb\n" gives "a", "b" and "". The
// readers below use that last piece to tell an ended last line from a cut one. The separator must
// not be empty, or the loop would never move on.
std::vector<std::string> Split(const std::string& text, const std::string& separator) {
  std::vector<std::string> parts;
  std::size_t from = 0;
  for (;;) {
    const std::size_t at = text.find(separator, from);
    if (at == std::string::npos) {
      parts.push_back(text.substr(from));
      return parts;
    }
    parts.push_back(text.substr(from, at - from));
    from = at + separator.size();
  }
}

// A field as R's read.delim takes it: double quotes around it, "" for a quote inside.
std::string Unquote(const std::string& field) {
  // A field without both quotes is taken as it stands. The size test keeps a lone quote from
  // counting as the opening and the closing one at once.
  if (field.size() < 2 || field.front() != '"' || field.back() != '"') return field;
  std::string text;
  // The bounds leave out the outer quotes. In "a""b" the quote at index 2 is kept and the one at
  // index 3 skipped, which gives a"b.
  for (std::size_t i = 1; i + 1 < field.size(); ++i) {
    text += field[i];
    if (field[i] == '"' && field[i + 1] == '"') ++i;
  }
  return text;
}

// The whole name must fit the form: session.inf and session-0002.inf do, session-12.inf does not.
bool IsSessionFile(const std::string& name) {
  static const std::regex form("session(-[0-9]{4,})?\\.inf");
  return std::regex_match(name, form);
}

bool IsScreenshot(const std::string& name) {
  static const std::regex form("grupmark-[0-9]{4,}\\.png");
  return std::regex_match(name, form);
}

// Damaged rows are recorded and passed over, so the rows after them still count. A header lacking
// a needed column ends the read, as no field could then be placed.
void ReadJournal(DirectoryState& state) {
  const std::vector<std::string> lines = Split(state.journal, "\n");
  if (lines.empty() || state.journal.empty()) return;
  std::vector<std::string> header = Split(lines[0], "\t");
  // Columns are found by name, so their order is free. An absent one gives -1, which makes the
  // minimum below negative.
  auto column = [&](const char* name) {
    const auto it = std::find(header.begin(), header.end(), name);
    return it == header.end() ? -1 : static_cast<int>(it - header.begin());
  };
  const int session = column("Session"), group = column("Group"), x = column("Point.X"),
            y = column("Point.Y"), hit = column("Hit"), status = column("Status"),
            comments = column("Comments");
  if (std::min({session, group, x, y, hit, status, comments}) < 0) {
    state.damagedRows.push_back("header: " + lines[0]);
    return;
  }
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line.empty()) continue;  // read.delim skips blank lines
    const std::vector<std::string> fields = Split(line, "\t");
    long number = 0, hitNumber = 0;
    // Text cut short leaves a last piece that is not empty, at i + 1 == lines.size(), and that row
    // is damaged. Ended text leaves an empty last piece, already skipped as a blank line.
    bool whole = fields.size() == header.size() && line.find('\0') == std::string::npos &&
                 (i + 1 < lines.size());  // the last line ends
    if (whole) {
      try {
        // stol throws when the text does not start with a number or the number does not fit a
        // long; the row then counts as damaged.
        number = std::stol(fields[group]);
        hitNumber = std::stol(fields[hit]);
      } catch (...) {
        whole = false;
      }
    }
    if (!whole) {
      state.damagedRows.push_back(line.substr(0, 80));
      continue;
    }
    const std::string sessionText = Unquote(fields[session]);
    // Only the group just before is compared, so the rows of a group must stand together. A group
    // that comes back after another becomes a second entry, which Check reports as duplicated if
    // it is one of the scenario's.
    if (state.groups.empty() || state.groups.back().session != sessionText ||
        state.groups.back().number != number) {
      JournalGroup g;
      g.session = sessionText;
      g.number = number;
      g.comments = Unquote(fields[comments]);
      state.groups.push_back(g);
    }
    JournalGroup& g = state.groups.back();
    // The coordinates stay text, so later comparisons are exact, with no rounding.
    g.hits.push_back(fields[x] + " " + fields[y]);
    g.statuses.insert(Unquote(fields[status]));
    // Hits are numbered from 1 within their group, so the size after the push is the number this
    // row should carry.
    if (hitNumber != static_cast<long>(g.hits.size())) g.hitsInOrder = false;
  }
}

// The groups the recovery file holds for the journal: whole blocks only, as the program reads
// them.
void ReadRecovery(DirectoryState& state, const std::string& text) {
  std::string comments;
  int hits = 0;
  bool inBlock = false;
  for (const std::string& line : Split(text, "\n")) {
    if (line == "Grupmark unfinished group") {
      inBlock = true;
      comments.clear();
      hits = 0;
    } else if (inBlock && line.rfind("comments\t", 0) == 0) {
      // 9 is the length of "comments" and its tab.
      comments = line.substr(9);
    } else if (inBlock && line.rfind("hit\t", 0) == 0) {
      ++hits;
    } else if (inBlock && line == "end") {
      inBlock = false;
      // Hits count only once the "end" line is read, so a block cut short adds nothing, and a new
      // heading drops a block still open. Blocks with the same comments add up.
      if (hits > 0) state.recoveryHits[comments] += hits;
    }
  }
}

// Counts reports by their second line, which Check matches with a group's comments. A report is 16
// lines ended by CR LF: two of them split into 33 pieces, count is 32, and i goes 0, 16, 32.
void ReadReports(DirectoryState& state, const std::string& name, const std::string& text) {
  if (text.empty()) return;
  const std::vector<std::string> lines = Split(text, "\r\n");
  // The text ends with a line end, so the last piece is empty.
  const std::size_t count = lines.size() - 1;
  std::size_t i = 0;
  while (i < count) {
    // The test against count comes first, so that lines[i + 15] exists when it is read.
    const bool whole = i + 16 <= count && lines[i].empty() &&
                       lines[i + 3].find(" impacts measured in this group") != std::string::npos &&
                       lines[i + 15].rfind("Total String Length:", 0) == 0;
    if (!whole) {
      // After a broken block the start of the next is unknown, so the rest of the file is not
      // counted.
      state.damagedReports.push_back(name + " at line " + std::to_string(i + 1));
      return;
    }
    ++state.reports[lines[i + 1]];
    i += 16;
  }
  if (!lines.back().empty()) state.damagedReports.push_back(name + ": its last line is cut");
}

// Compares only the two ends: the 8 signature bytes and the last 8 bytes, which are the type and
// checksum of the closing IEND chunk. A picture cut while being written lacks that ending.
bool IsPng(const std::string& bytes) {
  static const std::string signature = "\x89PNG\r\n\x1a\n";
  static const std::string end = std::string("IEND\xae\x42\x60\x82", 8);
  return bytes.size() > signature.size() + end.size() && bytes.rfind(signature, 0) == 0 &&
         bytes.compare(bytes.size() - end.size(), end.size(), end) == 0;
}

// Six pieces mean five ended lines, the sixth being the empty text after the last newline. The
// first test rules out empty text, so back() has a character to read.
bool IsWholeSidecar(const std::string& text) {
  return text.rfind("grupmark picture scale\n", 0) == 0 && Split(text, "\n").size() == 6 &&
         text.back() == '\n';
}

// The size test must come first, since std::equal reads as many elements of whole as part has.
bool IsPrefix(const std::vector<std::string>& part, const std::vector<std::string>& whole) {
  return part.size() <= whole.size() && std::equal(part.begin(), part.end(), whole.begin());
}

struct Findings {
  std::vector<Finding> list;
  void Add(const std::string& kind, const std::string& detail) { list.push_back({kind, detail}); }
};

}  // namespace

DirectoryState Inspect(const std::string& dir) {
  DirectoryState state;
  state.names = ListDirectory(dir);
  for (const std::string& name : state.names) {
    struct stat st;
    const std::string path = dir + "/" + name;
    // lstat does not follow links, so a link or a directory appears in names but has no text in
    // files. Check relies on this to report such entries.
    if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
      state.files[name] = ReadFileText(path);
  }
  if (state.files.count("grupmark.tsv")) state.journal = state.files["grupmark.tsv"];
  ReadJournal(state);
  if (state.files.count("grupmark.unfinished"))
    ReadRecovery(state, state.files["grupmark.unfinished"]);
  for (const auto& [name, text] : state.files)
    if (IsSessionFile(name)) ReadReports(state, name, text);
  return state;
}

// Makes the state a run left the measure for later ones. Groups whose comments were not in
// prepared are the scenario's own, kept in journal order, because Check asks that a run cut short
// leave the first of them.
Expectation Expect(const DirectoryState& prepared, const DirectoryState& after, int exitCode,
                   const std::set<std::string>& userFiles) {
  Expectation e;
  e.prepared = prepared;
  e.exitCode = exitCode;
  e.userFiles = userFiles;
  if (after.files.count("grupmark.msr")) e.calibration = after.files.at("grupmark.msr");
  std::set<std::string> earlier;
  for (const JournalGroup& g : prepared.groups) earlier.insert(g.comments);
  for (const JournalGroup& g : after.groups) {
    if (earlier.count(g.comments)) continue;
    ExpectedGroup x;
    x.comments = g.comments;
    x.hits = g.hits;
    x.status = g.statuses.empty() ? "" : *g.statuses.begin();
    x.reported = after.reports.count(g.comments) > 0;
    e.groups.push_back(x);
  }
  return e;
}

// A broken rule adds a finding and the checks go on, so one run can yield several. beforeRestart
// is what run left on the disk, and after is what stands once restart has ended.
std::vector<Finding> Check(const Expectation& expected, const RunOutcome& run, bool killed,
                           const std::string& faultedCall, const std::string& kind,
                           const DirectoryState& beforeRestart, const RunOutcome& restart,
                           const DirectoryState& after) {
  Findings f;
  // The processes.
  if (run.hung) f.Add("hang", "the struck run was still going after its time");
  // A hung run is already reported above and a killed one was meant to end by a signal, so neither
  // counts as a crash.
  if (run.signal != 0 && !run.hung && !killed)
    f.Add("crash", "the struck run ended by signal " + std::to_string(run.signal));
  for (const RunOutcome* r : {&run, &restart})
    if (r->errors.find("Sanitizer") != std::string::npos ||
        r->errors.find("runtime error:") != std::string::npos)
      f.Add("sanitizer", r->errors.substr(0, 300));
  if (restart.hung || restart.exitCode != 0)
    f.Add("restart failed", "exit " + std::to_string(restart.exitCode) + " signal " +
                                std::to_string(restart.signal) + ": " + restart.errors);
  // Chooses how strict the checks are. When false, the scenario may stop early and only the order
  // and consistency of what is there are judged; when true, it must be there in full.
  const bool normalEnd = !killed && run.exitCode == expected.exitCode && kind != "full";

  // The journal: an earlier one kept as it was, every row whole, numbers going up.
  if (after.journal.compare(0, expected.prepared.journal.size(), expected.prepared.journal) != 0)
    f.Add("journal rewritten", "the earlier rows are not the start of the journal");
  for (const std::string& row : after.damagedRows) f.Add("damaged journal", row);
  for (std::size_t i = 1; i < after.groups.size(); ++i)
    if (after.groups[i].number <= after.groups[i - 1].number)
      f.Add("numbering", "group " + std::to_string(after.groups[i].number) + " after " +
                             std::to_string(after.groups[i - 1].number));

  // Every group of the scenario once, with hits of its own and the status it had.
  std::vector<int> present(expected.groups.size(), 0);
  // Points into after.groups, which does not change during the call. An entry is null exactly
  // while present is 0.
  std::vector<const JournalGroup*> found(expected.groups.size(), nullptr);
  for (std::size_t i = 0; i < expected.groups.size(); ++i) {
    const ExpectedGroup& x = expected.groups[i];
    for (const JournalGroup& g : after.groups) {
      if (g.comments != x.comments) continue;
      ++present[i];
      found[i] = &g;
      // Fewer hits are allowed here, but they must be the first ones: of A, B, C, a group holding
      // A, B passes and one holding A, C does not.
      if (!IsPrefix(g.hits, x.hits) || !g.hitsInOrder)
        f.Add("wrong hits", x.comments + ": hits not those marked");
      if (g.statuses.size() != 1) f.Add("mislabelled", x.comments + ": rows of two statuses");
    }
    if (present[i] > 1)
      f.Add("duplicated", x.comments + " " + std::to_string(present[i]) + " times");
  }
  // What was on the disk for the journal before the restart is in it after.
  for (const JournalGroup& g : beforeRestart.groups) {
    const auto it = std::find_if(after.groups.begin(), after.groups.end(),
                                 [&](const JournalGroup& a) { return a.comments == g.comments; });
    // The restart may add hits to a group but not take any away.
    if (it == after.groups.end() || it->hits.size() < g.hits.size())
      f.Add("lost", g.comments + ": in the journal before the restart, not after");
  }
  for (const auto& [comments, hits] : beforeRestart.recoveryHits) {
    const auto it = std::find_if(after.groups.begin(), after.groups.end(),
                                 [&](const JournalGroup& a) { return a.comments == comments; });
    if (it == after.groups.end() || static_cast<int>(it->hits.size()) < hits)
      f.Add("lost", comments + ": " + std::to_string(hits) +
                        " hits held for the journal before the restart, fewer after");
  }
  // The groups there are the first ones of the scenario, all whole but the last.
  std::size_t last = 0;
  // last is one past the highest group present. With present 1, 1, 0, 1 it is 4: the third group
  // is reported as lost, and the fourth may lack hits. With none present it is 0 and the next loop
  // does nothing.
  for (std::size_t i = 0; i < expected.groups.size(); ++i)
    if (present[i] > 0) last = i + 1;
  for (std::size_t i = 0; i < last; ++i) {
    const ExpectedGroup& x = expected.groups[i];
    if (present[i] == 0) {
      f.Add("lost", x.comments + " is missing, a later group is there");
      continue;
    }
    const bool whole = found[i]->hits.size() == x.hits.size();
    // ReadJournal adds a status with the row that opens a group, so the set has a first element.
    const std::string status = *found[i]->statuses.begin();
    if (i + 1 < last && !whole)
      f.Add("lost", x.comments + ": hits missing, a later group is there");
    // A group the run went past has the status it had; one an earlier run left stays
    // unfinished.
    if (i + 1 < last && status != x.status)
      f.Add("mislabelled", x.comments + " is " + status + ", a later group is there");
    if (!whole && status == "finished")
      f.Add("mislabelled", x.comments + ": finished with hits missing");
    // A report belongs to a finished group only, so one for a group of another status is a
    // contradiction.
    if (after.reports.count(x.comments) && status != "finished")
      f.Add("mislabelled", x.comments + " is reported, and " + status);
  }
  if (normalEnd) {
    for (std::size_t i = 0; i < expected.groups.size(); ++i) {
      const ExpectedGroup& x = expected.groups[i];
      if (present[i] == 0) {
        f.Add("lost", x.comments + " is missing after a run that ended as it should");
      } else if (found[i]->hits.size() != x.hits.size()) {
        f.Add("lost", x.comments + ": hits missing after a run that ended as it should");
      } else if (*found[i]->statuses.begin() != x.status) {
        f.Add("mislabelled",
              x.comments + " is " + *found[i]->statuses.begin() + ", not " + x.status);
      }
      if (x.reported && after.reports.count(x.comments) == 0)
        f.Add("report lost", x.comments + " after a run that ended as it should");
    }
  }

  // Reports: none lost, none twice, every session file whole.
  for (const auto& [comments, count] : beforeRestart.reports)
    if (after.reports.count(comments) == 0 || after.reports.at(comments) < count)
      f.Add("report lost", comments + ": in a session file before the restart, not after");
  for (const auto& [comments, count] : expected.prepared.reports)
    if (after.reports.count(comments) == 0 || after.reports.at(comments) < count)
      f.Add("report lost", comments + ": an earlier run's report");
  // The counts cover all session files together, so the same report in two files is found too.
  for (const auto& [comments, count] : after.reports)
    if (count > 1) f.Add("report duplicated", comments + " " + std::to_string(count) + " times");
  for (const std::string& damage : after.damagedReports) f.Add("damaged report", damage);

  // The user's files and the calibration, byte for byte.
  for (const std::string& name : expected.userFiles) {
    // A user file that was not in the prepared state has nothing to be compared with and need only
    // exist as a regular file.
    const auto was = expected.prepared.files.find(name);
    const auto is = after.files.find(name);
    if (is == after.files.end())
      f.Add("user file lost", name);
    else if (was != expected.prepared.files.end() && is->second != was->second)
      f.Add("user file changed", name);
  }
  // A file that is there must hold exactly the expected text. One that is absent matters only if
  // it was there beforehand, since a run may be struck before it writes any.
  if (after.files.count("grupmark.msr")) {
    if (after.files.at("grupmark.msr") != expected.calibration)
      f.Add("calibration lost", "grupmark.msr holds something else");
  } else if (expected.prepared.files.count("grupmark.msr")) {
    f.Add("calibration lost", "grupmark.msr is gone");
  }

  // Nothing left behind but the program's files, each whole.
  for (const std::string& name : after.names) {
    // These names have been checked above. The recovery file is not among them, so one still there
    // after the restart is debris unless it is listed as a user file.
    if (expected.userFiles.count(name) || name == "grupmark.msr" || name == "grupmark.tsv" ||
        IsSessionFile(name))
      continue;
    const auto file = after.files.find(name);
    // An entry that is no regular file gets empty text, which fails both wholeness tests below.
    const std::string text = file == after.files.end() ? std::string() : file->second;
    if (IsScreenshot(name)) {
      if (!IsPng(text)) f.Add("damaged file", name + " is no whole PNG");
    } else if (name.size() > 9 && name.compare(name.size() - 9, 9, ".grupmark") == 0) {
      if (!IsWholeSidecar(text)) f.Add("damaged file", name + " is no whole scale file");
    } else {
      f.Add("debris", name);
    }
  }

  // A failure the program lives through is said, not passed over.
  if ((kind == "enospc" || kind == "eio") && normalEnd && run.errors.empty()) {
    // A file that could not be removed or given its mode loses nothing.
    // A file that could not be removed or given its mode, one closed when its name was gone
    // already, or a directory not synced after a rename that took place, loses nothing.
    const bool harmless = faultedCall.find("\tunlink\t") != std::string::npos ||
                          faultedCall.find(" (deleted)") != std::string::npos ||
                          faultedCall.find("\tfchmod\t") != std::string::npos ||
                          faultedCall.find("\tfsync\t.") == faultedCall.size() - 8;
    // The 8 in the fsync test is the length of its pattern, so a call text ending in the directory
    // "." is harmless, while one going on to "./name" is not.
    if (!harmless) f.Add("silent failure", "nothing on standard error");
  }
  return f.list;
}
