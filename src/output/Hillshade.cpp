/*
 * Computes a shaded-relief layer for the lake bottom and blends it into a rendered chart.
 * Hillshade turns grid values into exaggerated elevations in metres, takes Horn's slopes over cell
 * sizes in metres, and lights each water cell with a depth from the given azimuth and altitude,
 * sharing columns among workers. BlendHillshade then scales each masked pixel's colour by that
 * light over flat-ground light, so both calls need the same light and a shade grid aligned with
 * the chart's pixels.
 */
#include "output/Hillshade.h"

#include "support/Geodesy.h"
#include "support/Workers.h"

#include <algorithm>
#include <cmath>

namespace output {

namespace {

// Metres a cell spans east-west and north-south.
std::pair<double, double> CellSize(const mapview::TViewport &frame) {
    if (frame.Metric())
        return {frame.CellMetres, frame.CellMetres};
    // Off a metric grid, degree lengths at the middle row's latitude serve every row.
    const support::TDegreeMetres m = support::EllipsoidDegreeMetres(frame.YToLa(frame.Height / 2));
    return {m.Longitude / static_cast<double>(frame.BBox.Rm * frame.LonFactor),
            m.Latitude / frame.BBox.Rm};
}

double FlatLight(THillshadeLight light) {
    return std::sin(light.AltitudeDeg * support::kRadiansPerDegree);
}

} // namespace

double DefaultExaggeration(const mapview::TViewport &frame, std::int32_t MaxDepth) {
    const auto [dx, dy] = CellSize(frame);
    const double extent = std::max(dx * frame.Width, dy * frame.Height);
    // Without a positive depth there is nothing to scale against, and the division below would
    // fail.
    if (MaxDepth <= 0)
        return 1;
    // The greater extent over twenty times the depth in metres, e.g. 2000 m over 20 × 1000 cm /
    // 100 = 200 gives 10.
    return std::clamp(extent / (20 * MaxDepth / 100.0), 1.0, 50.0);
}

depth::TMatSingle Hillshade(const depth::TMatSingle &grid, const depth::TMaskArray &mask,
                            const mapview::TViewport &frame, std::int32_t MaxDepth,
                            THillshadeLight light, double exaggeration, int threads) {
    const std::int32_t W = grid.Width(), H = grid.Height();
    depth::TMatSingle shade(W, H);
    const float flat = static_cast<float>(FlatLight(light));
    // Cells skipped below keep flat light, which BlendHillshade turns into a factor of 1.
    shade.Fill(flat);
    // Named copies, not a structured binding: the workers' lambda captures them.
    const std::pair<double, double> cell = CellSize(frame);
    const double dx = cell.first, dy = cell.second;
    // Elevation in metres (up is positive) of a water cell with a depth; none otherwise.
    const double toMetres = -static_cast<double>(MaxDepth) / 100 * exaggeration;
    auto has = [&](std::int32_t x, std::int32_t y) {
        // A zero or non-finite value counts as no depth.
        return x >= 0 && y >= 0 && x < W && y < H && mask.InRaster(x, y) && mask.Get(x, y) &&
               std::isfinite(grid[x][y]) && grid[x][y] != 0;
    };
    const double zenith = (90 - light.AltitudeDeg) * support::kRadiansPerDegree;
    // GDAL's convention: the azimuth turned into an angle from east, counter-clockwise.
    const double azimuth = (360 - light.AzimuthDeg + 90) * support::kRadiansPerDegree;
    // At least one worker and no more than there are columns; each writes only its own interleaved
    // columns.
    const std::int32_t workers = std::max(1, std::min(threads, W));
    support::RunWorkers(workers, [&](int w) {
        for (std::int32_t x = w; x < W; x += workers)
            for (std::int32_t y = 0; y < H; ++y) {
                if (!has(x, y))
                    continue;
                const double centre = grid[x][y] * toMetres;
                auto z = [&](std::int32_t ox, std::int32_t oy) {
                    // A missing neighbour takes the centre's height, so shore cells are not lit as
                    // steep drops.
                    return has(x + ox, y + oy) ? grid[x + ox][y + oy] * toMetres : centre;
                };
                // Horn: rows run south (y down), so north is -y.
                const double dzdx =
                    ((z(1, -1) + 2 * z(1, 0) + z(1, 1)) - (z(-1, -1) + 2 * z(-1, 0) + z(-1, 1))) /
                    (8 * dx);
                const double dzdy =
                    ((z(-1, 1) + 2 * z(0, 1) + z(1, 1)) - (z(-1, -1) + 2 * z(0, -1) + z(1, -1))) /
                    (8 * dy);
                const double slope = std::atan(std::hypot(dzdx, dzdy));
                const double aspect = std::atan2(dzdy, -dzdx);
                const double lit = std::cos(zenith) * std::cos(slope) +
                                   std::sin(zenith) * std::sin(slope) * std::cos(azimuth - aspect);
                // Slopes facing away give negative light, clamped to shadow.
                shade[x][y] = static_cast<float>(std::clamp(lit, 0.0, 1.0));
            }
    });
    return shade;
}

void BlendHillshade(QImage &chart, const depth::TMatSingle &shade, const depth::TMaskArray &mask,
                    THillshadeLight light) {
    // The scanline cast below needs 32-bit QRgb pixels.
    if (chart.format() != QImage::Format_ARGB32 && chart.format() != QImage::Format_RGB32)
        chart = chart.convertToFormat(QImage::Format_ARGB32);
    // Floored so an altitude of 0 cannot divide by zero.
    const double flat = std::max(1e-6, FlatLight(light));
    const int W = std::min(chart.width(), shade.Width()),
              H = std::min(chart.height(), shade.Height());
    for (int y = 0; y < H; ++y) {
        auto *row = reinterpret_cast<QRgb *>(chart.scanLine(y));
        for (int x = 0; x < W; ++x) {
            if (!mask.InRaster(x, y) || !mask.Get(x, y))
                continue;
            // Flat bottom keeps its colour; slopes facing away darken to a third, slopes
            // facing the light brighten by up to a half.
            const double f = std::clamp(0.35 + 0.65 * shade[x][y] / flat, 0.35, 1.5);
            const QRgb c = row[x];
            // Rounded and capped at 255; alpha is carried over unchanged.
            auto channel = [f](int v) { return std::min(255, static_cast<int>(v * f + 0.5)); };
            row[x] = qRgba(channel(qRed(c)), channel(qGreen(c)), channel(qBlue(c)), qAlpha(c));
        }
    }
}

} // namespace output
