# Sourced by the window scripts that drive the program over a phone photo, after xvfb.sh.
# make_tilted_photo BUILD_DIR OUT_DIR STEPS makes OUT_DIR/photo.jpg, a 24-megapixel photo of the
# target sheet seen 25 degrees off square and turned 4, and OUT_DIR/places, where its holes lie
# on the screen at STEPS zoom steps in; the test is skipped when the tools cannot make them.
make_tilted_photo() {
  [ -x "$1/make_target_photo" ] && [ -x "$1/target_photo_places" ] ||
    skip "the photo tools are not built"
  "$1/make_target_photo" "$2/photo.jpg" --photo 6000x4000 --tilt 25 --rotation 4 ||
    skip "the photo could not be made"
  "$1/target_photo_places" "$2/photo.jpg.json" "$3" >"$2/places" ||
    skip "the photo's places could not be worked out"
}
