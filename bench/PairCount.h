// The work an interpolation cannot avoid, counted apart from it: for every cell, the samples
// within the don't-care radius that its weighted sum adds up, unless a sample within one
// cell answers it. A run's time over these counts is its cost per pair and per cell.
#pragma once

#include "depth/ShepardInterp.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace bench {

struct TPairCount {
    std::int64_t cells = 0; // cells asked
    std::int64_t near = 0;  // of them answered by a sample within minR
    std::int64_t pairs = 0; // (cell, sample within maxR) pairs of the others
};

inline TPairCount CountPairs(const depth::TPointList &samples,
                             const std::vector<depth::TPointF> &cells, double maxR, double minR) {
    TPairCount count;
    count.cells = static_cast<std::int64_t>(cells.size());
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (const depth::TPointF &q : samples)
        x0 = std::min<double>(x0, q.x), x1 = std::max<double>(x1, q.x),
        y0 = std::min<double>(y0, q.y), y1 = std::max<double>(y1, q.y);
    if (samples.empty() || !(maxR > 0))
        return count;
    double size = maxR;
    while ((x1 - x0) / size * ((y1 - y0) / size) > 4e6)
        size *= 2;
    const std::int64_t cols = static_cast<std::int64_t>((x1 - x0) / size) + 1;
    const std::int64_t rows = static_cast<std::int64_t>((y1 - y0) / size) + 1;
    std::vector<std::vector<depth::TPointF>> buckets(static_cast<std::size_t>(cols * rows));
    for (const depth::TPointF &q : samples)
        buckets[static_cast<std::size_t>(static_cast<std::int64_t>((q.y - y0) / size) * cols +
                                         static_cast<std::int64_t>((q.x - x0) / size))]
            .push_back(q);
    auto bucket = [&](double v, double origin, std::int64_t n) {
        return std::clamp<std::int64_t>(static_cast<std::int64_t>(std::floor((v - origin) / size)),
                                        0, n - 1);
    };
    for (const depth::TPointF &c : cells) {
        std::int64_t within = 0;
        bool near = false;
        for (std::int64_t by = bucket(c.y - maxR, y0, rows); by <= bucket(c.y + maxR, y0, rows);
             ++by)
            for (std::int64_t bx = bucket(c.x - maxR, x0, cols); bx <= bucket(c.x + maxR, x0, cols);
                 ++bx)
                for (const depth::TPointF &q : buckets[static_cast<std::size_t>(by * cols + bx)]) {
                    const double dx = c.x - q.x, dy = c.y - q.y, d2 = dx * dx + dy * dy;
                    within += d2 <= maxR * maxR;
                    near |= d2 < minR * minR;
                }
        if (near)
            ++count.near;
        else
            count.pairs += within;
    }
    return count;
}

} // namespace bench
