// The orientation and resolution of an EXIF block, through libexif.
#include <libexif/exif-data.h>

#include <cstring>
#include <vector>

#include "picture/decoders.h"

namespace picture {

namespace {

// libexif finds the TIFF header only after an "Exif\0\0" prefix or inside JPEG markers.
constexpr unsigned char kExifPrefix[6] = {'E', 'x', 'i', 'f', 0, 0};
constexpr std::size_t kMaxExifBytes = 1 << 20;
constexpr auto kRepairOption = static_cast<ExifDataOption>(1 << 1);

bool ReadShort(ExifData* exif, ExifEntry* entry, int& value) {
  if (entry == nullptr || entry->format != EXIF_FORMAT_SHORT || entry->components < 1 ||
      entry->data == nullptr || entry->size < 2)
    return false;
  value = exif_get_short(entry->data, exif_data_get_byte_order(exif));
  return true;
}

bool ReadRational(ExifData* exif, ExifEntry* entry, double& value) {
  if (entry == nullptr || entry->format != EXIF_FORMAT_RATIONAL || entry->components < 1 ||
      entry->data == nullptr || entry->size < 8)
    return false;
  const ExifRational r = exif_get_rational(entry->data, exif_data_get_byte_order(exif));
  if (r.denominator == 0) return false;
  value = static_cast<double>(r.numerator) / r.denominator;
  return true;
}

}  // namespace

ExifFacts ReadExif(const std::uint8_t* data, std::size_t size) {
  ExifFacts facts;
  if (data == nullptr || size < 8 || size > kMaxExifBytes) return facts;
  std::vector<unsigned char> prefixed;
  if (size < sizeof kExifPrefix || std::memcmp(data, kExifPrefix, sizeof kExifPrefix) != 0) {
    prefixed.resize(sizeof kExifPrefix + size);
    std::memcpy(prefixed.data(), kExifPrefix, sizeof kExifPrefix);
    std::memcpy(prefixed.data() + sizeof kExifPrefix, data, size);
    data = prefixed.data();
    size = prefixed.size();
  }
  ExifData* exif = exif_data_new();
  if (exif == nullptr) return facts;
  // Read as found. Option bit 1, on by default, makes libexif add the tags the standard asks
  // for when a file left them out: a resolution of 72 dpi among them.
  exif_data_unset_option(exif, kRepairOption);
  exif_data_load_data(exif, data, static_cast<unsigned int>(size));
  ExifContent* ifd0 = exif->ifd[EXIF_IFD_0];
  if (ifd0 != nullptr) {
    int value = 0;
    if (ReadShort(exif, exif_content_get_entry(ifd0, EXIF_TAG_ORIENTATION), value) && value >= 1 &&
        value <= 8)
      facts.orientation = value;
    double x = 0, y = 0;
    if (ReadRational(exif, exif_content_get_entry(ifd0, EXIF_TAG_X_RESOLUTION), x) &&
        ReadRational(exif, exif_content_get_entry(ifd0, EXIF_TAG_Y_RESOLUTION), y)) {
      facts.resolutionX = x;
      facts.resolutionY = y;
    }
    if (ReadShort(exif, exif_content_get_entry(ifd0, EXIF_TAG_RESOLUTION_UNIT), value))
      facts.resolutionUnit = value;
    facts.camera = exif_content_get_entry(ifd0, EXIF_TAG_MAKE) != nullptr ||
                   exif_content_get_entry(ifd0, EXIF_TAG_MODEL) != nullptr;
  }
  exif_data_unref(exif);
  return facts;
}

}  // namespace picture
