// The interpolator alone on a metric survey as dense as the 10 km lake's (runs from border
// to border at random angles, a sounding every 0.2 m, about 27 m between neighbouring runs):
// a block of 1 m cells in its middle, a column at a time as the stripes ask, with each
// vector path. Prints the (cell, sample) pairs within the radius and the nanoseconds per
// pair on one thread, and checks that every path gives the same bits.
//
// usage: bench_lanes [COLUMNS [ROWS [widest]]]   (default 200 columns of 800 cells; widest:
// only the widest path)
#include "PairCount.h"

#include "depth/ShepardInterp.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr double kWidth = 1500, kHeight = 1000; // metres
constexpr double kStep = 0.2, kSpacing = 27;    // metres a ping; between runs
constexpr float kMaxR = 50, kMinR = 1;

// Straight runs across the box, each starting where the last one ended.
void MakeSurvey(depth::TPointList &pts, depth::TValueList &vals) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> turn(2.4, 3.9);
    const double area = kWidth * kHeight;
    const std::size_t wanted = static_cast<std::size_t>(area / kSpacing / kStep);
    double x = 0, y = kHeight / 2, heading = 0.3;
    while (pts.size() < wanted) {
        const double dx = std::cos(heading), dy = std::sin(heading);
        for (;;) {
            x += dx * kStep, y += dy * kStep;
            if (x < 0 || y < 0 || x > kWidth || y > kHeight)
                break;
            pts.push_back({static_cast<float>(x), static_cast<float>(y)});
            vals.push_back(static_cast<float>(500 + 2000 * std::sin(x / 170) * std::cos(y / 230)));
        }
        x = std::clamp(x, 0.0, kWidth), y = std::clamp(y, 0.0, kHeight);
        heading += turn(rng);
    }
}

} // namespace

int main(int argc, char **argv) {
    const int columns = argc > 1 ? std::atoi(argv[1]) : 200;
    const int rows = argc > 2 ? std::atoi(argv[2]) : 800;
    const bool widestOnly = argc > 3 && std::strcmp(argv[3], "widest") == 0;
    depth::TPointList pts;
    depth::TValueList vals;
    MakeSurvey(pts, vals);
    // The lake's full extent, so that the near grid coarsens as it does there.
    pts.push_back({-4000, -3000}), vals.push_back(1);
    pts.push_back({7000, 4000}), vals.push_back(1);
    const float x0 = static_cast<float>(kWidth / 2 - columns / 2);
    const float y0 = static_cast<float>(kHeight / 2 - rows / 2);
    std::vector<float> ys(static_cast<std::size_t>(rows));
    for (int k = 0; k < rows; ++k)
        ys[static_cast<std::size_t>(k)] = y0 + static_cast<float>(k);

    std::vector<depth::TPointF> cells;
    for (int c = 0; c < columns; ++c)
        for (float y : ys)
            cells.push_back({x0 + static_cast<float>(c), y});
    const bench::TPairCount count = bench::CountPairs(pts, cells, kMaxR, kMinR);
    const std::int64_t pairs = count.pairs, near = count.near;
    std::printf("%zu samples, %d x %d cells, %lld answered near, %.3g pairs summed\n", pts.size(),
                columns, rows, static_cast<long long>(near), static_cast<double>(pairs));
    std::printf("%-8s %10s %10s %10s\n", "lanes", "seconds", "ns/pair", "identical");
    std::vector<float> first;
    using Lanes = depth::TShepardInterp::Lanes;
    for (auto [lanes, name] : {std::pair{Lanes::Widest, "widest"}, std::pair{Lanes::Four, "four"},
                               std::pair{Lanes::None, "none"}}) {
        if (widestOnly && lanes != Lanes::Widest)
            continue;
        depth::TShepardInterp interp(pts, vals, 5, kMaxR, kMinR,
                                     depth::TShepardInterp::Scan::Indexed, lanes);
        std::vector<float> out(static_cast<std::size_t>(columns) * ys.size());
        const auto t0 = std::chrono::steady_clock::now();
        for (int c = 0; c < columns; ++c)
            interp.interpColumn(x0 + static_cast<float>(c), ys.data(),
                                out.data() + static_cast<std::size_t>(c) * ys.size(), rows);
        const double s =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (first.empty())
            first = out;
        const bool same = std::memcmp(first.data(), out.data(), out.size() * sizeof(float)) == 0;

        std::printf("%-8s %10.3f %10.3f %10s\n", name, s, s * 1e9 / static_cast<double>(pairs),
                    same ? "yes" : "NO");
    }
    return 0;
}
