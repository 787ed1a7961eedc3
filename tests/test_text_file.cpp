/*
 * Drives the Pascal-style text file calls against real files in a scratch directory and compares
 * the values read, the bytes left on disk and the error each step leaves. Errors go through one
 * pending value shared by all files: the first failure is kept, later operations are skipped while
 * it stands, and IOResult returns it and clears it. The tests therefore call IOResult between
 * steps, both to check a result and to let the next step run. Cases that change process-wide
 * limits or end a process do so in a forked child, which reports through its exit status.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/machine/text_file.h"
#include "tests/scratch_directory.h"

namespace {

namespace fs = std::filesystem;

// A fresh directory per test; no error is pending at the start or the end.
class TextFileTest : public ::testing::Test {
 protected:
  // The pending error belongs to the process and not to a file, so one left by an earlier test
  // would make the first operation here do nothing.
  void SetUp() override { IOResult(); }
  void TearDown() override {
    IOResult();
    chmod(dir_.c_str(), 0755);  // a test may take the directory's rights away
  }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  // The temporary stream is closed at the end of its statement, so the bytes are on disk before
  // the path is returned. Binary mode keeps CR, LF and NUL as given.
  std::string Make(const std::string& name, const std::string& bytes) const {
    std::ofstream(Path(name), std::ios::binary) << bytes;
    return Path(name);
  }

  // A file that cannot be opened also gives an empty string, so an empty result alone does not
  // prove that the file exists.
  static std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // Directory order is unspecified, so callers compare names only where one entry is expected and
  // otherwise just the count.
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename());
    return names;
  }

  // A failed ASSERT returns from this helper only; the calling test still goes on. On success no
  // error is pending.
  void Open(TextFile& f, const std::string& name, const std::string& bytes) {
    Assign(f, Make(name, bytes));
    Reset(f);
    ASSERT_EQ(IOResult(), 0);
  }

  // Must stay declared before dir_: members are initialised in declaration order, and dir_ copies
  // its path.
  ScratchDirectory scratch_;
  const std::string dir_ = scratch_.path;
};

TEST_F(TextFileTest, ReadIntegerTokens) {
  struct Case {
    std::string bytes;
    long value;
    int error;
  };
  // Values must fit a signed 32-bit integer, and a token may have at most 255 characters: 254
  // zeros and a 7 read as 7, while one more zero is an error although the value is the same. A NUL
  // or 0x1A straight after the digits does no harm. The "\x01" "5" literal is split because a hex
  // escape would otherwise swallow the 5.
  const std::vector<Case> cases = {
      {"42", 42, 0},
      {"  \t\r\n \n -17 rest", -17, 0},
      {"+8\r\n", 8, 0},
      {"007", 7, 0},
      {"2147483647", 2147483647, 0},
      {"-2147483648", -2147483647L - 1, 0},
      {std::string(254, '0') + "7", 7, 0},
      {std::string("9\0", 2), 9, 0},
      {"5\x1a", 5, 0},
      // End of file is not an error.
      {"", 0, 0},
      {" \r\n\t ", 0, 0},
      // Bad tokens.
      {"2147483648", 0, kInvalidNumericFormat},
      {"-2147483649", 0, kInvalidNumericFormat},
      {"99999999999999999999", 0, kInvalidNumericFormat},
      {std::string(255, '0') + "7", 0, kInvalidNumericFormat},
      {"12abc", 0, kInvalidNumericFormat},
      {"1.5", 0, kInvalidNumericFormat},
      {"1e3", 0, kInvalidNumericFormat},
      {"--1", 0, kInvalidNumericFormat},
      {"+", 0, kInvalidNumericFormat},
      {"0x10", 0, kInvalidNumericFormat},
      {"\x01"
       "5",
       0, kInvalidNumericFormat},
      {"\xff", 0, kInvalidNumericFormat},
  };
  for (const Case& c : cases) {
    // PrintToString escapes control bytes and NUL, which some of these inputs contain.
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    TextFile f;
    Open(f, "in.txt", c.bytes);
    EXPECT_EQ(ReadInteger(f), c.value);
    EXPECT_EQ(IOResult(), c.error);
    Close(f);
  }
}

TEST_F(TextFileTest, ReadRealTokens) {
  struct Case {
    std::string bytes;
    double value;
    int error;
  };
  // A point needs a digit on at least one side, and an exponent needs digits of its own. Too small
  // a number becomes 0 without error, while too large a one is refused. The words inf and nan and
  // hexadecimal, which strtod would accept, are refused too.
  const std::vector<Case> cases = {
      {"5.", 5, 0},
      {".5", 0.5, 0},
      {"5", 5, 0},
      {"\t-1.5e3\r\n", -1500, 0},
      {"+2E-2", 0.02, 0},
      {"1e+2 x", 100, 0},
      {"-0.125", -0.125, 0},
      {"1e-400", 0, 0},
      {"1.7976931348623157e308", 1.7976931348623157e308, 0},
      {"", 0, 0},
      {"1e400", 0, kInvalidNumericFormat},
      {"-1e400", 0, kInvalidNumericFormat},
      {"inf", 0, kInvalidNumericFormat},
      {"nan", 0, kInvalidNumericFormat},
      {"0x10", 0, kInvalidNumericFormat},
      {".", 0, kInvalidNumericFormat},
      {"-.e1", 0, kInvalidNumericFormat},
      {"e5", 0, kInvalidNumericFormat},
      {"1e", 0, kInvalidNumericFormat},
      {"1e+", 0, kInvalidNumericFormat},
      {"1.2.3", 0, kInvalidNumericFormat},
      {"1e5.5", 0, kInvalidNumericFormat},
      {"1,5", 0, kInvalidNumericFormat},
      {"+-1", 0, kInvalidNumericFormat},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    TextFile f;
    Open(f, "in.txt", c.bytes);
    // Compared exactly: "+2E-2" must give the same double as the literal 0.02.
    EXPECT_EQ(ReadReal(f), c.value);
    EXPECT_EQ(IOResult(), c.error);
    Close(f);
  }
}

TEST_F(TextFileTest, ReadsAcrossLines) {
  TextFile f;
  Open(f, "in.txt", "1 2 skipped\r\n3\n\n  4 junk 5\r\r\n6");
  EXPECT_EQ(ReadInteger(f), 1);
  EXPECT_EQ(ReadInteger(f), 2);
  ReadLn(f);
  EXPECT_EQ(ReadInteger(f), 3);
  ReadLn(f);  // the rest of the line after 3
  ReadLn(f);  // the empty line
  EXPECT_EQ(ReadInteger(f), 4);
  EXPECT_EQ(ReadInteger(f), 0);  // "junk"
  EXPECT_EQ(PendingIOError(), kInvalidNumericFormat);
  EXPECT_EQ(ReadInteger(f), 0);  // 5 is not read while the error is pending
  // Skipped as well because the error is still pending; had it run, the 5 would be lost before the
  // read below.
  ReadLn(f);
  EXPECT_EQ(IOResult(), kInvalidNumericFormat);
  EXPECT_EQ(ReadInteger(f), 5);
  ReadLn(f);  // a lone CR before the LF
  EXPECT_DOUBLE_EQ(ReadReal(f), 6);
  // At the end of the file a read gives 0 and ReadLn does nothing, both without an error.
  EXPECT_EQ(ReadInteger(f), 0);
  ReadLn(f);
  EXPECT_EQ(IOResult(), 0);
  Close(f);
  EXPECT_EQ(IOResult(), 0);
}

TEST_F(TextFileTest, LongLinesAndBinaryBytes) {
  std::string garbage;
  for (int i = 0; i < (1 << 20); ++i) {
    // 131 is odd, so any 256 successive values of i give every byte value once. LF is turned into
    // NUL so that the whole block is a single line and one ReadLn passes it.
    char c = static_cast<char>((i * 131 + 7) % 256);
    garbage += c == '\n' ? '\0' : c;
  }
  TextFile f;
  Open(f, "in.txt", garbage + "\n42\n" + std::string(1 << 20, '1') + " 7");
  ReadLn(f);
  EXPECT_EQ(ReadInteger(f), 42);
  EXPECT_EQ(ReadInteger(f), 0);  // a token far longer than any number
  EXPECT_EQ(IOResult(), kInvalidNumericFormat);
  // The oversized token was consumed whole although it was refused, so this read starts at the 7.
  EXPECT_EQ(ReadInteger(f), 7);
  Close(f);

  // Reading numbers until the end always moves on, whatever the bytes.
  Open(f, "bin.txt", garbage);
  std::size_t reads = 0;
  // The end is reached only when the file has no more to give and the buffer holds no unread byte;
  // atEof alone may be set while bytes still wait.
  while (!(f.atEof && f.bufferPos >= f.bufferEnd)) {
    ReadReal(f);
    // Without this the first bad token would stay pending, later reads would consume nothing and
    // the loop would not advance.
    IOResult();
    // Each read has to take at least one byte, so there can be no more reads than bytes; a reader
    // that gets stuck fails here instead of looping forever.
    ASSERT_LE(++reads, garbage.size());
  }
  Close(f);
  EXPECT_EQ(IOResult(), 0);
}

TEST_F(TextFileTest, WritesNumbersAndLineEnds) {
  TextFile f;
  Assign(f, Path("out.txt"));
  Rewrite(f);
  // Width pads on the left: 42 in 5 gives three blanks and the number, and -3.50 in 7 gives two.
  // Without a width no blank is added, as the run of digits below shows.
  WriteInteger(f, 42, 5);
  WriteLn(f);
  Write(f, "x");
  WriteFixed(f, -3.5, 7, 2);
  WriteScientific(f, 150);
  WriteLn(f);
  std::string longText;
  for (int i = 0; i < 1000; ++i) longText += static_cast<char>('a' + i % 26);
  Write(f, longText);
  for (int i = 0; i < 300; ++i) WriteInteger(f, i % 10);
  Close(f);
  ASSERT_EQ(IOResult(), 0);
  std::string digits;
  for (int i = 0; i < 300; ++i) digits += static_cast<char>('0' + i % 10);
  EXPECT_EQ(Contents(Path("out.txt")),
            "   42\r\nx  -3.50 1.5000000000E+02\r\n" + longText + digits);
}

TEST_F(TextFileTest, FlushAndReopen) {
  TextFile f;
  Assign(f, Path("out.txt"));
  Rewrite(f);
  // The trailing blank keeps 12 and 34 separate tokens when the file is read back.
  Write(f, "12 ");
  Flush(f);
  EXPECT_EQ(Contents(Path("out.txt")), "12 ");
  Write(f, "34");
  Reset(f);  // closes the output first, writing it out
  EXPECT_EQ(ReadInteger(f), 12);
  EXPECT_EQ(ReadInteger(f), 34);
  Rewrite(f);  // truncates
  Close(f);
  EXPECT_EQ(IOResult(), 0);
  EXPECT_EQ(Contents(Path("out.txt")), "");
}

TEST_F(TextFileTest, OpenErrors) {
  Make("plain", "x");
  struct Case {
    std::string name;
    bool forWriting;
    int error;
  };
  // A missing file or directory gives kFileNotFound, but a path that goes through a plain file
  // gives kPathNotFound. A directory itself is refused in both directions.
  const std::vector<Case> cases = {
      {Path("missing"), false, kFileNotFound},
      {Path("nodir/file"), false, kFileNotFound},
      {Path("nodir/file"), true, kFileNotFound},
      {Path("plain/file"), false, kPathNotFound},
      {Path("plain/file"), true, kPathNotFound},
      {dir_, false, kAccessDenied},
      {dir_, true, kAccessDenied},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextFile f;
    Assign(f, c.name);
    if (c.forWriting) {
      Rewrite(f);
    } else {
      Reset(f);
    }
    EXPECT_EQ(IOResult(), c.error);
    EXPECT_EQ(f.mode, TextFileMode::Closed);
  }
}

TEST_F(TextFileTest, PendingErrorStopsReadsAndWrites) {
  // Three files, because an error raised on one must hold up the other two.
  TextFile in, out, missing;
  Open(in, "in.txt", "5 6");
  Assign(out, Path("out.txt"));
  Rewrite(out);
  Write(out, "a");

  Assign(missing, Path("missing"));
  Reset(missing);
  EXPECT_EQ(PendingIOError(), kFileNotFound);
  EXPECT_EQ(ReadInteger(missing), 0);  // not 103 over the pending 2
  EXPECT_EQ(ReadInteger(in), 0);
  EXPECT_EQ(ReadReal(in), 0);
  ReadLn(in);
  Write(out, "b");
  WriteLn(out);
  Flush(out);
  // This file never opened, yet kFileNotOpen does not replace the pending kFileNotFound.
  Close(missing);
  EXPECT_EQ(IOResult(), kFileNotFound);
  EXPECT_EQ(IOResult(), 0);

  // Nothing was consumed or written meanwhile.
  EXPECT_EQ(ReadInteger(in), 5);
  Write(out, "c");
  Close(out);
  EXPECT_EQ(IOResult(), 0);
  // The "b" and the line end were dropped for good, not postponed until the error was read.
  EXPECT_EQ(Contents(Path("out.txt")), "ac");

  // Operations on a file not open, or open the other way.
  Close(missing);
  EXPECT_EQ(IOResult(), kFileNotOpen);
  Write(out, "x");
  EXPECT_EQ(IOResult(), kFileNotOpen);
  Flush(in);
  EXPECT_EQ(IOResult(), kFileNotOpen);
  // Now open for writing, so both kinds of read report kFileNotOpen, the same error as for a
  // closed file.
  Rewrite(out);
  EXPECT_EQ(ReadInteger(out), 0);
  EXPECT_EQ(IOResult(), kFileNotOpen);
  ReadLn(out);
  EXPECT_EQ(IOResult(), kFileNotOpen);
  Close(out);
  Close(in);
  EXPECT_EQ(IOResult(), 0);

  // The first error stays.
  SetIOError(kDiskReadError);
  SetIOError(kDiskWriteError);
  EXPECT_EQ(IOResult(), kDiskReadError);
}

TEST_F(TextFileTest, WriteErrorOnFullDevice) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  TextFile f;
  // This device can be opened but refuses every write for lack of space, so the error can appear
  // only once buffered bytes are sent.
  Assign(f, "/dev/full");
  Rewrite(f);
  ASSERT_EQ(IOResult(), 0);
  Write(f, "x");
  Flush(f);
  EXPECT_EQ(IOResult(), kDiskWriteError);
  Write(f, std::string(300, 'x'));  // fills the buffer
  EXPECT_EQ(IOResult(), kDiskWriteError);
  Write(f, "y");
  Close(f);
  EXPECT_EQ(IOResult(), kDiskWriteError);
  // A Close that fails to write the rest still leaves the file closed.
  EXPECT_EQ(f.mode, TextFileMode::Closed);
}

TEST_F(TextFileTest, ALargeBufferGoesOutWholeOrNotAtAll) {
  // The host refuses writes past 600 bytes; done in a child so the limit stays there.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Going past the limit raises SIGXFSZ, which ends the process by default; ignored, it lets the
    // write fail with an error instead.
    signal(SIGXFSZ, SIG_IGN);
    TextFile f;
    Assign(f, Path("out.txt"));
    // Larger than the 1100 bytes written in total, so nothing reaches the file before a Flush.
    SetTextBuf(f, 4096);
    Rewrite(f);
    Write(f, std::string(100, 'a'));
    const bool held = Contents(Path("out.txt")).empty();
    Flush(f);
    const bool first = IOResult() == 0 && Contents(Path("out.txt")) == std::string(100, 'a');
    Write(f, std::string(1000, 'b'));
    const bool stillHeld = Contents(Path("out.txt")).size() == 100;
    // With 100 bytes in the file, only 500 of the next 1000 fit below 600. The host may take those
    // before it refuses, and Flush must then cut the file back to 100.
    struct rlimit limit = {600, 600};
    setrlimit(RLIMIT_FSIZE, &limit);
    Flush(f);
    const bool refused = IOResult() == kDiskWriteError;
    const bool takenBack = Contents(Path("out.txt")) == std::string(100, 'a');
    Close(f);
    IOResult();
    // A failed expectation in the child would not reach the parent, so the verdict travels as the
    // exit status. _exit skips destructors and exit handlers, leaving the fixture and its
    // directory to the parent.
    _exit(held && first && stillHeld && refused && takenBack ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

class ReplacingTest : public TextFileTest {
 protected:
  // Replaces old.txt holding "old" by "new"; the error the attempt leaves.
  int Replace(TextFile& f) {
    Assign(f, Path("old.txt"));
    // If the open is refused, Write and Close are skipped or leave the pending error alone, so the
    // value returned is the reason for the refusal.
    RewriteReplacing(f);
    Write(f, "new");
    Close(f);
    return IOResult();
  }
};

TEST_F(ReplacingTest, ReplacesAtClose) {
  Make("old.txt", "old");
  chmod(Path("old.txt").c_str(), 0640);
  TextFile f;
  Assign(f, Path("old.txt"));
  RewriteReplacing(f);
  ASSERT_EQ(IOResult(), 0);
  Write(f, std::string(1000, 'n'));
  Flush(f);
  // Even flushed bytes go to a second file in the same directory; the old content stays visible
  // until Close.
  EXPECT_EQ(Contents(Path("old.txt")), "old");
  Close(f);
  EXPECT_EQ(IOResult(), 0);
  EXPECT_EQ(Contents(Path("old.txt")), std::string(1000, 'n'));
  // The temporary file is gone, and the new file has taken over the old one's 0640 permissions.
  EXPECT_EQ(Entries(), std::vector<std::string>{"old.txt"});
  struct stat st;
  ASSERT_EQ(stat(Path("old.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);

  // A file that did not exist is created.
  Assign(f, Path("fresh.txt"));
  RewriteReplacing(f);
  WriteLn(f);
  Close(f);
  EXPECT_EQ(IOResult(), 0);
  EXPECT_EQ(Contents(Path("fresh.txt")), "\r\n");
}

TEST_F(ReplacingTest, RefusedReplacementsLeaveTheOldFile) {
  fs::create_directory(Path("dir.txt"));
  TextFile f;
  Assign(f, Path("dir.txt"));
  RewriteReplacing(f);
  EXPECT_EQ(IOResult(), kAccessDenied);
  EXPECT_EQ(f.mode, TextFileMode::Closed);

  if (geteuid() == 0) GTEST_SKIP() << "root ignores file and directory permissions";
  Make("old.txt", "old");
  // Putting another file in its place needs rights on the directory only, so the old file's
  // read-only mode has to be respected separately.
  chmod(Path("old.txt").c_str(), 0444);
  EXPECT_EQ(Replace(f), kAccessDenied);
  EXPECT_EQ(Contents(Path("old.txt")), "old");

  chmod(Path("old.txt").c_str(), 0644);
  // The file is writable again, but no temporary file can be created beside it.
  chmod(dir_.c_str(), 0555);
  EXPECT_EQ(Replace(f), kAccessDenied);
  chmod(dir_.c_str(), 0755);
  EXPECT_EQ(Contents(Path("old.txt")), "old");
  // Just dir.txt and old.txt: the refused attempts left no temporary file behind.
  EXPECT_EQ(Entries().size(), 2u);
}

TEST_F(ReplacingTest, FailedWriteLeavesTheOldFile) {
  Make("old.txt", "old");
  // The host refuses writes past 64 bytes; done in a child so the limit stays there.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {64, 64};
    setrlimit(RLIMIT_FSIZE, &limit);
    TextFile f;
    Assign(f, Path("old.txt"));
    RewriteReplacing(f);
    int opened = IOResult();
    Write(f, std::string(1000, 'x'));
    int written = IOResult();
    // Reading the error cleared it, but the replacement stays spoiled: Close must report
    // kDiskWriteError again and keep the old file.
    Write(f, "more");
    Close(f);
    int closed = IOResult();
    _exit(opened == 0 && written == kDiskWriteError && closed == kDiskWriteError ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(Contents(Path("old.txt")), "old");
  EXPECT_EQ(Entries(), std::vector<std::string>{"old.txt"});
}

TEST_F(ReplacingTest, WriteSkippedByAPendingErrorLeavesTheOldFile) {
  Make("old.txt", "old");
  TextFile f, missing;
  Assign(f, Path("old.txt"));
  RewriteReplacing(f);
  Write(f, "first half ");
  Assign(missing, Path("missing"));
  Reset(missing);
  Write(f, "second half");  // skipped: the replacement would be incomplete
  EXPECT_EQ(IOResult(), kFileNotFound);
  // Written with no error pending, but "first half ." lacks its middle part, so Close still has to
  // refuse the replacement.
  Write(f, ".");
  Close(f);
  EXPECT_EQ(IOResult(), kDiskWriteError);
  EXPECT_EQ(Contents(Path("old.txt")), "old");
  EXPECT_EQ(Entries(), std::vector<std::string>{"old.txt"});
}

TEST_F(ReplacingTest, UnfinishedReplacementsAreDiscarded) {
  Make("old.txt", "old");
  TextFile f;
  Assign(f, Path("old.txt"));
  RewriteReplacing(f);
  Write(f, "new");
  Flush(f);
  // old.txt and the temporary file that holds the new content.
  ASSERT_EQ(Entries().size(), 2u);

  // A forked child ending does not take its parent's temporary file.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child inherits the record of unfinished replacements through fork, but the temporary
    // file belongs to the parent and must survive this call.
    common::DiscardUnfinishedReplacements();
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_EQ(Entries().size(), 2u);

  common::DiscardUnfinishedReplacements();
  EXPECT_EQ(Entries(), std::vector<std::string>{"old.txt"});
  EXPECT_EQ(Contents(Path("old.txt")), "old");
  // The file is still open here although its temporary file is gone; closing it must not touch
  // old.txt. Whatever error that leaves is not part of the test.
  Close(f);
  IOResult();
  EXPECT_EQ(Contents(Path("old.txt")), "old");
}

TEST(IOCheckTest, PendingErrorBecomesARunTimeError) {
  IOResult();
  IOCheck();  // nothing pending: nothing happens
  // The statement runs in a child process, so the error set there does not stay pending in this
  // one. The exit code is the error number itself.
  EXPECT_EXIT(
      {
        SetIOError(kFileNotFound);
        IOCheck();
      },
      testing::ExitedWithCode(kFileNotFound), "");
}

}  // namespace
