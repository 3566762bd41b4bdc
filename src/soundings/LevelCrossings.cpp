// The crossing search of the level estimate (see LevelCrossings.h).
#include "soundings/LevelCrossings.h"

#include "support/Workers.h"

#include <thread>
#include <tuple>
#include <utility>

namespace soundings::crossings {

namespace {

// Points each side of a slope fit at most, so a boat lying still cannot make it quadratic.
constexpr std::size_t kMaxWindowSide = 64;

// A slope fitted to single soundings needs this many of them, the sounding included...
constexpr std::size_t kMinPlanePoints = 4;
// ... spread this far (m, standard deviation) along a line for a slope along it, and as
// far across it too for a plane.
constexpr double kMinPlaneSpreadM = 0.5;

} // namespace

// Appends the segment's soundings to `out`, then slides a window over their cumulative distance
// along the track. `lo` and `hi` bound the points within `window` metres and kMaxWindowSide places
// of point i. The range is then widened to at least one neighbour each side. The least-squares
// slope of depth against distance becomes the gradient, in cm per metre because depths are cm and
// the plane is metric.
void AddSegment(const model::TGPXtrkseg &segment, const support::TLocalPlane &proj,
                std::uint32_t survey, double window, std::vector<TSounding> &out) {
    // Index k of `along` is sounding out[begin + k]; soundings of earlier segments stay untouched.
    const std::size_t begin = out.size();
    std::vector<double> along;
    for (const auto &p : segment.Items()) {
        if (!model::IsSounding(segment, *p, kBottom))
            continue;
        // Gradient starts infinite, so a sounding this fit gives no slope is left for
        // PlaneGradients.
        TSounding s{proj.X(p->Longitude), proj.Y(p->Latitude), kInf, static_cast<float>(p->HBdepth),
                    survey};
        // out.back() is this segment's previous sounding, because `along` is non-empty only after
        // one has been pushed here.
        along.push_back(
            along.empty() ? 0 : along.back() + std::hypot(s.X - out.back().X, s.Y - out.back().Y));
        out.push_back(s);
    }
    const std::size_t n = along.size();
    std::size_t lo = 0, hi = 0;
    for (std::size_t i = 0; i < n; ++i) {
        // lo only moves forward as i grows, so the scan stays linear. Example with window 10 and
        // along 0, 4, 9, 15 at i = 3: lo passes 0 and 4 (15 - 0 and 15 - 4 exceed 10) and stops at
        // 9 (15 - 9 = 6).
        while (lo < i && (along[i] - along[lo] > window || i - lo > kMaxWindowSide))
            ++lo;
        // hi never falls behind i, so the forward scan resumes where it stopped.
        hi = std::max(hi, i);
        while (hi + 1 < n && along[hi + 1] - along[i] <= window && hi + 1 - i <= kMaxWindowSide)
            ++hi;
        // Even when the window is empty on one side, a and b still reach i - 1 and i + 1. A lone
        // point (n = 1) gives a == b and keeps its infinite gradient.
        const std::size_t a = i > 0 ? std::min(lo, i - 1) : 0;
        const std::size_t b = i + 1 < n ? std::max(hi, i + 1) : i;
        if (b == a)
            continue;
        // Distances are taken relative to point i to keep the sums small; ms and md are the means
        // of distance and depth over a..b.
        double ms = 0, md = 0;
        for (std::size_t k = a; k <= b; ++k)
            ms += along[k] - along[i], md += out[begin + k].Depth;
        ms /= static_cast<double>(b - a + 1), md /= static_cast<double>(b - a + 1);
        double sxx = 0, sxy = 0;
        for (std::size_t k = a; k <= b; ++k) {
            const double ds = along[k] - along[i] - ms;
            sxx += ds * ds, sxy += ds * (out[begin + k].Depth - md);
        }
        if (sxx > 1e-4) // points closer than about a centimetre tell no slope
            out[begin + i].Gradient = std::abs(sxy / sxx);
    }
}

void PlaneGradients(std::vector<TSounding> &pts, double window) {
    // A window that is zero, negative or NaN leaves every gradient as it is.
    if (!(window > 0))
        return;
    struct TEntry {
        std::uint32_t Survey;
        std::int64_t X, Y; // the cell
        std::uint32_t Index;
        bool operator<(const TEntry &o) const {
            return std::tie(Survey, X, Y, Index) < std::tie(o.Survey, o.X, o.Y, o.Index);
        }
    };
    std::vector<bool> wanted; // surveys with a sounding of unknown slope
    for (const TSounding &p : pts)
        if (std::isinf(p.Gradient)) {
            // Sized by the highest survey with an unknown slope; surveys above it are not wanted.
            if (wanted.size() <= p.Survey)
                wanted.resize(p.Survey + 1, false);
            wanted[p.Survey] = true;
        }
    if (wanted.empty())
        return;
    std::vector<TEntry> cells;
    // Every sounding of a wanted survey goes in, slope known or not, because each can serve as a
    // neighbour.
    for (std::size_t i = 0; i < pts.size(); ++i)
        if (pts[i].Survey < wanted.size() && wanted[pts[i].Survey])
            cells.push_back({pts[i].Survey, CellCoord(pts[i].X, window),
                             CellCoord(pts[i].Y, window), static_cast<std::uint32_t>(i)});
    // Sorted by survey, then cell, then index. One survey's cell is therefore a contiguous run
    // that lower_bound finds with Index 0.
    std::sort(cells.begin(), cells.end());
    const double r2 = window * window, minSpread2 = kMinPlaneSpreadM * kMinPlaneSpreadM;
    // Each of the nine cells gives at most `cap` entries in index order. Entries past the cap are
    // not read even when nearer.
    const std::size_t cap = 2 * kMaxWindowSide;
    for (TSounding &p : pts) {
        if (!std::isinf(p.Gradient))
            continue;
        // Cells are `window` wide, so every point within `window` lies in the 3x3 block around the
        // sounding's cell.
        const std::int64_t cx = CellCoord(p.X, window), cy = CellCoord(p.Y, window);
        std::size_t n = 0;
        double sx = 0, sy = 0, sz = 0, sxx = 0, sxy = 0, syy = 0, sxz = 0, syz = 0;
        for (std::int64_t dy = -1; dy <= 1; ++dy)
            for (std::int64_t dx = -1; dx <= 1; ++dx) {
                auto it = std::lower_bound(cells.begin(), cells.end(),
                                           TEntry{p.Survey, cx + dx, cy + dy, 0});
                for (std::size_t taken = 0; it != cells.end() && it->Survey == p.Survey &&
                                            it->X == cx + dx && it->Y == cy + dy && taken < cap;
                     ++it, ++taken) {
                    const TSounding &o = pts[it->Index];
                    const double x = o.X - p.X, y = o.Y - p.Y, z = o.Depth - p.Depth;
                    // `taken` counts entries read, those out of reach included, so the cap bounds
                    // the work per cell.
                    if (x * x + y * y > r2)
                        continue;
                    ++n;
                    sx += x, sy += y, sz += z;
                    sxx += x * x, sxy += x * y, syy += y * y, sxz += x * z, syz += y * z;
                }
            }
        // The sounding itself is among the n at zero offset, so 4 points means three neighbours.
        if (n < kMinPlanePoints)
            continue;
        const double k = static_cast<double>(n);
        // The centred sums: the scatter of the positions and their covariance with depth.
        const double cxx = sxx - sx * sx / k, cxy = sxy - sx * sy / k, cyy = syy - sy * sy / k;
        const double cxz = sxz - sx * sz / k, cyz = syz - sy * sz / k;
        // half ± root are the eigenvalues of the 2x2 scatter matrix. Example: cxx 8, cyy 2, cxy 0
        // give 8 and 2. Divided by k, they are the variances along and across the widest
        // direction.
        const double half = (cxx + cyy) / 2;
        const double root = std::hypot((cxx - cyy) / 2, cxy);
        const double widest = half + root, narrowest = half - root; // of the scatter
        // When the spread is at least kMinPlaneSpreadM both ways, the 2x2 normal equations are
        // solved by Cramer's rule for the depth slopes along x and y. The gradient is the length
        // of that vector, and det = widest * narrowest is positive here.
        if (narrowest / k >= minSpread2) {
            const double det = cxx * cyy - cxy * cxy;
            p.Gradient = std::hypot((cyy * cxz - cxy * cyz) / det, (cxx * cyz - cxy * cxz) / det);
        } else if (widest / k >= minSpread2) {
            // Along the widest direction (ux, uy) only.
            double ux = cxy, uy = widest - cxx;
            // (cxy, widest - cxx) is an eigenvector for `widest`. It vanishes when cxy is 0 and
            // cxx is the larger, so the x or y axis is then taken directly.
            if (std::hypot(ux, uy) < 1e-12 * widest)
                ux = cxx >= cyy ? 1 : 0, uy = cxx >= cyy ? 0 : 1;
            const double length = std::hypot(ux, uy);
            // The covariance of depth along the unit direction divided by the scatter along it:
            // the absolute slope of depth along that line.
            p.Gradient = std::abs(ux * cxz + uy * cyz) / length / widest;
        }
    }
}

namespace {

// The pairs found from soundings begin .. end - 1 (of survey A).
void FindPairs(const std::vector<TSounding> &pts, const TCellIndex &index, std::size_t surveys,
               const TLevelSettings &settings, std::size_t begin, std::size_t end, TLinks &links) {
    const double r2 = settings.MaxPairDistanceM * settings.MaxPairDistanceM;
    const double steep = settings.MaxGradientCmPerM;
    // Per survey B, bestD2 and bestQ hold the nearest candidate for the current sounding.
    // `touched` lists the surveys set, so only those are reset afterwards.
    std::vector<double> bestD2(surveys, kInf);
    std::vector<std::uint32_t> bestQ(surveys);
    std::vector<std::uint32_t> touched;
    for (std::size_t i = begin; i < end; ++i) {
        const TSounding &p = pts[i];
        // EstimateLevelOffsets builds the index with cells MaxPairDistanceM wide, so the 3x3 block
        // holds every sounding within reach.
        const std::int64_t cx = CellCoord(p.X, index.Cell()), cy = CellCoord(p.Y, index.Cell());
        for (std::int64_t dy = -1; dy <= 1; ++dy)
            for (std::int64_t dx = -1; dx <= 1; ++dx) {
                const TCellIndex::TCell *c = index.Find(cx + dx, cy + dy);
                if (!c)
                    continue;
                // A cell is sorted by survey: only its tail holds surveys after A's.
                for (std::uint32_t q = c->End; q-- > c->Begin;) {
                    const TSounding &o = index.Points()[q];
                    // Only surveys after A's are taken, so each pair of surveys is searched from
                    // its lower survey alone.
                    if (o.Survey <= p.Survey)
                        break;
                    const double d2 = (o.X - p.X) * (o.X - p.X) + (o.Y - p.Y) * (o.Y - p.Y);
                    // A tie keeps the candidate seen first.
                    if (d2 > r2 || d2 >= bestD2[o.Survey])
                        continue;
                    // This is the survey's first candidate for this sounding, so it is noted for
                    // the reset.
                    if (bestD2[o.Survey] == kInf)
                        touched.push_back(o.Survey);
                    bestD2[o.Survey] = d2, bestQ[o.Survey] = q;
                }
            }
        for (std::uint32_t b : touched) {
            const TSounding &o = index.Points()[bestQ[b]];
            // The key is a * surveys + b; EstimateLevelOffsets splits it back with / and %.
            TPairs &pairs = links[p.Survey * static_cast<std::uint64_t>(surveys) + b];
            // An infinite gradient fails both slope tests. Example with steep 5: p 3 and o unknown
            // count as NoSlope; p 7 and o unknown count as Steep, since a known steep slope
            // settles it.
            if (p.Gradient <= steep && o.Gradient <= steep) {
                pairs.Diff.push_back(p.Depth - o.Depth);
                pairs.PartnerB.push_back(bestQ[b]);
            } else if ((std::isfinite(p.Gradient) && p.Gradient > steep) ||
                       (std::isfinite(o.Gradient) && o.Gradient > steep)) {
                ++pairs.Steep;
            } else {
                ++pairs.NoSlope;
            }
            // Reset for the next sounding of A.
            bestD2[b] = kInf;
        }
        touched.clear();
    }
}

} // namespace

TLinks FindAllPairs(const std::vector<TSounding> &pts, const TCellIndex &index, std::size_t surveys,
                    const TLevelSettings &settings) {
    // Threads 0 or less means one thread per hardware thread.
    std::size_t threads = settings.Threads > 0 ? static_cast<std::size_t>(settings.Threads)
                                               : std::thread::hardware_concurrency();
    // At most one thread per 10000 soundings and at most 64, never fewer than one. Example: 25000
    // soundings on 8 hardware threads give min(8, 2) = 2 threads.
    threads = std::clamp<std::size_t>(std::min(threads, pts.size() / 10000), 1, 64);
    std::vector<TLinks> parts(threads);
    support::RunWorkers(static_cast<int>(threads), [&](int w) {
        const std::size_t t = static_cast<std::size_t>(w);
        // Thread t takes soundings [size * t / threads, size * (t + 1) / threads). These parts are
        // contiguous and together cover every sounding.
        FindPairs(pts, index, surveys, settings, pts.size() * t / threads,
                  pts.size() * (t + 1) / threads, parts[t]);
    });
    // Appending part t after the earlier parts keeps each key's Diff and PartnerB in increasing
    // sounding index.
    TLinks links = std::move(parts[0]);
    for (std::size_t t = 1; t < threads; ++t)
        for (auto &[key, part] : parts[t]) {
            TPairs &all = links[key];
            all.Diff.insert(all.Diff.end(), part.Diff.begin(), part.Diff.end());
            all.PartnerB.insert(all.PartnerB.end(), part.PartnerB.begin(), part.PartnerB.end());
            all.Steep += part.Steep;
            all.NoSlope += part.NoSlope;
        }
    return links;
}

} // namespace soundings::crossings
