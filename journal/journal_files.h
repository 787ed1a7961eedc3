// What the journal's files share: opening without waiting, writing whole.
#pragma once

#include <string>
#include <string_view>

// Opens name with flags (O_NONBLOCK and O_CLOEXEC added), through symbolic links of the user's
// own only, keeping it only when it is a regular file or a character device, so that a pipe
// never makes the program wait. -1 with errno, which is 0 for a file of another kind and EPERM
// for a link of another user's.
int OpenJournalFile(const char* name, int flags);
// Writes all of text; false with errno.
bool WriteWhole(int fd, std::string_view text);
