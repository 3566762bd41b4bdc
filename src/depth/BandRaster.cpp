#include "depth/BandRaster.h"

#include "depth/SegmentParts.h"
#include "model/Soundings.h"
#include "support/Workers.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define DEPTHWRIGHT_WIDE_ROWS 1
#include <immintrin.h>
#endif

namespace depth {

namespace {

constexpr std::int64_t kPiecesPerThread = 20000;

struct Interval {
    double lo, hi;
};

// One segment a-b of the band with what every row needs of it, worked out once.
struct Capsule {
    QPointF a, b;
    double r, len, ux, uy;
    Capsule(QPointF a_, QPointF b_, double r_) : a(a_), b(b_), r(r_) {
        const double dx = b.x() - a.x(), dy = b.y() - a.y();
        len = std::hypot(dx, dy);
        ux = len > 0 ? dx / len : 0, uy = len > 0 ? dy / len : 0;
    }
};

// The x interval where the row line y = yc meets the capsule of radius r around a-b
// (a convex set, so the meeting is one interval, the union of the discs' and the strip's).
bool CapsuleRow(const Capsule &k, double yc, Interval &out) {
    const QPointF a = k.a, b = k.b;
    const double r = k.r;
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (QPointF c : {a, b}) {
        double dy = yc - c.y();
        if (std::fabs(dy) <= r) {
            double half = std::sqrt(r * r - dy * dy);
            lo = std::min(lo, c.x() - half);
            hi = std::max(hi, c.x() + half);
        }
    }
    if (k.len > 0) {
        // Points p = (x, yc) with 0 <= t <= 1 (projection) and |distance| <= r: each
        // condition is linear in x, so the strip meets the row in one interval.
        const double ux = k.ux, uy = k.uy, len = k.len;
        double xlo = -std::numeric_limits<double>::infinity(), xhi = -xlo;
        auto slab = [&](double coefX, double constant, double min, double max) {
            // min <= coefX * x + constant <= max
            if (coefX == 0) {
                if (constant < min || constant > max)
                    xlo = 1, xhi = 0;
                return;
            }
            double x1 = (min - constant) / coefX, x2 = (max - constant) / coefX;
            xlo = std::max(xlo, std::min(x1, x2));
            xhi = std::min(xhi, std::max(x1, x2));
        };
        // t * len = ux * (x - ax) + uy * (yc - ay)
        slab(ux, -ux * a.x() + uy * (yc - a.y()), 0, len);
        // signed distance = -uy * (x - ax) + ux * (yc - ay)
        slab(-uy, uy * a.x() + ux * (yc - a.y()), -r, r);
        if (xlo <= xhi) {
            lo = std::min(lo, xlo);
            hi = std::max(hi, xhi);
        }
    }
    if (!(lo <= hi))
        return false;
    out = {lo, hi};
    return true;
}

#ifdef DEPTHWRIGHT_WIDE_ROWS
// min <= coefX * x + constant <= max in eight lanes, as slab in CapsuleRow.
__attribute__((target("avx512f"), always_inline)) inline void
Slab8(double coefX, __m512d constant, double min, double max, __m512d &xlo, __m512d &xhi) {
    const __m512d lower = _mm512_set1_pd(min), upper = _mm512_set1_pd(max);
    if (coefX == 0) {
        const __mmask8 off = _mm512_cmp_pd_mask(constant, lower, _CMP_LT_OQ) |
                             _mm512_cmp_pd_mask(constant, upper, _CMP_GT_OQ);
        xlo = _mm512_mask_mov_pd(xlo, off, _mm512_set1_pd(1));
        xhi = _mm512_mask_mov_pd(xhi, off, _mm512_setzero_pd());
        return;
    }
    const __m512d coef = _mm512_set1_pd(coefX);
    const __m512d x1 = _mm512_div_pd(_mm512_sub_pd(lower, constant), coef);
    const __m512d x2 = _mm512_div_pd(_mm512_sub_pd(upper, constant), coef);
    xlo = _mm512_maskz_max_pd(0xFF, _mm512_maskz_min_pd(0xFF, x2, x1), xlo);
    xhi = _mm512_maskz_min_pd(0xFF, _mm512_maskz_max_pd(0xFF, x2, x1), xhi);
}

// CapsuleRow for eight rows at once, from `y` on (`lanes` of them), each lane taking the
// steps of CapsuleRow in its order and so getting its bits: square roots and quotients are
// rounded alike, and min_pd(v, m) / max_pd(v, m) are std::min(m, v) / std::max(m, v), NaN
// and signed zeros included. (The zero-masking forms with a full mask are the plain
// instructions; GCC 12 warns about the undefined source register in the plain intrinsics.)
// Rows that meet the capsule get their bit in the result.
__attribute__((target("avx512f"))) unsigned CapsuleRows8(const Capsule &k, int y, int lanes,
                                                         double *lo8, double *hi8) {
    const __mmask8 present = static_cast<__mmask8>((1u << lanes) - 1);
    const __m512d yc = _mm512_add_pd(
        _mm512_maskz_cvtepi32_pd(0xFF, _mm256_add_epi32(_mm256_set1_epi32(y),
                                                        _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7))),
        _mm512_set1_pd(0.5));
    const double r = k.r;
    const __m512d rv = _mm512_set1_pd(r), rr = _mm512_set1_pd(r * r);
    const __m512d inf = _mm512_set1_pd(std::numeric_limits<double>::infinity());
    __m512d lo = inf, hi = _mm512_sub_pd(_mm512_setzero_pd(), inf);
    for (QPointF c : {k.a, k.b}) {
        const __m512d dy = _mm512_sub_pd(yc, _mm512_set1_pd(c.y()));
        // |dy| <= r, for every double as fabs would have it.
        const __mmask8 in = _mm512_cmp_pd_mask(dy, rv, _CMP_LE_OQ) &
                            _mm512_cmp_pd_mask(dy, _mm512_set1_pd(-r), _CMP_GE_OQ);
        const __m512d half = _mm512_maskz_sqrt_pd(0xFF, _mm512_sub_pd(rr, _mm512_mul_pd(dy, dy)));
        const __m512d cx = _mm512_set1_pd(c.x());
        lo = _mm512_mask_min_pd(lo, in, _mm512_sub_pd(cx, half), lo);
        hi = _mm512_mask_max_pd(hi, in, _mm512_add_pd(cx, half), hi);
    }
    if (k.len > 0) {
        __m512d xlo = _mm512_sub_pd(_mm512_setzero_pd(), inf), xhi = inf;
        const double ux = k.ux, uy = k.uy, len = k.len;
        const __m512d ya = _mm512_sub_pd(yc, _mm512_set1_pd(k.a.y()));
        // t * len = ux * (x - ax) + uy * (yc - ay)
        // signed distance = -uy * (x - ax) + ux * (yc - ay)
        const __m512d cT =
            _mm512_add_pd(_mm512_set1_pd(-ux * k.a.x()), _mm512_mul_pd(_mm512_set1_pd(uy), ya));
        const __m512d cD =
            _mm512_add_pd(_mm512_set1_pd(uy * k.a.x()), _mm512_mul_pd(_mm512_set1_pd(ux), ya));
        Slab8(ux, cT, 0, len, xlo, xhi);
        Slab8(-uy, cD, -r, r, xlo, xhi);
        const __mmask8 meets = _mm512_cmp_pd_mask(xlo, xhi, _CMP_LE_OQ);
        lo = _mm512_mask_min_pd(lo, meets, xlo, lo);
        hi = _mm512_mask_max_pd(hi, meets, xhi, hi);
    }
    _mm512_storeu_pd(lo8, lo);
    _mm512_storeu_pd(hi8, hi);
    return _mm512_mask_cmp_pd_mask(present, lo, hi, _CMP_LE_OQ);
}
#endif

// Adds iv to a row. Neighbouring segments of a track meet a row in overlapping intervals,
// so one that overlaps the last is merged into it: the union stays the same and a dense
// track leaves a handful of intervals per row instead of one per segment.
void AddToRow(std::vector<Interval> &row, Interval iv) {
    if (!row.empty()) {
        Interval &last = row.back();
        if (iv.lo <= last.hi && last.lo <= iv.hi) {
            last.lo = std::min(last.lo, iv.lo);
            last.hi = std::max(last.hi, iv.hi);
            return;
        }
    }
    row.push_back(iv);
}

} // namespace

void FillRoundBands(int W, int H, const std::vector<std::vector<QPointF>> &lines, double width,
                    const std::function<void(int y, int from, int to)> &fillRow, BandRows paths) {
#ifdef DEPTHWRIGHT_WIDE_ROWS
    static const bool avx512 = __builtin_cpu_supports("avx512f");
    const bool wide = paths == BandRows::Widest && avx512;
#else
    (void)paths;
#endif
    if (W <= 0 || H <= 0 || !(width > 0))
        return;
    const double r = width / 2;
    double minY = std::numeric_limits<double>::infinity(), maxY = -minY;
    std::size_t pieces = 0;
    for (const std::vector<QPointF> &line : lines) {
        if (line.size() < 2)
            continue;
        pieces += line.size() - 1;
        for (const QPointF &p : line)
            if (std::isfinite(p.y()))
                minY = std::min(minY, p.y()), maxY = std::max(maxY, p.y());
    }
    if (!(minY <= maxY))
        return;
    // Pixel row y has its centre at y + 0.5.
    const int y0 = std::max(0, static_cast<int>(std::max(-1.0, std::ceil(minY - r - 0.5))));
    const int y1 =
        std::min(H - 1, static_cast<int>(std::min<double>(H, std::floor(maxY + r - 0.5))));
    if (y0 > y1)
        return;
    std::vector<std::vector<Interval>> rows(static_cast<std::size_t>(y1 - y0 + 1));
    // The intervals of rows rowFrom..rowTo, piece by piece in the lines' order.
    auto addRows = [&](int rowFrom, int rowTo) {
        for (const std::vector<QPointF> &line : lines)
            for (std::size_t i = 0; i + 1 < line.size(); ++i) {
                const QPointF a = line[i], b = line[i + 1];
                if (!std::isfinite(a.x()) || !std::isfinite(a.y()) || !std::isfinite(b.x()) ||
                    !std::isfinite(b.y()))
                    continue;
                const int from = std::max(
                    rowFrom,
                    static_cast<int>(std::max(-1.0, std::ceil(std::min(a.y(), b.y()) - r - 0.5))));
                const int to =
                    std::min(rowTo, static_cast<int>(std::min<double>(
                                        H, std::floor(std::max(a.y(), b.y()) + r - 0.5))));
                if (from > to)
                    continue;
                const Capsule capsule(a, b, r);
                int y = from;
#ifdef DEPTHWRIGHT_WIDE_ROWS
                if (wide)
                    for (double lo8[8], hi8[8]; y <= to; y += 8) {
                        const int lanes = std::min(8, to - y + 1);
                        const unsigned meets = CapsuleRows8(capsule, y, lanes, lo8, hi8);
                        for (int l = 0; l < lanes; ++l)
                            if (meets >> l & 1)
                                AddToRow(rows[static_cast<std::size_t>(y + l - y0)],
                                         {lo8[l], hi8[l]});
                    }
#endif
                Interval iv{};
                for (; y <= to; ++y)
                    if (CapsuleRow(capsule, y + 0.5, iv))
                        AddToRow(rows[static_cast<std::size_t>(y - y0)], iv);
            }
    };
    // A row's list depends on the pieces and their order only, so rows shared out among
    // threads get the lists one thread would make. A season of soundings is millions of
    // pieces of fifty rows each; a small survey is not worth a thread.
    const int threads =
        support::WorkersFor(static_cast<std::int64_t>(pieces), kPiecesPerThread, 64);
    const int share = (y1 - y0 + threads) / threads;
    support::RunWorkers(threads, [&](int t) {
        addRows(std::min(y1 + 1, y0 + t * share), std::min(y1, y0 + (t + 1) * share - 1));
    });
    for (int y = y0; y <= y1; ++y) {
        auto &ivs = rows[static_cast<std::size_t>(y - y0)];
        if (ivs.empty())
            continue;
        std::sort(ivs.begin(), ivs.end(),
                  [](const Interval &p, const Interval &q) { return p.lo < q.lo; });
        auto fill = [&](double lo, double hi) {
            // pixels x with lo <= x + 0.5 <= hi
            double from = std::max(0.0, std::ceil(lo - 0.5)),
                   to = std::min(W - 1.0, std::floor(hi - 0.5));
            if (from <= to)
                fillRow(y, static_cast<int>(from), static_cast<int>(to));
        };
        double lo = ivs[0].lo, hi = ivs[0].hi;
        for (std::size_t k = 1; k < ivs.size(); ++k) {
            if (ivs[k].lo > hi) {
                fill(lo, hi);
                lo = ivs[k].lo;
            }
            hi = std::max(hi, ivs[k].hi);
        }
        fill(lo, hi);
    }
}

namespace {

using Runs = std::vector<std::vector<QPointF>>;

// Appends the segment's runs of consecutive pieces with depth, in pixels, to `runs`, whose
// last run is empty and is so again afterwards. Positions are whole pixels, so a dense
// survey comes back to the same one many times in a row: a piece that stays on it is the
// disc around it, which the run's piece to or from it covers in every row, min and max of
// the same numbers. Such pieces are left out; a run that never moves keeps one.
template <class Pixel>
void AddSegmentRuns(const model::TGPXtrkseg &s, const Pixel &pixel,
                    const std::function<bool(const model::TGPXwpt &)> &keep, Runs &runs) {
    auto endRun = [&] {
        std::vector<QPointF> &run = runs.back();
        if (run.size() == 1)
            run.push_back(run.front());
        if (!run.empty())
            runs.emplace_back();
    };
    // QPointF's == is fuzzy: these compare the bits the rows are worked out from.
    auto same = [](QPointF a, QPointF b) { return a.x() == b.x() && a.y() == b.y(); };
    const model::TGPXwpt *prev = s.Get(0);
    QPointF b = pixel(*prev);
    // A lone sounding (a point file's, say) has no piece; it gets the band's round end.
    if (s.Count() == 1 && model::HasDepth(*prev) && (!keep || keep(*prev))) {
        runs.back() = {b, b};
        endRun();
        return;
    }
    for (int i = 1; i < s.Count(); ++i) {
        const model::TGPXwpt *cur = s.Get(i);
        const QPointF a = b;
        b = pixel(*cur);
        if (model::HasDepth(*prev) && (!keep || (keep(*prev) && keep(*cur)))) {
            std::vector<QPointF> &run = runs.back();
            if (run.empty())
                run.push_back(a);
            if (!same(run.back(), b))
                run.push_back(b);
        } else {
            endRun();
        }
        prev = cur;
    }
    endRun();
}

} // namespace

TBooleanArray ComputeBand(const model::TGPX &doc, const mapview::TViewport &frame, double width,
                          const std::function<bool(const model::TGPXwpt &)> &keep) {
    TBooleanArray band;
    band.SetSize(frame.Width, frame.Height);
    if (!frame.BBox.Complete)
        return band;
    auto fill = [&](int y, int from, int to) {
        for (int x = from; x <= to; ++x)
            band[x][y] = 1;
    };
    // Pixel (x, y) is the cell whose centre is (x + 0.5, y + 0.5) on the raster.
    auto pixel = [&](const model::TPoint4D2 &p) {
        return QPointF(frame.LoToX(p.Longitude) + 0.5, frame.LaToY(p.Latitude) + 0.5);
    };
    // The runs of consecutive pieces with depth, filled together as one union (a wide
    // stroke per piece made large surveys take seconds), made by workers that each take
    // consecutive segments and joined in the document's order.
    std::vector<TSegmentRef> segments;
    for (int t = 0; t < doc.trk.Count(); ++t)
        for (const auto &s : doc.trk[t]->Items())
            if (s->Enabled() && !s->Empty())
                segments.push_back({t, s.get()});
    const TSegmentParts parts(std::move(segments));
    std::vector<Runs> made(static_cast<std::size_t>(parts.Count()), Runs(1));
    support::RunWorkers(parts.Count(), [&](int w) {
        parts.ForEach(w, [&](const TSegmentRef &s) {
            AddSegmentRuns(*s.Segment, pixel, keep, made[static_cast<std::size_t>(w)]);
        });
    });
    Runs runs;
    for (Runs &part : made)
        std::move(part.begin(), part.end(), std::back_inserter(runs));
    FillRoundBands(frame.Width, frame.Height, runs, width, fill);
    return band;
}

QImage BandImage(const TBooleanArray &band, std::uint32_t color) {
    QImage image(band.Width(), band.Height(), QImage::Format_ARGB32);
    image.fill(QColor::fromRgba(0xFFFFFFFF));
    for (int y = 0; y < band.Height(); ++y) {
        auto *row = reinterpret_cast<std::uint32_t *>(image.scanLine(y));
        for (int x = 0; x < band.Width(); ++x)
            if (band[x][y])
                row[x] = color;
    }
    return image;
}

} // namespace depth
