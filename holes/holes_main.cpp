// grupmark-holes: the holes command as a program of its own, started by `grupmark holes`, so
// that the marking program loads no image-processing library.
#include "holes/holes_command.h"

int main(int argc, char** argv) {
  return holes::RunHolesCommand(argc - 1, argv + 1);
}
