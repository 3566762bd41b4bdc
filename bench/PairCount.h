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

// Samples in square buckets of `size`, no finer than 4 million over their extent.
struct TBuckets {
    double x0, y0, size;
    std::int64_t cols, rows;
    std::vector<std::vector<depth::TPointF>> lists;
    TBuckets(const depth::TPointList &samples, double x0_, double y0_, double x1, double y1,
             double wanted)
        : x0(x0_), y0(y0_), size(wanted) {
        while ((x1 - x0) / size * ((y1 - y0) / size) > 4e6)
            size *= 2;
        cols = static_cast<std::int64_t>((x1 - x0) / size) + 1;
        rows = static_cast<std::int64_t>((y1 - y0) / size) + 1;
        lists.resize(static_cast<std::size_t>(cols * rows));
        for (const depth::TPointF &q : samples)
            lists[static_cast<std::size_t>(Index(q.x, x0, cols) + Index(q.y, y0, rows) * cols)]
                .push_back(q);
    }
    std::int64_t Index(double v, double origin, std::int64_t n) const {
        return std::clamp<std::int64_t>(static_cast<std::int64_t>(std::floor((v - origin) / size)),
                                        0, n - 1);
    }
    // Calls visit(d2) with the squared distance of every sample of the buckets that cover
    // c +- r: every sample within r, and some farther.
    template <class Visit> void Around(depth::TPointF c, double r, Visit visit) const {
        for (std::int64_t by = Index(c.y - r, y0, rows); by <= Index(c.y + r, y0, rows); ++by)
            for (std::int64_t bx = Index(c.x - r, x0, cols); bx <= Index(c.x + r, x0, cols); ++bx)
                for (const depth::TPointF &q : lists[static_cast<std::size_t>(by * cols + bx)]) {
                    const double dx = c.x - q.x, dy = c.y - q.y;
                    visit(dx * dx + dy * dy);
                }
    }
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
    // A cell a near sample answers is found in the small buckets, so that a dense survey,
    // whose cells are mostly answered so, is counted in seconds.
    const TBuckets far(samples, x0, y0, x1, y1, maxR);
    const TBuckets near(samples, x0, y0, x1, y1, std::max(minR, maxR / 64));
    for (const depth::TPointF &c : cells) {
        bool isNear = false;
        if (minR > 0)
            near.Around(c, minR, [&](double d2) { isNear |= d2 < minR * minR; });
        if (isNear) {
            ++count.near;
            continue;
        }
        far.Around(c, maxR, [&](double d2) { count.pairs += d2 <= maxR * maxR; });
    }
    return count;
}

} // namespace bench
