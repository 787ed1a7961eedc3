/*
 * Starts the program as a child process in a given directory, strikes it through environment
 * settings for the preloaded library or with a SIGKILL from outside, and tells how it ended.
 * RunInDirectory writes the script, builds the environment, forks and executes, waits, then reads
 * back the output and trace and deletes these side files. No state stays between calls, but the
 * side files are named after the directory, so runs at the same time need different directories. A
 * missing file reads as empty text and a missing directory lists as empty.
 */
#include "tests/faults/campaign_runs.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace fs = std::filesystem;

namespace {

// Longer than any scenario takes by far; a run still going then waits for something that never
// comes.
constexpr unsigned kRunSeconds = 30;

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace

std::string ReadFileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteFileText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

bool Exists(const std::string& path) {
  std::error_code ignored;
  // The link itself is looked at, not its target, so a dangling link still counts as there.
  return fs::symlink_status(path, ignored).type() != fs::file_type::not_found;
}

std::vector<std::string> ListDirectory(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(dir, ignored))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::string MakeDirectory(const std::string& base, const std::string& name) {
  const std::string path = base + "/" + name;
  RemoveTree(path);
  fs::create_directories(path);
  return path;
}

void CopyDirectory(const std::string& from, const std::string& to) {
  fs::create_directories(to);
  // Links stay links. Without an overwrite option the copy throws on a file that is already in the
  // target, so the target must hold none of these names.
  fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
}

void RemoveTree(const std::string& path) {
  std::error_code ignored;
  fs::remove_all(path, ignored);
}

RunOutcome RunInDirectory(const CampaignTools& tools, const std::string& dir,
                          const std::string& script, const Strike& strike, bool wantTrace) {
  // Everything of the run's own is beside its directory, so that only the program's files are
  // in it and only they are counted.
  const std::string scriptPath = dir + ".script", outPath = dir + ".stdout",
                    errPath = dir + ".stderr", eventPath = dir + ".events",
                    tracePath = dir + ".trace";
  WriteFileText(scriptPath, script);
  unlink(tracePath.c_str());

  std::vector<std::string> settings;
  // A sanitizer build of the program takes the library ahead of its run time.
  std::string sanitizer = "ASAN_OPTIONS=verify_asan_link_order=0";
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string setting = *entry;
    // Dropped so that a setting inherited from the caller can neither strike this run nor stand
    // beside the ones added below; the prefix covers the _AT and _TRACE settings too.
    if (setting.rfind("LD_PRELOAD=", 0) == 0 || setting.rfind("GRUPMARK_FAULT", 0) == 0) continue;
    if (setting.rfind("ASAN_OPTIONS=", 0) == 0) {
      sanitizer = setting + ":verify_asan_link_order=0";
      continue;
    }
    settings.push_back(setting);
  }
  settings.push_back(sanitizer);
  settings.push_back("LD_PRELOAD=" + tools.library);
  if (strike.call > 0) {
    settings.push_back("GRUPMARK_FAULT_AT=" + std::to_string(strike.call));
    settings.push_back("GRUPMARK_FAULT=" + strike.kind);
  }
  if (wantTrace) settings.push_back("GRUPMARK_FAULT_TRACE=" + tracePath);
  // Pointers are taken only once settings is complete: a later push_back could move the strings
  // and leave them dangling.
  std::vector<char*> env;
  for (std::string& setting : settings) env.push_back(setting.data());
  env.push_back(nullptr);
  std::string program = tools.program;
  std::vector<char*> argv = {program.data(), const_cast<char*>(scriptPath.c_str()),
                             const_cast<char*>(eventPath.c_str()), nullptr};

  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child == 0) {
    // Only what is safe between fork and exec in a process with threads.
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Set-up failures end with 120 and a failed execve with 127; both reach the caller as ordinary
    // exit codes.
    if (in < 0 || out < 0 || err < 0 || chdir(dir.c_str()) != 0) _exit(120);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    // A pending alarm survives execve, so SIGALRM ends a program that hangs, and the parent can
    // wait without a limit of its own.
    alarm(kRunSeconds);
    execve(argv[0], argv.data(), env.data());
    _exit(127);
  }
  RunOutcome outcome;
  // A failed fork returns exit code -1 with signal 0, a pair that no ended run gives.
  if (child < 0) return outcome;
  if (strike.killAfterMicroseconds > 0) {
    std::this_thread::sleep_for(std::chrono::microseconds(strike.killAfterMicroseconds));
    kill(child, SIGKILL);  // a run that has ended already is a zombie until waited for
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (WIFEXITED(status)) {
    outcome.exitCode = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    outcome.signal = WTERMSIG(status);
    outcome.hung = outcome.signal == SIGALRM;
  }
  // Read only after the wait, when the child can write no more.
  outcome.output = ReadFileText(outPath);
  outcome.errors = ReadFileText(errPath);
  if (wantTrace) outcome.trace = SplitLines(ReadFileText(tracePath));
  for (const std::string& path : {scriptPath, outPath, errPath, eventPath, tracePath})
    unlink(path.c_str());
  return outcome;
}
