#include "depth/ShepardInterp.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define DEPTHWRIGHT_LANES 1
#include <immintrin.h>
#endif

namespace depth {

namespace {
// Margin on the radii when choosing buckets: d is rounded to 32 bits, so a sample whose
// exact distance is a hair beyond the radius can still count.
constexpr double kRadiusMargin = 1.0 + 1e-5;
constexpr std::int64_t kMaxBuckets = 1 << 22;
// The double distance is within 2^-51 of the exact one and the extended one within 2^-62;
// when every value within 2^-46 of it rounds to the same float, so do both.
constexpr double kDistanceSlack = 1.0 / (1ull << 46);
// SumLanes8 takes squared distances within [kWideTiny, kWideReach2) itself: their roots
// are normal floats, whose rounding its bit test knows.
constexpr double kWideTiny = 0x1p-250, kWideReach2 = 0x1p250;
std::atomic<std::uint64_t> nextId{1};

// The distance at extended precision, rounded to 32 bits.
float ExtendedDistance(float xcoord, float ycoord, TPointF q) {
    const long double dx = static_cast<long double>(xcoord) - q.x;
    const long double dy = static_cast<long double>(ycoord) - q.y;
    return static_cast<float>(std::sqrt(dx * dx + dy * dy));
}
} // namespace

TShepardInterp::TShepardInterp(const TPointList &coord, const TValueList &value, float p,
                               float maxRadius, float minRadius, Scan scan, Lanes lanes)
    : n(static_cast<std::int32_t>(coord.size())), pneg(-p), maxR(maxRadius), minR(minRadius),
      pts(coord), vals(value) {
    if (coord.size() != value.size())
        throw std::invalid_argument("TShepardInterp: " + std::to_string(coord.size()) +
                                    " positions but " + std::to_string(value.size()) + " depths");
    if (p == std::floor(p) && p >= 1 && p <= 64)
        power_ = static_cast<int>(p);
    id_ = nextId.fetch_add(1, std::memory_order_relaxed);
    indexed_ = scan == Scan::Indexed && n > 0 && std::isfinite(maxR) && maxR > 0;
    if (indexed_) {
        far_.Build(pts, std::max<double>(maxR / 6.0, 1e-9), true);
        if (minR > 0 && std::isfinite(minR))
            near_.Build(pts, std::max<double>(minR * kRadiusMargin, 1e-9), false);
    }
#ifdef DEPTHWRIGHT_LANES
    const bool avx2 = lanes != Lanes::None && __builtin_cpu_supports("avx2");
    const bool avx512 = lanes == Lanes::Widest && __builtin_cpu_supports("avx512f") &&
                        __builtin_cpu_supports("avx512dq");
#else
    const bool avx2 = false, avx512 = false;
#endif
    // The lanes take whole powers only, and leave the samples within minR to the near
    // grid, which finds them all unless minR is infinite (none exist when it is not > 0).
    if (indexed_ && power_ > 0 && (!(minR > 0) || std::isfinite(minR))) {
        const double reach = static_cast<double>(maxR) * kRadiusMargin;
        if (avx512 && reach * reach < kWideReach2)
            lanes_ = 8;
        else if (avx2)
            lanes_ = 4;
    }
    if (lanes_ == 8) {
        double largest = 0;
        for (const TPointF &q : pts)
            if (std::isfinite(q.x) && std::isfinite(q.y))
                largest = std::max({largest, std::fabs(static_cast<double>(q.x)),
                                    std::fabs(static_cast<double>(q.y))});
        // A position within reach of a sample is no farther from the origin than this: each
        // rounding in a squared distance is below 2^-52 of it.
        wideSlack_ = (largest + static_cast<double>(maxR) * kRadiusMargin) * 0x1p-40;
    }
}

void TShepardInterp::BucketGrid::Build(const TPointList &p, double cellSize, bool withSpans) {
    double minX = std::numeric_limits<double>::infinity(), minY = minX;
    double maxX = -minX, maxY = -minX;
    for (const TPointF &q : p)
        if (std::isfinite(q.x) && std::isfinite(q.y)) {
            minX = std::min<double>(minX, q.x), maxX = std::max<double>(maxX, q.x);
            minY = std::min<double>(minY, q.y), maxY = std::max<double>(maxY, q.y);
        }
    if (!(minX <= maxX))
        return;
    cell = cellSize;
    // A radius tiny against the spread of the samples would need too many buckets.
    while (((maxX - minX) / cell + 1) * ((maxY - minY) / cell + 1) > kMaxBuckets)
        cell *= 2;
    x0 = minX, y0 = minY;
    cols = static_cast<std::int64_t>((maxX - minX) / cell) + 1;
    rows = static_cast<std::int64_t>((maxY - minY) / cell) + 1;
    const std::size_t buckets = static_cast<std::size_t>(cols * rows);
    // A sample's bucket is worked out again in each pass below rather than kept (4 bytes a
    // sample).
    if (withSpans) {
        BuildSpans(p, buckets);
        return;
    }
    start.assign(buckets + 1, 0);
    for (const TPointF &q : p)
        if (const std::int64_t b = BucketOf(q); b >= 0)
            ++start[static_cast<std::size_t>(b) + 1];
    for (std::size_t b = 1; b < start.size(); ++b)
        start[b] += start[b - 1];
    count = start.back();
    items.resize(static_cast<std::size_t>(count));
    std::vector<std::int32_t> fill(start.begin(), start.end() - 1);
    // Filling in index order keeps every bucket's list ascending.
    for (std::size_t i = 0; i < p.size(); ++i)
        if (const std::int64_t b = BucketOf(p[i]); b >= 0)
            items[static_cast<std::size_t>(fill[static_cast<std::size_t>(b)]++)] =
                static_cast<std::int32_t>(i);
}

std::int64_t TShepardInterp::BucketGrid::BucketOf(TPointF q) const {
    if (!(std::isfinite(q.x) && std::isfinite(q.y)))
        return -1;
    const std::int64_t c = std::min(cols - 1, static_cast<std::int64_t>((q.x - x0) / cell));
    const std::int64_t r = std::min(rows - 1, static_cast<std::int64_t>((q.y - y0) / cell));
    return r * cols + c;
}

// The spans of each bucket straight from the samples, without the lists of their indexes
// (12 bytes a sample): a sample continues its bucket's last span when the sample before it
// in index order was the last one that bucket got.
void TShepardInterp::BucketGrid::BuildSpans(const TPointList &p, std::size_t buckets) {
    std::vector<std::int32_t> last(buckets, -1);
    spanStart.assign(buckets + 1, 0);
    for (std::size_t i = 0; i < p.size(); ++i)
        if (const std::int64_t b = BucketOf(p[i]); b >= 0) {
            const std::size_t k = static_cast<std::size_t>(b);
            if (last[k] < 0 || last[k] + 1 != static_cast<std::int32_t>(i))
                ++spanStart[k + 1];
            last[k] = static_cast<std::int32_t>(i);
            ++count;
        }
    for (std::size_t b = 1; b < spanStart.size(); ++b)
        spanStart[b] += spanStart[b - 1];
    spans.resize(static_cast<std::size_t>(spanStart.back()));
    std::vector<std::int32_t> &fill = last; // now where each bucket's next span goes
    std::copy(spanStart.begin(), spanStart.end() - 1, fill.begin());
    for (std::size_t i = 0; i < p.size(); ++i)
        if (const std::int64_t b = BucketOf(p[i]); b >= 0) {
            const std::size_t k = static_cast<std::size_t>(b);
            const std::int32_t index = static_cast<std::int32_t>(i);
            if (fill[k] > spanStart[k] && spans[static_cast<std::size_t>(fill[k] - 1)].hi == index)
                ++spans[static_cast<std::size_t>(fill[k] - 1)].hi;
            else
                spans[static_cast<std::size_t>(fill[k]++)] = {index, index + 1};
        }
}

bool TShepardInterp::BucketGrid::Range(double x, double y, double r, std::int64_t &c0,
                                       std::int64_t &c1, std::int64_t &r0, std::int64_t &r1) const {
    if (count == 0)
        return false;
    const double fc0 = std::floor((x - r - x0) / cell), fc1 = std::floor((x + r - x0) / cell);
    const double fr0 = std::floor((y - r - y0) / cell), fr1 = std::floor((y + r - y0) / cell);
    if (!(fc1 >= 0 && fr1 >= 0 && fc0 < cols && fr0 < rows))
        return false;
    c0 = static_cast<std::int64_t>(std::max(fc0, 0.0));
    r0 = static_cast<std::int64_t>(std::max(fr0, 0.0));
    c1 = static_cast<std::int64_t>(std::min(fc1, static_cast<double>(cols - 1)));
    r1 = static_cast<std::int64_t>(std::min(fr1, static_cast<double>(rows - 1)));
    return true;
}

float TShepardInterp::Distance(float xcoord, float ycoord, std::int32_t i) const {
    return Distance(xcoord, ycoord, pts[static_cast<std::size_t>(i)]);
}

float TShepardInterp::Distance(float xcoord, float ycoord, TPointF q) {
    return ExtendedDistance(xcoord, ycoord, q);
}

// The same float as Distance for the squared distance d2 worked out in doubles, without
// extended arithmetic unless the double result lies too near a float rounding boundary.
inline float TShepardInterp::FastDistance(float xcoord, float ycoord, TPointF q, double d2) {
    const double d = std::sqrt(d2);
    const float below = static_cast<float>(d - d * kDistanceSlack);
    const float above = static_cast<float>(d + d * kDistanceSlack);
    return below == above ? below : Distance(xcoord, ycoord, q);
}

// Spans of different buckets never overlap, so ordered by their start they give every
// sample of those buckets in ascending index order; joined, a run along a track is one span.
void TShepardInterp::MergeSpans(std::vector<BucketGrid::Span> &spans, std::size_t from) {
    std::sort(spans.begin() + static_cast<std::ptrdiff_t>(from), spans.end(),
              [](const BucketGrid::Span &a, const BucketGrid::Span &b) { return a.lo < b.lo; });
    std::size_t last = from;
    for (std::size_t k = from + 1; k < spans.size(); ++k)
        if (spans[last].hi == spans[k].lo)
            spans[last].hi = spans[k].hi;
        else
            spans[++last] = spans[k];
    spans.resize(std::min(spans.size(), last + 1));
}

const std::vector<TShepardInterp::BucketGrid::Span> &
TShepardInterp::WindowSpans(std::int64_t c0, std::int64_t c1, std::int64_t r0,
                            std::int64_t r1) const {
    // A worker walks a column cell by cell, upwards, and then the next column, so its
    // windows keep their bucket columns for many cells and mostly their rows too. It keeps
    // the merged spans of every bucket row of its columns, and the window it used last:
    // the spans of its rows in ascending order, which a window one row higher gets by
    // dropping the lowest row and merging in the new one.
    struct Cache {
        std::uint64_t owner = 0;
        std::int64_t c0 = -1, c1 = -1, r0 = -1, r1 = -1;
        std::vector<BucketGrid::Span> rowSpans; // per row: buckets c0 .. c1 merged
        std::vector<std::int32_t> rowStart;     // far_.rows + 1 offsets into rowSpans
        std::vector<std::int32_t> order;        // rows r0 .. r1: indexes into rowSpans
        std::vector<std::int32_t> next, merged; // scratch for the next window's order
        std::vector<BucketGrid::Span> spans;    // rows r0 .. r1 merged
    };
    thread_local Cache cache;
    if (cache.owner != id_ || cache.c0 != c0 || cache.c1 != c1) {
        cache.owner = id_, cache.c0 = c0, cache.c1 = c1, cache.r0 = -1;
        cache.rowSpans.clear();
        cache.rowStart.assign(1, 0);
        for (std::int64_t r = 0; r < far_.rows; ++r) {
            const std::size_t b0 = static_cast<std::size_t>(r * far_.cols + c0);
            const std::size_t b1 = static_cast<std::size_t>(r * far_.cols + c1);
            const std::size_t from = cache.rowSpans.size();
            cache.rowSpans.insert(cache.rowSpans.end(), far_.spans.begin() + far_.spanStart[b0],
                                  far_.spans.begin() + far_.spanStart[b1 + 1]);
            MergeSpans(cache.rowSpans, from);
            cache.rowStart.push_back(static_cast<std::int32_t>(cache.rowSpans.size()));
        }
    }
    if (cache.r0 != r0 || cache.r1 != r1) {
        const std::vector<BucketGrid::Span> &row = cache.rowSpans;
        auto byStart = [&row](std::int32_t a, std::int32_t b) {
            return row[static_cast<std::size_t>(a)].lo < row[static_cast<std::size_t>(b)].lo;
        };
        const std::int32_t first = cache.rowStart[static_cast<std::size_t>(r0)];
        const std::int32_t last = cache.rowStart[static_cast<std::size_t>(r1 + 1)];
        std::int32_t added = first; // the spans of the rows not in the last window
        if (cache.r0 >= 0 && r0 >= cache.r0 && r1 >= cache.r1 && r0 <= cache.r1 + 1) {
            // Rows are laid out in order in rowSpans: those below r0 come before `first`.
            std::erase_if(cache.order, [first](std::int32_t k) { return k < first; });
            added = std::max(first, cache.rowStart[static_cast<std::size_t>(cache.r1 + 1)]);
        } else
            cache.order.clear();
        cache.next.clear();
        for (std::int32_t k = added; k < last; ++k)
            cache.next.push_back(k);
        if (added < cache.rowStart[static_cast<std::size_t>(r1)])
            std::sort(cache.next.begin(), cache.next.end(), byStart); // more than one new row
        cache.merged.resize(cache.order.size() + cache.next.size());
        std::merge(cache.order.begin(), cache.order.end(), cache.next.begin(), cache.next.end(),
                   cache.merged.begin(), byStart);
        std::swap(cache.order, cache.merged);
        cache.r0 = r0, cache.r1 = r1;
        cache.spans.clear();
        for (const std::int32_t k : cache.order) {
            const BucketGrid::Span span = row[static_cast<std::size_t>(k)];
            if (!cache.spans.empty() && cache.spans.back().hi == span.lo)
                cache.spans.back().hi = span.hi;
            else
                cache.spans.push_back(span);
        }
    }
    return cache.spans;
}

// d^-p in 64 bits: with the hard end of the style slider 32-bit weights overflow. The
// product runs left to right whatever the power, so the unrolled forms give the same bits.
inline double TShepardInterp::Weight(float d) const {
    const double x = d;
    switch (power_) {
    case 2:
        return 1.0 / (x * x);
    case 3:
        return 1.0 / (x * x * x);
    case 4:
        return 1.0 / (x * x * x * x);
    case 5:
        return 1.0 / (x * x * x * x * x);
    case 6:
        return 1.0 / (x * x * x * x * x * x);
    case 7:
        return 1.0 / (x * x * x * x * x * x * x);
    case 8:
        return 1.0 / (x * x * x * x * x * x * x * x);
    default:
        break;
    }
    if (power_ > 0) {
        double dp = 1;
        for (int k = 0; k < power_; ++k)
            dp *= x;
        return 1.0 / dp;
    }
    return std::pow(x, static_cast<double>(pneg));
}

float TShepardInterp::interpLinear(float xcoord, float ycoord) const {
    double W = 0, S = 0;
    for (std::int32_t i = 0; i < n; ++i) {
        const float d = Distance(xcoord, ycoord, i);
        if (d > maxR)
            continue;
        if (d < minR)
            return vals[static_cast<std::size_t>(i)];
        const double w = Weight(d);
        W += w;
        S += w * vals[static_cast<std::size_t>(i)];
    }
    return W == 0 ? 0.0f : static_cast<float>(S / W);
}

std::int32_t TShepardInterp::NearFirst(float xcoord, float ycoord) const {
    std::int64_t c0, c1, r0, r1;
    if (near_.Empty() || !near_.Range(xcoord, ycoord, minR * kRadiusMargin, c0, c1, r0, r1))
        return -1;
    // As in the sum: a sample beyond reach is surely not within minR, the others take the
    // distance worked out in doubles where it is certain.
    const double reach = static_cast<double>(minR) * kRadiusMargin, reach2 = reach * reach;
    const double x = xcoord, y = ycoord;
    std::int32_t first = std::numeric_limits<std::int32_t>::max();
    for (std::int64_t r = r0; r <= r1; ++r)
        for (std::int64_t c = c0; c <= c1; ++c) {
            const std::size_t b = static_cast<std::size_t>(r * near_.cols + c);
            for (std::int32_t k = near_.start[b]; k < near_.start[b + 1]; ++k) {
                const std::int32_t i = near_.items[static_cast<std::size_t>(k)];
                if (i >= first)
                    break; // the list is ascending: nothing earlier follows
                const TPointF q = pts[static_cast<std::size_t>(i)];
                const double dx = x - q.x, dy = y - q.y, d2 = dx * dx + dy * dy;
                if (i < n && d2 <= reach2 && FastDistance(xcoord, ycoord, q, d2) < minR) {
                    first = i;
                    break;
                }
            }
        }
    return first == std::numeric_limits<std::int32_t>::max() ? -1 : first;
}

// The same answer as the linear scan: the first sample in array order inside minR wins;
// otherwise the samples within maxR are summed in ascending index order.
float TShepardInterp::interp(float xcoord, float ycoord) const {
    if (!indexed_)
        return interpLinear(xcoord, ycoord);
    const std::int32_t first = NearFirst(xcoord, ycoord);
    return first >= 0 ? vals[static_cast<std::size_t>(first)] : Sum(xcoord, ycoord);
}

float TShepardInterp::Sum(float xcoord, float ycoord) const {
    std::int64_t c0, c1, r0, r1;
    if (!far_.Range(xcoord, ycoord, maxR * kRadiusMargin, c0, c1, r0, r1))
        return 0.0f;
    // The window's samples in ascending index order, the order in which the linear scan
    // adds them up.
    const double reach = static_cast<double>(maxR) * kRadiusMargin, reach2 = reach * reach;
    const double x = xcoord, y = ycoord;
    const TPointF *p = pts.data();
    const float *v = vals.data();
    double W = 0, S = 0;
    for (const BucketGrid::Span &span : WindowSpans(c0, c1, r0, r1)) {
        const std::int32_t hi = std::min(span.hi, n);
        for (std::int32_t i = span.lo; i < hi; ++i) {
            const TPointF q = p[i];
            const double dx = x - q.x, dy = y - q.y, d2 = dx * dx + dy * dy;
            if (d2 > reach2)
                continue; // surely beyond maxR: no need for the exact distance
            const float d = FastDistance(xcoord, ycoord, q, d2);
            if (d > maxR)
                continue;
            if (d < minR) // only when the near grid is unusable (minR not positive and finite)
                return v[i];
            const double w = Weight(d);
            W += w;
            S += w * v[i];
        }
    }
    return W == 0 ? 0.0f : static_cast<float>(S / W);
}

void TShepardInterp::interpColumn(float xcoord, const float *ycoords, float *out,
                                  std::int32_t count) const {
#ifdef DEPTHWRIGHT_LANES
    if (lanes_ > 0) {
        // Cells that need the sum wait in groups of one per lane, so that neighbours share
        // a lane group and with it nearly all of their window.
        std::int32_t waiting[8];
        int lanes = 0;
        auto sum = [&] {
            if (lanes_ == 8)
                SumLanes8(xcoord, ycoords, waiting, lanes, out);
            else
                SumLanes(xcoord, ycoords, waiting, lanes, out);
            lanes = 0;
        };
        std::int64_t c0, c1, r0, r1;
        for (std::int32_t k = 0; k < count; ++k) {
            const std::int32_t first = NearFirst(xcoord, ycoords[k]);
            if (first >= 0)
                out[k] = vals[static_cast<std::size_t>(first)];
            else if (!far_.Range(xcoord, ycoords[k], maxR * kRadiusMargin, c0, c1, r0, r1))
                out[k] = 0.0f;
            else {
                // The lanes share the union of their windows: a cell farther than the radius
                // from the group's first would make it much larger than each lane's own.
                if (lanes > 0 && !(std::fabs(ycoords[k] - ycoords[waiting[0]]) <= maxR))
                    sum();
                waiting[lanes++] = k;
                if (lanes == lanes_)
                    sum();
            }
        }
        if (lanes > 0)
            sum();
        return;
    }
#endif
    for (std::int32_t k = 0; k < count; ++k)
        out[k] = interp(xcoord, ycoords[k]);
}

#ifdef DEPTHWRIGHT_LANES
// Sum for four positions of one column at once, one per lane, each lane taking the steps of
// the scalar loop in the same order and so getting its bits: the samples of the union of
// the four windows in ascending index order, each one added to the sums of those lanes
// only that it lies within maxR of. No "fma" target: products and sums stay separate.
__attribute__((target("avx2"))) void TShepardInterp::SumLanes(float xcoord, const float *ycoords,
                                                              const std::int32_t *cells, int lanes,
                                                              float *out) const {
    alignas(16) float y[4];
    std::int64_t c0 = 0, c1 = 0, r0 = std::numeric_limits<std::int64_t>::max(), r1 = -1;
    for (int l = 0; l < 4; ++l) {
        y[l] = ycoords[cells[std::min(l, lanes - 1)]]; // a spare lane repeats the last cell
        std::int64_t a, b;
        far_.Range(xcoord, y[l], maxR * kRadiusMargin, c0, c1, a, b); // c0, c1 follow x alone
        r0 = std::min(r0, a), r1 = std::max(r1, b);
    }
    const double reach = static_cast<double>(maxR) * kRadiusMargin;
    const __m256d X = _mm256_set1_pd(xcoord), Y = _mm256_cvtps_pd(_mm_load_ps(y));
    const __m256d reach2 = _mm256_set1_pd(reach * reach), slack = _mm256_set1_pd(kDistanceSlack);
    const __m256d one = _mm256_set1_pd(1.0);
    const __m256d maxRd = _mm256_set1_pd(maxR);
    const TPointF *p = pts.data();
    const float *v = vals.data();
    __m256d W = _mm256_setzero_pd(), S = _mm256_setzero_pd();
    for (const BucketGrid::Span &span : WindowSpans(c0, c1, r0, r1)) {
        const std::int32_t hi = std::min(span.hi, n);
        for (std::int32_t i = span.lo; i < hi; ++i) {
            const __m256d dx = _mm256_sub_pd(X, _mm256_set1_pd(p[i].x));
            const __m256d dy = _mm256_sub_pd(Y, _mm256_set1_pd(p[i].y));
            const __m256d d2 = _mm256_add_pd(_mm256_mul_pd(dx, dx), _mm256_mul_pd(dy, dy));
            // The scalar tests negated, !(d2 > reach2) and below !(d > maxR), so that
            // NaN is treated alike.
            const __m256d inReach = _mm256_cmp_pd(d2, reach2, _CMP_NGT_UQ);
            const int reachMask = _mm256_movemask_pd(inReach);
            if (reachMask == 0)
                continue;
            // FastDistance in four lanes. Where d - e and d + e round to the same float, so
            // does d, which lies between them: the weight need not wait for them. A lane
            // too near a float boundary takes Distance.
            const __m256d d = _mm256_sqrt_pd(d2), e = _mm256_mul_pd(d, slack);
            __m128 df = _mm256_cvtpd_ps(d);
            const __m128 below = _mm256_cvtpd_ps(_mm256_sub_pd(d, e));
            const __m128 above = _mm256_cvtpd_ps(_mm256_add_pd(d, e));
            if (const int unsure =
                    _mm_movemask_ps(_mm_cmp_ps(below, above, _CMP_NEQ_UQ)) & reachMask) {
                alignas(16) float exact[4];
                _mm_store_ps(exact, df);
                for (int l = 0; l < 4; ++l)
                    if (unsure >> l & 1)
                        exact[l] = Distance(xcoord, y[l], p[i]);
                df = _mm_load_ps(exact);
            }
            const __m256d x = _mm256_cvtps_pd(df); // exact, and so is comparing it
            const __m256d take = _mm256_and_pd(inReach, _mm256_cmp_pd(x, maxRd, _CMP_NGT_UQ));
            // Weight: the same left-to-right product, then one division; entered at the
            // power, the cases below multiply as often as the loop would, without its counter.
            __m256d dp = x;
            switch (power_) {
            case 8:
                dp = _mm256_mul_pd(dp, x);
                [[fallthrough]];
            case 7:
                dp = _mm256_mul_pd(dp, x);
                [[fallthrough]];
            case 6:
                dp = _mm256_mul_pd(dp, x);
                [[fallthrough]];
            case 5:
                dp = _mm256_mul_pd(dp, x);
                [[fallthrough]];
            case 4:
                dp = _mm256_mul_pd(dp, x);
                [[fallthrough]];
            case 3:
                dp = _mm256_mul_pd(dp, x);
                [[fallthrough]];
            case 2:
                dp = _mm256_mul_pd(dp, x);
                [[fallthrough]];
            case 1:
                break;
            default:
                for (int k = 1; k < power_; ++k)
                    dp = _mm256_mul_pd(dp, x);
            }
            const __m256d w = _mm256_div_pd(one, dp);
            // A lane the sample is not for keeps its sums as they are (selected, not added
            // to: an added 0 could still change them, and 0 * an infinite value is NaN).
            W = _mm256_blendv_pd(W, _mm256_add_pd(W, w), take);
            S = _mm256_blendv_pd(S, _mm256_add_pd(S, _mm256_mul_pd(w, _mm256_set1_pd(v[i]))), take);
        }
    }
    alignas(32) double w4[4], s4[4];
    _mm256_store_pd(w4, W);
    _mm256_store_pd(s4, S);
    for (int l = 0; l < lanes; ++l)
        out[cells[l]] = w4[l] == 0 ? 0.0f : static_cast<float>(s4[l] / w4[l]);
}

namespace {

// What the loop of SumLanes8 reads.
struct WideWindow {
    const TPointF *pts;
    const float *vals;
    double slack;
    std::int32_t n;
    float xcoord;
    const float *y;     // the eight lanes' positions
    double yLow, yHigh; // the lowest and the highest of them
    double reach2;
    float maxR;
    int power;
};

// The low eight floats, as doubles. (GCC 12's plain cast warns about an undefined source
// register; the zero-masking extraction is the same instruction.)
__attribute__((target("avx512f,avx512dq"), always_inline)) inline __m512d LowHalf(__m512 v) {
    return _mm512_maskz_cvtps_pd(0xFF, _mm512_maskz_extractf32x8_ps(0xFF, v, 0));
}

// One sample's weight d^-p added to the sums of the lanes in `take`: the scalar Weight's
// product, left to right, and its division. Masked: a lane the sample is not for keeps its
// sums untouched.
template <int Power>
__attribute__((target("avx512f,avx512dq"), always_inline)) inline void
AddWeight(__m512d x, __mmask8 take, __m512d v, int power, __m512d &W, __m512d &S) {
    __m512d dp = x;
    if constexpr (Power > 0) {
        for (int k = 1; k < Power; ++k)
            dp = _mm512_mul_pd(dp, x);
    } else {
        for (int k = 1; k < power; ++k)
            dp = _mm512_mul_pd(dp, x);
    }
    const __m512d w = _mm512_div_pd(_mm512_set1_pd(1.0), dp);
    W = _mm512_mask_add_pd(W, take, W, w);
    S = _mm512_mask_add_pd(S, take, S, _mm512_mul_pd(w, v));
}

// The sums of SumLanes8 over the samples of `spans`, into W and S. Power is the whole
// power p, or 0 to read it from the window; Tiny says whether a squared distance may fall
// below kWideTiny (only where no near grid answers the cells within minR).
// The zero-masking forms with a full mask are the plain instructions; GCC 12 warns about
// the undefined source register in the plain intrinsics.
template <int Power, bool Tiny, class Spans>
__attribute__((target("avx512f,avx512dq"))) void WideSums(const WideWindow &win, const Spans &spans,
                                                          __m512d &W, __m512d &S) {
    const double X = win.xcoord;
    const __m512d Y = _mm512_maskz_cvtps_pd(0xFF, _mm256_load_ps(win.y));
    const __m512d reach2 = _mm512_set1_pd(win.reach2), tiny = _mm512_set1_pd(kWideTiny);
    const __m512d half = _mm512_set1_pd(0.5);
    const __m512d maxRd = _mm512_set1_pd(win.maxR);
    // Eight samples at a time are first measured against the lanes' column segment: a
    // block that no lane can reach is passed over whole. Its reach is widened by the
    // slack, so that no sample a lane reaches is passed over.
    const double reachOut = std::sqrt(win.reach2) + win.slack;
    const __m512d Xv = _mm512_set1_pd(X), middle = _mm512_set1_pd(0.5 * (win.yLow + win.yHigh));
    const __m512d halfSpan = _mm512_set1_pd(0.5 * (win.yHigh - win.yLow));
    const __m512d blockReach2 = _mm512_set1_pd(reachOut * reachOut * (1 + 0x1p-40));
    const __m512d zero = _mm512_setzero_pd();
    // A double has 29 bits below a float's last one: adding half of that unit and clearing
    // them rounds to the float nearest. A root that lies more than 2^10 of its units away
    // from a float midpoint rounds like the exact root: it is within a few units of the
    // root of d2, and d2 within a few of the extended sum. Adding 2^10 units more leaves
    // the rounding of every other root as it is and puts those near a midpoint at the
    // bottom of the 29 bits: below 2^11.
    const __m512i below = _mm512_set1_epi64((1 << 29) - 1);
    const __m512i up = _mm512_set1_epi64((1 << 28) + (1 << 10));
    const __m512i nearBits = _mm512_set1_epi64(((1 << 29) - 1) & ~((1 << 11) - 1));
    // Eight samples' positions come as sixteen floats, x and y in turn: these pick each.
    const __m512i evens = _mm512_set_epi32(0, 0, 0, 0, 0, 0, 0, 0, 14, 12, 10, 8, 6, 4, 2, 0);
    const __m512i odds = _mm512_set_epi32(0, 0, 0, 0, 0, 0, 0, 0, 15, 13, 11, 9, 7, 5, 3, 1);
    const float *xy = &win.pts[0].x;
    // The weight of each sample is added while the next one's root is worked out: its
    // inputs are ready by then, so the long chain of the root and the one of the weight
    // need not wait in the scheduler together.
    __m512d pendingX = _mm512_set1_pd(1.0), pendingV = pendingX;
    __mmask8 pendingTake = 0;
    for (const auto &span : spans) {
        const std::int32_t hi = std::min(span.hi, win.n);
        for (std::int32_t block = span.lo; block < hi; block += 8) {
            const std::int32_t end = std::min(block + 8, hi);
            const __mmask8 present = static_cast<__mmask8>((1u << (end - block)) - 1);
            const __m512 pair = _mm512_maskz_loadu_ps(
                static_cast<__mmask16>((1u << (2 * (end - block))) - 1), xy + 2 * block);
            const __m512d bx = LowHalf(_mm512_maskz_permutexvar_ps(0xFFFF, evens, pair));
            const __m512d by = LowHalf(_mm512_maskz_permutexvar_ps(0xFFFF, odds, pair));
            const __m512d ddx = _mm512_sub_pd(Xv, bx);
            const __m512d ddy = _mm512_maskz_max_pd(
                0xFF, _mm512_sub_pd(_mm512_abs_pd(_mm512_sub_pd(by, middle)), halfSpan), zero);
            const __m512d dd = _mm512_fmadd_pd(ddx, ddx, _mm512_mul_pd(ddy, ddy));
            if (_mm512_mask_cmp_pd_mask(present, dd, blockReach2, _CMP_NGT_UQ) == 0)
                continue;
            // Per sample of the block: dx * dx as the scalar loop squares it, y and the depth.
            alignas(64) double blockDx2[8], blockY[8], blockV[8];
            _mm512_store_pd(blockDx2, _mm512_mul_pd(ddx, ddx));
            _mm512_store_pd(blockY, by);
            _mm512_store_pd(blockV, LowHalf(_mm512_maskz_loadu_ps(present, win.vals + block)));
            for (std::int32_t i = block; i < end; ++i) {
                const std::int32_t k = i - block;
                const __m512d dy = _mm512_sub_pd(Y, _mm512_set1_pd(blockY[k]));
                const __m512d d2 = _mm512_fmadd_pd(dy, dy, _mm512_set1_pd(blockDx2[k]));
                // As SumLanes: !(d2 > reach2), so that NaN is treated alike.
                const __mmask8 inReach = _mm512_cmp_pd_mask(d2, reach2, _CMP_NGT_UQ);
                if (inReach == 0)
                    continue;
                // The root by two Newton steps from the 14-bit estimate.
                const __m512d e0 = _mm512_maskz_rsqrt14_pd(0xFF, d2);
                const __m512d s0 = _mm512_mul_pd(d2, e0), h0 = _mm512_mul_pd(e0, half);
                const __m512d g = _mm512_fnmadd_pd(s0, h0, half);
                const __m512d s1 = _mm512_fmadd_pd(s0, g, s0), h1 = _mm512_fmadd_pd(h0, g, h0);
                const __m512d root = _mm512_fmadd_pd(h1, _mm512_fnmadd_pd(s1, s1, d2), s1);
                AddWeight<Power>(pendingX, pendingTake, pendingV, win.power, W, S);
                const __m512i rounded = _mm512_add_epi64(_mm512_castpd_si512(root), up);
                __mmask8 unsure = _mm512_mask_testn_epi64_mask(inReach, rounded, nearBits);
                if constexpr (Tiny)
                    unsure |= _mm512_mask_cmp_pd_mask(inReach, d2, tiny, _CMP_NGE_UQ);
                __m512d x = _mm512_castsi512_pd(_mm512_maskz_andnot_epi64(0xFF, below, rounded));
                if (unsure) {
                    alignas(64) double exact[8];
                    _mm512_store_pd(exact, x);
                    for (int l = 0; l < 8; ++l)
                        if (unsure >> l & 1)
                            exact[l] = ExtendedDistance(win.xcoord, win.y[l], win.pts[i]);
                    x = _mm512_load_pd(exact);
                }
                pendingTake = _mm512_mask_cmp_pd_mask(inReach, x, maxRd, _CMP_NGT_UQ);
                pendingX = x;
                pendingV = _mm512_set1_pd(blockV[k]);
            }
        }
    }
    AddWeight<Power>(pendingX, pendingTake, pendingV, win.power, W, S);
}

} // namespace

// SumLanes for eight positions with AVX-512, each lane again getting the scalar loop's bits.
// The divider, which the square root and the weight's division would share, is the limit
// of SumLanes; here the root comes from the multipliers instead, with a test that tells
// when it rounds to the float Distance gives.
__attribute__((target("avx512f,avx512dq"))) void
TShepardInterp::SumLanes8(float xcoord, const float *ycoords, const std::int32_t *cells, int lanes,
                          float *out) const {
    alignas(32) float y[8];
    for (int l = 0; l < 8; ++l)
        y[l] = ycoords[cells[std::min(l, lanes - 1)]]; // a spare lane repeats the last cell
    const float yLow = *std::min_element(y, y + 8), yHigh = *std::max_element(y, y + 8);
    // Every lane's cell has buckets within reach; their union spans the rows of the lowest
    // and the highest, and the columns, which follow x alone.
    std::int64_t c0 = 0, c1 = 0, r0 = 0, r1 = 0, a, b;
    far_.Range(xcoord, yLow, maxR * kRadiusMargin, c0, c1, r0, b);
    far_.Range(xcoord, yHigh, maxR * kRadiusMargin, c0, c1, a, r1);
    const double reach = static_cast<double>(maxR) * kRadiusMargin;
    const WideWindow win{pts.data(), vals.data(), wideSlack_,    n,    xcoord, y,
                         yLow,       yHigh,       reach * reach, maxR, power_};
    const auto &spans = WindowSpans(c0, c1, r0, r1);
    // With minR above 2^-100 every sample the lanes see is at least that far away.
    const bool tiny = !(static_cast<double>(minR) > 0x1p-100);
    __m512d W = _mm512_setzero_pd(), S = _mm512_setzero_pd();
    if (tiny)
        WideSums<0, true>(win, spans, W, S);
    else if (power_ == 5)
        WideSums<5, false>(win, spans, W, S);
    else if (power_ == 2)
        WideSums<2, false>(win, spans, W, S);
    else if (power_ == 3)
        WideSums<3, false>(win, spans, W, S);
    else if (power_ == 4)
        WideSums<4, false>(win, spans, W, S);
    else if (power_ == 6)
        WideSums<6, false>(win, spans, W, S);
    else if (power_ == 7)
        WideSums<7, false>(win, spans, W, S);
    else if (power_ == 8)
        WideSums<8, false>(win, spans, W, S);
    else
        WideSums<0, false>(win, spans, W, S);
    alignas(64) double w8[8], s8[8];
    _mm512_store_pd(w8, W);
    _mm512_store_pd(s8, S);
    for (int l = 0; l < lanes; ++l)
        out[cells[l]] = w8[l] == 0 ? 0.0f : static_cast<float>(s8[l] / w8[l]);
}
#endif

} // namespace depth
