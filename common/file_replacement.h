// Files replaced whole: the new content goes to a temporary file beside the target, made with
// O_EXCL so that no name planted there is followed, and is renamed over the target only once
// all of it is on the disk. Used by the text files, the screenshots, the journal and the
// picture's scale file. A temporary is hidden, .grupmark-NAME.RANDOMCHECK beside NAME, where
// CHECK is made from the rest: only a file with that check is taken for one of the program's.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace common {

struct FileReplacement {
  int fd = -1;
  std::string tempName;  // beside the target
  std::string target;
};

// The path that name leads to through symbolic links, each of which belongs to the user running
// the program (one planted by another user in a shared folder is never followed); the last one
// may name nothing yet. False with errno ELOOP for a loop of links, EPERM for another user's.
bool ResolveLinks(const std::string& name, std::string& path);
// open(2) of name through links of the user's own only (as ResolveLinks). -1 with errno.
int OpenThroughOwnLinks(const std::string& name, int flags, mode_t mode);
// Whether name is a symbolic link of another user's.
bool IsForeignLink(const std::string& name);

// Creates the temporary with the given permissions. Until it is committed or abandoned, the run
// time's end removes it. False with errno.
bool BeginReplacement(FileReplacement& r, const std::string& target, mode_t permissions);
// Puts the temporary on the disk and renames it over the target. The temporary is gone either
// way; the descriptor stays open for the caller to close. False with errno.
bool CommitReplacement(FileReplacement& r);
// Puts the temporary on the disk and under name only when nothing is there by that name, the
// whole file at once. False with errno EEXIST when name is taken (the temporary stays, for
// another name); on any other failure the temporary is gone. The descriptor stays open.
bool CommitReplacementAsNew(FileReplacement& r, const std::string& name);
// Removes the temporary; the descriptor stays open for the caller to close.
void AbandonReplacement(FileReplacement& r);

// The name a temporary for target gets (a new random part each time), and whether a file's
// name is that of one of the program's temporaries.
std::string TemporaryNameFor(const std::string& target);
bool IsTemporaryName(std::string_view name);

// The run time's end: removes the temporaries never committed or abandoned.
void DiscardUnfinishedReplacements();

// Removes from directory what a run that was killed left: the program's temporaries, plain
// files of the user's own, when they are at least minimumAgeSeconds old. With no age, only
// where no other instance can be writing one (the directory the program holds).
void RemoveLeftoverTemporaries(const std::string& directory, long minimumAgeSeconds);

// Replaces path whole with what write puts into the open file, with the permissions a new file
// gets under the umask. False when writing or replacing fails.
bool WriteFileReplacing(const std::string& path, const std::function<bool(FILE*)>& write);

// Writes a new file whole under the first free name of nameOf(first) ... nameOf(last), which
// it gives in name; it appears only once complete. False with errno when writing fails or
// every name is taken (EEXIST).
bool WriteNumberedFile(const std::function<std::string(int)>& nameOf, int first, int last,
                       const std::function<bool(FILE*)>& write, std::string& name);

// Puts the directory entry of path on the disk, so that a rename into it survives a crash.
void SyncDirectoryOf(const std::string& path);

}  // namespace common
