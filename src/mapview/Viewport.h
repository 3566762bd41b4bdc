// The frame of a map view as a value: the box it shows, its scale Rm and its raster size,
// with the conversions between pixels and positions. A run copies the frame it starts
// with, so zooming, panning or loading later cannot move its grid or its contours.
//
// Two kinds of frame exist: the map window's, whose degree of longitude is always k of a
// degree of latitude, and a metric grid's (MetricFrame), square cells of a size in metres
// at the extent's own latitude.
#pragma once

#include "model/GPS.h"
#include "support/Rounding.h"

#include <cstdint>
#include <limits>
#include <stdexcept>

namespace mapview {

class TViewport {
  public:
    // One degree of longitude is k times as wide on the map as one of latitude is tall.
    static constexpr long double k = 36.0L / 55.0L;

    model::TBBox BBox; // N, S, E, O in degrees and the scale Rm (pixels per degree of latitude)
    std::int32_t Width = 0, Height = 0;
    long double LonFactor = k; // a degree of longitude's width over a degree of latitude's
    double CellMetres = 0;     // a metric grid's cell size; 0 on the map window's grid

    bool Metric() const { return CellMetres > 0; }

    // Square cells of `cellMetres` over `extent` (its south-west corner kept, its north and
    // east edges moved out to whole cells), at the metres per degree of the extent's centre
    // latitude on the WGS84 ellipsoid.
    static TViewport MetricFrame(const model::TBBox &extent, double cellMetres);
    // The cells MetricFrame would make, without making them (a request too large for memory
    // is refused before anything is allocated).
    static std::int64_t MetricCells(const model::TBBox &extent, double cellMetres);

    double XToLo(std::int32_t X) const {
        if (BBox.Rm == 0)
            return 0;
        return static_cast<double>(static_cast<long double>(X) / BBox.Rm / LonFactor + BBox.O);
    }
    double YToLa(std::int32_t Y) const {
        if (BBox.Rm == 0)
            return 0;
        return static_cast<double>(static_cast<long double>(std::int64_t{Height} - Y) / BBox.Rm +
                                   BBox.S);
    }
    // Both throw std::range_error when the pixel does not fit 32 bits.
    std::int32_t LoToX(double Longitude) const {
        return Fit32(
            support::Round((static_cast<long double>(Longitude) - BBox.O) * BBox.Rm * LonFactor));
    }
    std::int32_t LaToY(double Latitude) const {
        return Fit32(Height -
                     support::Round((static_cast<long double>(Latitude) - BBox.S) * BBox.Rm));
    }

    // The plane the interpolator measures distances in: on the window's grid degrees of
    // longitude and latitude, as it always has; on a metric grid metres east and north of
    // the frame's south-west corner, so both radii and every distance are metres.
    float PlaneX(double Longitude) const {
        if (!Metric())
            return static_cast<float>(Longitude);
        return static_cast<float>((static_cast<long double>(Longitude) - BBox.O) * BBox.Rm *
                                  LonFactor * CellMetres);
    }
    float PlaneY(double Latitude) const {
        if (!Metric())
            return static_cast<float>(Latitude);
        return static_cast<float>((static_cast<long double>(Latitude) - BBox.S) * BBox.Rm *
                                  CellMetres);
    }
    // A cell's position in that plane (for a metric grid exact multiples of the cell size).
    float CellPlaneX(std::int32_t X) const {
        return Metric() ? static_cast<float>(X * CellMetres) : static_cast<float>(XToLo(X));
    }
    float CellPlaneY(std::int32_t Y) const {
        return Metric() ? static_cast<float>((std::int64_t{Height} - Y) * CellMetres)
                        : static_cast<float>(YToLa(Y));
    }

    static std::int32_t Fit32(std::int64_t v) {
        if (v < std::numeric_limits<std::int32_t>::min() ||
            v > std::numeric_limits<std::int32_t>::max())
            throw std::range_error("Range check error: pixel coordinate out of range");
        return static_cast<std::int32_t>(v);
    }
};

} // namespace mapview
