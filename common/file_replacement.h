// Files replaced whole: the new content goes to a temporary file beside the target, made with
// O_EXCL so that no name planted there is followed, and is renamed over the target only once
// all of it is on the disk. Used by the text files, the screenshots, the journal and the
// picture's scale file.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace common {

struct FileReplacement {
  int fd = -1;
  std::string tempName;  // TARGET.XXXXXX, beside the target
  std::string target;
};

// The path that name leads to through symbolic links; the last one may name nothing yet. False
// (errno ELOOP) for a loop of links.
bool ResolveLinks(const std::string& name, std::string& path);

// Creates the temporary with the given permissions. Until it is committed or abandoned, the run
// time's end removes it. False with errno.
bool BeginReplacement(FileReplacement& r, const std::string& target, mode_t permissions);
// Puts the temporary on the disk and renames it over the target. The temporary is gone either
// way; the descriptor stays open for the caller to close. False with errno.
bool CommitReplacement(FileReplacement& r);
// Removes the temporary; the descriptor stays open for the caller to close.
void AbandonReplacement(FileReplacement& r);

// The run time's end: removes the temporaries never committed or abandoned.
void DiscardUnfinishedReplacements();

// Removes from the current directory what a run that was killed left: files named BASE.XXXXXX
// (six letters or digits) for each base, where a '#' in a base stands for one digit. Only while
// no other instance can be writing such a file.
void RemoveLeftoverTemporaries(const std::vector<std::string>& bases);

// Replaces path whole with what write puts into the open file, with the permissions a new file
// gets under the umask. False when writing or replacing fails.
bool WriteFileReplacing(const std::string& path, const std::function<bool(FILE*)>& write);

// Puts the directory entry of path on the disk, so that a rename into it survives a crash.
void SyncDirectoryOf(const std::string& path);

}  // namespace common
