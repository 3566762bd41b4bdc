/*
 * Point-in-polygon tests that count, on the point's row, the polygon edges crossing strictly left
 * of it; an odd count means inside. TPtInRgn stores each edge's crossing once as a constant plus a
 * multiple of y, so PtInRgn3 and RowThresholds need one multiply-add per edge. Both must get the
 * polygon the constructor saw, since they index its tables by vertex. PointInPolygon works out
 * each crossing afresh.
 */
#include "depth/PtInRgn.h"

#include <algorithm>

namespace depth {

namespace {
// A horizontal edge never spans a row, as both tests need yi and yj to differ.
bool Spans(std::int32_t yi, std::int32_t yj, std::int32_t py) {
    return (yi < py && yj >= py) || (yj < py && yi >= py);
}
} // namespace

TPtInRgn::TPtInRgn(const TArrayOfPoint &poly) {
    const std::size_t n = poly.size();
    PtInRgn3_Constant.resize(n);
    PtInRgn3_Multiple.resize(n);
    // Edge i runs from the previous vertex (the last one for i = 0) to vertex i.
    for (std::size_t i = 0; i < n; ++i) {
        const TPoint &pi = poly[i], &pj = poly[i == 0 ? n - 1 : i - 1];
        // Horizontal edges get filler entries only; Spans never selects them.
        if (pj.Y == pi.Y) {
            PtInRgn3_Constant[i] = static_cast<float>(pi.X);
            PtInRgn3_Multiple[i] = 0;
            continue;
        }
        // Integer products in 64 bits: the same value wherever 32 bits would do.
        const long double dy = static_cast<long double>(std::int64_t{pj.Y} - pi.Y);
        // The crossing at row y is pi.X + (y - pi.Y)(pj.X - pi.X)/dy, split into this constant and
        // the multiple below. For example, pi (0,0) and pj (4,2) give constant 0 and multiple 2,
        // so row 1 crosses at x 2.
        const long double c =
            pi.X - (std::int64_t{pi.Y} * pj.X) / dy + (std::int64_t{pi.Y} * pi.X) / dy;
        PtInRgn3_Constant[i] = static_cast<float>(c);
        PtInRgn3_Multiple[i] = static_cast<float>((std::int64_t{pj.X} - pi.X) / dy);
    }
}

bool TPtInRgn::PtInRgn3(const TArrayOfPoint &poly, TPoint P) const {
    bool odd = false;
    const std::size_t n = poly.size();
    for (std::size_t i = 0; i < n; ++i) {
        const TPoint &pi = poly[i], &pj = poly[i == 0 ? n - 1 : i - 1];
        if (Spans(pi.Y, pj.Y, P.Y)) {
            long double x = static_cast<long double>(P.Y) * PtInRgn3_Multiple[i] +
                            static_cast<long double>(PtInRgn3_Constant[i]);
            odd ^= static_cast<long double>(P.X) > x;
        }
    }
    return odd;
}

void TPtInRgn::RowThresholds(const TArrayOfPoint &poly, std::int32_t y,
                             std::vector<long double> &out) const {
    out.clear();
    const std::size_t n = poly.size();
    for (std::size_t i = 0; i < n; ++i) {
        const TPoint &pi = poly[i], &pj = poly[i == 0 ? n - 1 : i - 1];
        if (Spans(pi.Y, pj.Y, y))
            out.push_back(static_cast<long double>(y) * PtInRgn3_Multiple[i] +
                          static_cast<long double>(PtInRgn3_Constant[i]));
    }
    std::sort(out.begin(), out.end());
}

bool PointInPolygon(const TArrayOfPoint &poly, TPoint P) {
    bool odd = false;
    const std::size_t n = poly.size();
    for (std::size_t i = 0; i < n; ++i) {
        const TPoint &pi = poly[i], &pj = poly[i == 0 ? n - 1 : i - 1];
        // An edge with both ends right of P cannot cross left of it, so its interpolation is
        // skipped.
        if (Spans(pi.Y, pj.Y, P.Y) && (pi.X <= P.X || pj.X <= P.X)) {
            long double x = pi.X + static_cast<long double>(std::int64_t{P.Y} - pi.Y) /
                                       static_cast<long double>(std::int64_t{pj.Y} - pi.Y) *
                                       static_cast<long double>(std::int64_t{pj.X} - pi.X);
            odd ^= x < P.X;
        }
    }
    return odd;
}

} // namespace depth
