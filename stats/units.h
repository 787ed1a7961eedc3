// The units of grupmark stats: lengths and ranges as journals write them, and the angles a
// shooter reads (minutes of angle, milliradians, inches per hundred yards).
#pragma once

#include <string_view>

namespace stats {

enum class LengthUnit { Millimetre, Centimetre, Inch };
enum class DistanceUnit { Metre, Yard };
enum class AngleUnit { Moa, Mil, Iphy };

// Metres in one unit.
double MetresPer(LengthUnit unit);
double MetresPer(DistanceUnit unit);
// Radians in one unit. An angle is a length over its range, as mil-relation and MOA tables
// take it: 1 mil is 1/1000, 1 MOA pi/10800, 1 IPHY one inch at 100 yards, 1/3600.
double RadiansPer(AngleUnit unit);

// The unit's name as journals and the command line write it: "mm", "cm", "in"; "m", "yd";
// "moa", "mil", "iphy".
const char* UnitName(LengthUnit unit);
const char* UnitName(DistanceUnit unit);
const char* UnitName(AngleUnit unit);
// The angle's name in a report: "MOA", "mil", "IPHY".
const char* ShownName(AngleUnit unit);

// Reads a unit name in any letter case, with blanks around; false when it names no unit.
bool ParseUnit(std::string_view text, LengthUnit& unit);
bool ParseUnit(std::string_view text, DistanceUnit& unit);
bool ParseUnit(std::string_view text, AngleUnit& unit);

// Whether a and b are the same text in any ASCII letter case.
bool EqualsIgnoringCase(std::string_view a, std::string_view b);

}  // namespace stats
