// A round test lake of known shape, charted like a survey of it: the shoreline, and soundings
// on east-west lines across it. Its bottom is a bowl or a cone, so the tests know every
// contour, area and volume it should have.
#pragma once

#include "depth/Interpolation.h"
#include "pipeline/Project.h"
#include "support/Geodesy.h"

#include "DocBuilder.h"

#include <cmath>
#include <numbers>

namespace testlake {

// A lake of `radius` metres around (lat0, 10 E), deepest (maxDepthCm) in the middle: a bowl
// (depth falling with the square of the distance from the middle) or a cone (falling in
// proportion to it). Positions go through the ellipsoid's metres per degree at lat0, so the
// lake is truly round there.
struct TRoundLake {
    enum class TBottom { Bowl, Cone };
    double lat0 = 49, lon0 = 10, radius = 500, maxDepthCm = 1000;
    TBottom bottom = TBottom::Bowl;
    support::TDegreeMetres m = support::EllipsoidDegreeMetres(49);

    double DepthCm(double r) const {
        const double q = r / radius;
        return maxDepthCm * (bottom == TBottom::Cone ? 1 - q : 1 - q * q);
    }
    // The true contour of a depth: its distance from the middle.
    double ContourRadius(double depthCm) const {
        const double q = 1 - depthCm / maxDepthCm;
        return radius * (bottom == TBottom::Cone ? q : std::sqrt(q));
    }
    double East(double lon) const { return (lon - lon0) * m.Longitude; }
    double North(double lat) const { return (lat - lat0) * m.Latitude; }
    testdoc::Pt At(double east, double north, double depth = 0) const {
        return {lat0 + north / m.Latitude, lon0 + east / m.Longitude, depth};
    }

    // The shoreline (720 points) and lines `spacing` metres apart, a sounding every `step`.
    void Build(pipeline::TProject &project, double spacing, double step) const {
        testdoc::Pts shore;
        for (int i = 0; i <= 720; ++i) {
            const double a = 2 * std::numbers::pi * i / 720;
            shore.push_back(At(radius * std::cos(a), radius * std::sin(a)));
        }
        testdoc::Track(project.GPXdata, "Shoreline").Segment(shore);
        for (double y = -radius + spacing / 2; y < radius; y += spacing) {
            const double half = std::sqrt(radius * radius - y * y) - step;
            testdoc::Pts line;
            for (double x = -half; x <= half; x += step)
                line.push_back(At(x, y, DepthCm(std::hypot(x, y))));
            if (line.size() >= 2)
                testdoc::Track(project.GPXdata)
                    .Segment(line, static_cast<std::int32_t>(maxDepthCm));
        }
        project.MaxDepth = static_cast<std::int32_t>(maxDepthCm);
    }
};

inline TRoundLake LakeAt(double lat0, double radius,
                         TRoundLake::TBottom bottom = TRoundLake::TBottom::Bowl) {
    TRoundLake lake;
    lake.lat0 = lat0;
    lake.radius = radius;
    lake.bottom = bottom;
    lake.m = support::EllipsoidDegreeMetres(lat0);
    return lake;
}

// Charts the project on a metric grid of `cellMetres`, both radii `radiiMetres`.
inline void ChartMetric(pipeline::TProject &project, double cellMetres, double radiiMetres = 50) {
    project.CellMetres = cellMetres;
    depth::TInterpolationSettings settings;
    depth::MetricInterpolatorSettings(project.GridFrame(), settings, radiiMetres, radiiMetres);
    pipeline::RunInterpolation(project, settings, nullptr);
}

} // namespace testlake
