#include "picture_marking/known_length.h"

#include <cstdio>
#include <string>

#include "analysis/calibration.h"
#include "picture_marking/shown_picture.h"

bool SetKnownLength(PixelPoint from, PixelPoint to, double length, std::string& unsaved) {
  unsaved.clear();
  const bool metric = Calibration.system == Metric;
  const picture::MarkedLength marked{
      picture::MapScreenToPicture(ShownPicture.view, from.x, from.y),
      picture::MapScreenToPicture(ShownPicture.view, to.x, to.y), length,
      metric ? picture::LengthUnit::Millimetre : picture::LengthUnit::Inch};
  const picture::PictureScale scale = picture::ScaleFromMarkedLength(marked);
  if (scale.source == picture::ScaleSource::None) return false;
  ShownPicture.scale = scale;
  HandShownPictureToHost();
  if (!picture::SaveMarkedLength(ShownPicture.path, ShownPicture.picture, marked, unsaved))
    std::fprintf(stderr, "grupmark: the known length is not remembered: %s\n", unsaved.c_str());
  return true;
}
