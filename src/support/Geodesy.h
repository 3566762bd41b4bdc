// The Earth as the program measures it: one sphere for every distance, and a flat plane of
// metres around a point for the geometry of a lake.
#pragma once

#include <numbers>

namespace support {

// WGS84, the datum of every position the program keeps.
inline constexpr double kWgs84SemiMajorAxis = 6378137.0; // metres
inline constexpr double kWgs84SemiMinorAxis = 6356752.314245;

// Distances are taken on a sphere of the semi-major axis: over a lake the sphere's error
// (a few parts in a thousand) is far below what a sounding's position is worth.
inline constexpr double kEarthRadius = kWgs84SemiMajorAxis;

inline constexpr double kRadiansPerDegree = std::numbers::pi / 180;
// Metres of a degree of latitude (and of longitude at the equator).
inline constexpr double kMetresPerDegree = kEarthRadius * std::numbers::pi / 180;

// Metres east (X) and north (Y) of a reference point, on a plane touching the sphere there:
// good to a few parts in a thousand across a lake, and far cheaper than distances on the
// sphere. Longitudes are not wrapped: the plane serves a lake, not the date line.
struct TLocalPlane {
    double Lat0 = 0, Lon0 = 0;
    double Kx = 0, Ky = 0; // metres per degree of longitude at Lat0, and of latitude

    TLocalPlane(double lat0, double lon0);

    double X(double lon) const { return (lon - Lon0) * Kx; }
    double Y(double lat) const { return (lat - Lat0) * Ky; }
};

// Metres of a degree of longitude and of latitude at a latitude, on the WGS84 ellipsoid: the
// cell sizes of a grid in true metres, which GIS tools check against the ellipsoid.
struct TDegreeMetres {
    double Longitude = 0, Latitude = 0;
};
TDegreeMetres EllipsoidDegreeMetres(double latitude);

} // namespace support
