#include "support/Geodesy.h"

#include <cmath>

namespace support {

// The factors are computed in this order on purpose: charts and distance rasters are
// compared byte for byte, and another order rounds differently in the last bit.
TLocalPlane::TLocalPlane(double lat0, double lon0)
    : Lat0(lat0), Lon0(lon0), Kx(kMetresPerDegree * std::cos(lat0 * std::numbers::pi / 180)),
      Ky(kMetresPerDegree) {}

} // namespace support
