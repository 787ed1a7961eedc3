#include "picture/picture_display.h"

namespace picture {

DisplayRecord Display;

}  // namespace picture
