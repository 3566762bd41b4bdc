#include "support/Geodesy.h"

#include <cmath>

namespace support {

// The factors are computed in this order on purpose: charts and distance rasters are
// compared byte for byte, and another order rounds differently in the last bit.
TLocalPlane::TLocalPlane(double lat0, double lon0)
    : Lat0(lat0), Lon0(lon0), Kx(kMetresPerDegree * std::cos(lat0 * std::numbers::pi / 180)),
      Ky(kMetresPerDegree) {}

TDegreeMetres EllipsoidDegreeMetres(double latitude) {
    const double a = kWgs84SemiMajorAxis, b = kWgs84SemiMinorAxis;
    const double e2 = 1 - (b * b) / (a * a);
    const double s = std::sin(latitude * kRadiansPerDegree);
    const double w = std::sqrt(1 - e2 * s * s);
    const double primeVertical = a / w;                 // radius of curvature east-west
    const double meridian = a * (1 - e2) / (w * w * w); // and north-south
    return {primeVertical * std::cos(latitude * kRadiansPerDegree) * kRadiansPerDegree,
            meridian * kRadiansPerDegree};
}

} // namespace support
