// The K command on a picture: two points marked on a length the user knows (a ruler, the
// target's printed size), then that length typed in the calibration's unit. The picture's
// scale follows from it and is remembered beside the picture file.
#pragma once

// Only while the group has no hits; Escape while marking, or a length of zero or less,
// leaves the scale as it was.
void MarkKnownLength();
