/*
 * Turns unit names into enumerators and back, and gives the factor from a unit to metres or
 * radians. The parsers keep no spellings of their own: they compare the trimmed text with what
 * UnitName returns, so a name changed there also changes what is accepted. Nothing here holds
 * state, and the names are string literals, so the pointers stay valid.
 */
#include "stats/units.h"

#include <numbers>

namespace stats {

namespace {

// Only A to Z change, whatever the locale; bytes outside ASCII must match exactly.
char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Sets unit on a match and otherwise leaves it as it was. " MOA " is trimmed to "MOA" and equals
// "moa" once case is ignored.
template <typename Unit, std::size_t N>
bool ParseAmong(std::string_view text, const Unit (&units)[N], Unit& unit) {
  text = Trim(text);
  for (Unit u : units) {
    if (EqualsIgnoringCase(text, UnitName(u))) {
      unit = u;
      return true;
    }
  }
  return false;
}

}  // namespace

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  // Equal sizes keep b[i] in range below.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

double MetresPer(LengthUnit unit) {
  switch (unit) {
    case LengthUnit::Millimetre:
      return 0.001;
    case LengthUnit::Centimetre:
      return 0.01;
    case LengthUnit::Inch:
      return 0.0254;
  }
  // Reached only by a value outside the enumerators, which UnitName likewise treats as a
  // millimetre.
  return 0.001;
}

double MetresPer(DistanceUnit unit) {
  return unit == DistanceUnit::Yard ? 0.9144 : 1.0;
}

double RadiansPer(AngleUnit unit) {
  switch (unit) {
    case AngleUnit::Moa:
      return std::numbers::pi / 10800;
    case AngleUnit::Mil:
      return 0.001;
    case AngleUnit::Iphy:
      return 1.0 / 3600;
  }
  return std::numbers::pi / 10800;
}

const char* UnitName(LengthUnit unit) {
  switch (unit) {
    case LengthUnit::Millimetre:
      return "mm";
    case LengthUnit::Centimetre:
      return "cm";
    case LengthUnit::Inch:
      return "in";
  }
  return "mm";
}

const char* UnitName(DistanceUnit unit) {
  return unit == DistanceUnit::Yard ? "yd" : "m";
}

const char* UnitName(AngleUnit unit) {
  switch (unit) {
    case AngleUnit::Moa:
      return "moa";
    case AngleUnit::Mil:
      return "mil";
    case AngleUnit::Iphy:
      return "iphy";
  }
  return "moa";
}

const char* ShownName(AngleUnit unit) {
  switch (unit) {
    case AngleUnit::Moa:
      return "MOA";
    case AngleUnit::Mil:
      return "mil";
    case AngleUnit::Iphy:
      return "IPHY";
  }
  return "MOA";
}

// A new enumerator must be added to kUnits too, or its name can be written but not read.
bool ParseUnit(std::string_view text, LengthUnit& unit) {
  static constexpr LengthUnit kUnits[] = {LengthUnit::Millimetre, LengthUnit::Centimetre,
                                          LengthUnit::Inch};
  return ParseAmong(text, kUnits, unit);
}

bool ParseUnit(std::string_view text, DistanceUnit& unit) {
  static constexpr DistanceUnit kUnits[] = {DistanceUnit::Metre, DistanceUnit::Yard};
  return ParseAmong(text, kUnits, unit);
}

bool ParseUnit(std::string_view text, AngleUnit& unit) {
  static constexpr AngleUnit kUnits[] = {AngleUnit::Moa, AngleUnit::Mil, AngleUnit::Iphy};
  return ParseAmong(text, kUnits, unit);
}

}  // namespace stats
