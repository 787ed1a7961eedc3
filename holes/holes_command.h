// grupmark holes PICTURE...: the holes found in pictures of targets, without a window. Each
// picture's plane is the first there is of: a rectangle remembered beside it, the sheet found
// (--sheet), a length remembered beside it, --dpi, the resolution stored in the file.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace holes {

// The command with the arguments after the word "holes". Returns the exit status: 0 when every
// picture was searched, 1 when the output could not be written, 2 for a picture or scale that
// cannot be used (the others are still searched) or a wrong command line.
int RunHolesCommand(int argc, char** argv);

// The same, writing the holes to out and messages to err.
int RunHoles(const std::vector<std::string>& args, std::FILE* out, std::FILE* err);

}  // namespace holes
