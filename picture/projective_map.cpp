/*
 * Does the 3 x 3 matrix arithmetic behind the views: composing, inverting and applying maps, and
 * building the one that undoes a picture's EXIF orientation. Results are worked out in local
 * arrays and copied out last, so an output may be the same array as an input.
 */
#include "picture/projective_map.h"

#include <algorithm>
#include <cmath>

namespace picture {

void MultiplyMaps(const double a[9], const double b[9], double out[9]) {
  double result[9];
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      result[r * 3 + c] = a[r * 3] * b[c] + a[r * 3 + 1] * b[3 + c] + a[r * 3 + 2] * b[6 + c];
  std::copy(result, result + 9, out);
}

// Divides the matrix of cofactors, transposed, by the determinant. The entries are checked as well
// as the determinant, because dividing by a tiny one can overflow.
bool InvertMap(const double m[9], double out[9]) {
  const double c0 = m[4] * m[8] - m[5] * m[7];
  const double c1 = m[5] * m[6] - m[3] * m[8];
  const double c2 = m[3] * m[7] - m[4] * m[6];
  const double det = m[0] * c0 + m[1] * c1 + m[2] * c2;
  if (!std::isfinite(det) || det == 0) return false;
  const double inverse[9] = {
      c0 / det, (m[2] * m[7] - m[1] * m[8]) / det, (m[1] * m[5] - m[2] * m[4]) / det,
      c1 / det, (m[0] * m[8] - m[2] * m[6]) / det, (m[2] * m[3] - m[0] * m[5]) / det,
      c2 / det, (m[1] * m[6] - m[0] * m[7]) / det, (m[0] * m[4] - m[1] * m[3]) / det};
  for (double v : inverse)
    if (!std::isfinite(v)) return false;
  std::copy(inverse, inverse + 9, out);
  return true;
}

PicturePoint ApplyMap(const double m[9], PicturePoint p) {
  const double w = m[6] * p.x + m[7] * p.y + m[8];
  // The negated comparison also catches a NaN W. A negative W passes and gives an ordinary finite
  // point.
  if (!(std::fabs(w) > 1e-300)) return {std::nan(""), std::nan("")};
  return {(m[0] * p.x + m[1] * p.y + m[2]) / w, (m[3] * p.x + m[4] * p.y + m[5]) / w};
}

bool KeepsAxes(const double m[9]) {
  // Compares exactly, without tolerance. A map scaled as a whole, such as diag(2, 2, 2), is the
  // identity in effect but fails here because m[8] is not 1.
  return m[1] == 0 && m[3] == 0 && m[6] == 0 && m[7] == 0 && m[8] == 1;
}

void OrientedToStoredMap(const Picture& picture, double m[9]) {
  const double w = picture.storedWidth, h = picture.storedHeight;
  // Where the stored picture's axes and origin lie, by EXIF orientation (1: as stored), as
  // MapOrientedToStored has them.
  static constexpr double kMaps[8][6] = {
      {1, 0, 0, 0, 1, 0}, {-1, 0, 1, 0, 1, 0}, {-1, 0, 1, 0, -1, 1}, {1, 0, 0, 0, -1, 1},
      {0, 1, 0, 1, 0, 0}, {0, 1, 0, -1, 0, 1}, {0, -1, 1, -1, 0, 1}, {0, -1, 1, 1, 0, 0}};
  // An orientation outside 1 to 8 is treated as stored upright.
  const int o = picture.orientation >= 1 && picture.orientation <= 8 ? picture.orientation - 1 : 0;
  const double* k = kMaps[o];
  // The offsets are in units of the stored size. For orientation 6 and a stored height of 300,
  // oriented (x, y) goes to (y, 300 - x).
  const double map[9] = {k[0], k[1], k[2] * w, k[3], k[4], k[5] * h, 0, 0, 1};
  std::copy(map, map + 9, m);
}

}  // namespace picture
