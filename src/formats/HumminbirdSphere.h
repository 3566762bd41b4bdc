// Humminbird units keep positions as metres of a Mercator projection on a sphere of their
// own: the radius of the International ellipsoid of 1924, not WGS84's. Their HT files and
// their recordings share it.
#pragma once

namespace formats {

inline constexpr double kHumminbirdRadius = 6378388.0; // metres

} // namespace formats
