/*
 * Lays out survey lines in a plane of metres. ParallelLines turns every ring edge into a frame
 * where U runs along the heading and V to its right, spreads the lines evenly over the rings' V
 * extent, and takes each line's water from its sorted even-odd crossings. It then subtracts the
 * stretches that lie within the margin of any edge. Boustrophedon and ShortestTour order the
 * resulting paths and set their direction, RouteLength measures a route, Simplified thins a traced
 * path, and LongAxisHeading gives a default heading from the principal axis of the points.
 */
#include "pipeline/SurveyLines.h"

#include "support/Error.h"
#include "support/Geodesy.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <string>

namespace pipeline {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

double Distance(TXY a, TXY b) {
    return std::hypot(a.X - b.X, a.Y - b.Y);
}

// A point in the frame of the lines: U along them, V across them (to the right).
struct TUV {
    double U = 0, V = 0;
};

// A closed range of U that is empty by default, with Lo above Hi. Testing !(Lo <= Hi) also counts
// an interval with a NaN bound as empty. Extend takes the hull, which equals the union only when
// the two intervals overlap or touch.
struct TInterval {
    double Lo = kInf, Hi = -kInf;
    bool Empty() const { return !(Lo <= Hi); }
    void Extend(TInterval o) {
        if (o.Empty())
            return;
        Lo = std::min(Lo, o.Lo);
        Hi = std::max(Hi, o.Hi);
    }
    TInterval Intersect(TInterval o) const { return {std::max(Lo, o.Lo), std::min(Hi, o.Hi)}; }
};

// The t where a * t + b lies in [lo, hi].
TInterval Solve(double a, double b, double lo, double hi) {
    // With a slope near zero the expression is just b, so either every t qualifies or none does,
    // and dividing by a would blow up.
    if (std::abs(a) < 1e-12)
        return b >= lo && b <= hi ? TInterval{-kInf, kInf} : TInterval{};
    // A negative a swaps the bounds, hence the min and max. For example, a = -2, b = 4 and [0, 2]
    // give t1 = 2 and t2 = 1, so the result is [1, 2].
    const double t1 = (lo - b) / a, t2 = (hi - b) / a;
    return {std::min(t1, t2), std::max(t1, t2)};
}

// Where the line V = c runs within `r` of the edge p-q: the stadium around the edge is
// convex, so its two end discs and its middle rectangle together give one interval.
TInterval NearEdge(TUV p, TUV q, double c, double r) {
    TInterval out;
    for (TUV o : {p, q}) {
        const double dv = c - o.V;
        if (std::abs(dv) < r) {
            const double h = std::sqrt(r * r - dv * dv);
            out.Extend({o.U - h, o.U + h});
        }
    }
    // The middle rectangle: the point (t, c) projects to s along the edge and w across it, and it
    // lies inside when s is in [0, L] and w is in [-r, r]. A zero-length edge has only its discs.
    // Because the stadium is convex, the hull of these parts is the exact cut.
    const double L = std::hypot(q.U - p.U, q.V - p.V);
    if (L > 0) {
        const double eu = (q.U - p.U) / L, ev = (q.V - p.V) / L;
        // Along the edge (s) and across it (w), both linear in t for the point (t, c).
        const double dv = c - p.V;
        const TInterval along = Solve(eu, -p.U * eu + dv * ev, 0, L);
        const TInterval across = Solve(-ev, p.U * ev + dv * eu, -r, r);
        out.Extend(along.Intersect(across));
    }
    return out;
}

// The parts of `water` (sorted, disjoint) outside every interval of `cut`.
std::vector<TInterval> Subtract(const std::vector<TInterval> &water, std::vector<TInterval> cut) {
    // Cuts arrive unsorted and may overlap. Sorting by Lo allows one sweep, and taking the max
    // keeps from from moving back. For example, water [0, 10] with cuts [3, 6] and [2, 4] leaves
    // [0, 2] and [6, 10].
    std::sort(cut.begin(), cut.end(), [](TInterval a, TInterval b) { return a.Lo < b.Lo; });
    std::vector<TInterval> out;
    for (TInterval w : water) {
        double from = w.Lo;
        for (TInterval c : cut) {
            if (c.Hi <= from)
                continue;
            // Sorted cuts starting at or beyond this water's end cannot touch it, so the scan
            // stops; the next water piece rescans the cuts from the start.
            if (c.Lo >= w.Hi)
                break;
            if (c.Lo > from)
                out.push_back({from, c.Lo});
            from = std::max(from, c.Hi);
        }
        if (from < w.Hi)
            out.push_back({from, w.Hi});
    }
    return out;
}

struct TEdge {
    TUV P, Q;
};

} // namespace

double PathLength(const TPath &path) {
    double length = 0;
    for (std::size_t i = 1; i < path.size(); ++i)
        length += Distance(path[i - 1], path[i]);
    return length;
}

TPath Reversed(TPath path) {
    std::reverse(path.begin(), path.end());
    return path;
}

TXY HeadingDirection(double headingDeg) {
    const double a = headingDeg * support::kRadiansPerDegree;
    return {std::sin(a), std::cos(a)};
}

std::vector<std::vector<TPath>> ParallelLines(std::span<const TRing> rings, double headingDeg,
                                              double spacing, double margin, double minLength) {
    const TXY d = HeadingDirection(headingDeg);
    const TXY n{d.Y, -d.X}; // to the right of the heading
    // d and n are orthonormal, so this is a rotation: metres are kept, and a point comes back as U
    // * d + V * n.
    auto toUV = [&](TXY p) { return TUV{p.X * d.X + p.Y * d.Y, p.X * n.X + p.Y * n.Y}; };

    std::vector<TEdge> edges;
    double vMin = kInf, vMax = -kInf;
    for (const TRing &ring : rings)
        for (std::size_t i = 0; i < ring.size(); ++i) {
            // The modulo closes each ring with its last-to-first edge. Every point is the P of one
            // edge, so vMin and vMax see all the points.
            const TUV p = toUV(ring[i]), q = toUV(ring[(i + 1) % ring.size()]);
            edges.push_back({p, q});
            vMin = std::min(vMin, p.V);
            vMax = std::max(vMax, p.V);
        }
    if (edges.empty() || !(spacing > 0))
        return {};
    // An extent of 95 m at a spacing of 10 needs ceil(9.5) = 10 lines, and a flat extent still
    // gets one. The limit is checked before the cast to int.
    const double lines = std::max(1.0, std::ceil((vMax - vMin) / spacing));
    if (lines > kMostPlanLines)
        throw support::Error(
            "A spacing of " + std::to_string(spacing) + " m needs " +
            std::to_string(static_cast<long>(lines)) + " lines across this lake; " + "at most " +
            std::to_string(kMostPlanLines) + " are planned: choose a wider spacing.");
    const int count = static_cast<int>(lines);
    const double first = (vMin + vMax) / 2 - (count - 1) * spacing / 2;

    // Each edge goes to the lines it can reach (crossing it or within the margin of it).
    std::vector<std::vector<int>> near(static_cast<std::size_t>(count));
    for (std::size_t e = 0; e < edges.size(); ++e) {
        const double lo = std::min(edges[e].P.V, edges[e].Q.V) - margin,
                     hi = std::max(edges[e].P.V, edges[e].Q.V) + margin;
        const int kLo = std::max(0, static_cast<int>(std::ceil((lo - first) / spacing)));
        const int kHi = std::min(count - 1, static_cast<int>(std::floor((hi - first) / spacing)));
        for (int k = kLo; k <= kHi; ++k)
            near[static_cast<std::size_t>(k)].push_back(static_cast<int>(e));
    }

    std::vector<std::vector<TPath>> out(static_cast<std::size_t>(count));
    for (int k = 0; k < count; ++k) {
        const double c = first + k * spacing;
        std::vector<double> crossings;
        std::vector<TInterval> cut;
        for (int e : near[static_cast<std::size_t>(k)]) {
            const TUV p = edges[static_cast<std::size_t>(e)].P,
                      q = edges[static_cast<std::size_t>(e)].Q;
            // The half-open test counts a vertex lying exactly on the line once, and it skips
            // edges parallel to the line, so q.V never equals p.V in the division.
            if ((p.V > c) != (q.V > c))
                crossings.push_back(p.U + (c - p.V) * (q.U - p.U) / (q.V - p.V));
            if (margin > 0) {
                const TInterval near = NearEdge(p, q, c, margin);
                if (!near.Empty())
                    cut.push_back(near);
            }
        }
        // Even-odd rule: sorted crossings pair up as entry and exit, so islands leave holes. An
        // unpaired last crossing is dropped by the loop bound.
        std::sort(crossings.begin(), crossings.end());
        std::vector<TInterval> water;
        for (std::size_t i = 0; i + 1 < crossings.size(); i += 2)
            water.push_back({crossings[i], crossings[i + 1]});
        for (TInterval piece : Subtract(water, std::move(cut)))
            if (piece.Hi - piece.Lo >= minLength)
                out[static_cast<std::size_t>(k)].push_back(
                    TPath{{piece.Lo * d.X + c * n.X, piece.Lo * d.Y + c * n.Y},
                          {piece.Hi * d.X + c * n.X, piece.Hi * d.Y + c * n.Y}});
    }
    return out;
}

std::vector<TPath> Boustrophedon(const std::vector<std::vector<TPath>> &lines, const TXY *from) {
    std::vector<TPath> out;
    for (const std::vector<TPath> &line : lines) {
        if (line.empty())
            continue;
        // Unless from is given, the first nonempty line is driven as returned. Any other line is
        // reversed when its far end is nearer to the current position, and reversing flips both
        // the order of its pieces and each piece.
        const bool reverse = (from || !out.empty()) && [&] {
            const TXY at = out.empty() ? *from : out.back().back();
            return Distance(at, line.back().back()) < Distance(at, line.front().front());
        }();
        if (reverse)
            for (auto r = line.rbegin(); r != line.rend(); ++r)
                out.push_back(Reversed(*r));
        else
            out.insert(out.end(), line.begin(), line.end());
    }
    return out;
}

std::vector<TPath> ShortestTour(std::vector<TPath> paths, TXY start) {
    // Nearest end first.
    std::vector<TPath> tour;
    tour.reserve(paths.size());
    TXY at = start;
    // Greedy step: scan both ends of every remaining path and take the strictly nearest, so ties
    // go to the earlier one. Entering at a path's back means driving it reversed. Swap-and-pop
    // removes the chosen path without shifting the rest.
    while (!paths.empty()) {
        std::size_t best = 0;
        bool flip = false;
        double bestD = kInf;
        for (std::size_t i = 0; i < paths.size(); ++i)
            for (bool f : {false, true}) {
                const double dist = Distance(at, f ? paths[i].back() : paths[i].front());
                if (dist < bestD)
                    bestD = dist, best = i, flip = f;
            }
        tour.push_back(flip ? Reversed(std::move(paths[best])) : std::move(paths[best]));
        at = tour.back().back();
        paths[best] = std::move(paths.back());
        paths.pop_back();
    }
    // 2-opt: driving a stretch backwards (each path reversed) where that shortens the legs.
    const std::size_t n = tour.size();
    // Reversing tour[i..j] and each path in it keeps every path's length, so only two legs change:
    // before→i.front and j.back→(j+1).front become before→j.back and i.front→(j+1).front. The last
    // path has no following leg. Passes stop once none improves, or after 50.
    for (int pass = 0; pass < 50; ++pass) {
        bool improved = false;
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = i + 1; j < n; ++j) {
                const TXY before = i == 0 ? start : tour[i - 1].back();
                double gain = Distance(before, tour[i].front()) - Distance(before, tour[j].back());
                if (j + 1 < n)
                    gain += Distance(tour[j].back(), tour[j + 1].front()) -
                            Distance(tour[i].front(), tour[j + 1].front());
                if (gain > 1e-9) {
                    std::reverse(tour.begin() + static_cast<std::ptrdiff_t>(i),
                                 tour.begin() + static_cast<std::ptrdiff_t>(j) + 1);
                    for (std::size_t r = i; r <= j; ++r)
                        std::reverse(tour[r].begin(), tour[r].end());
                    improved = true;
                }
            }
        if (!improved)
            break;
    }
    return tour;
}

// A leg is added only between neighbours that both have points; an empty path breaks the chain
// instead of being bridged.
double RouteLength(std::span<const TPath> route) {
    double length = 0;
    for (std::size_t i = 0; i < route.size(); ++i) {
        length += PathLength(route[i]);
        if (i > 0 && !route[i - 1].empty() && !route[i].empty())
            length += Distance(route[i - 1].back(), route[i].front());
    }
    return length;
}

TPath Simplified(const TPath &path, double tolerance) {
    if (path.size() < 3)
        return path;
    std::vector<char> keep(path.size(), 0);
    keep.front() = keep.back() = 1;
    std::vector<std::pair<std::size_t, std::size_t>> stack{{0, path.size() - 1}};
    while (!stack.empty()) {
        const auto [a, b] = stack.back();
        stack.pop_back();
        const TXY p = path[a], q = path[b];
        const double dx = q.X - p.X, dy = q.Y - p.Y, L2 = dx * dx + dy * dy;
        double worst = -1;
        std::size_t at = a;
        for (std::size_t i = a + 1; i < b; ++i) {
            // Measures the distance to the segment, not to the infinite line: the clamp measures
            // points beyond an end to that end, and when a and b coincide, as on a closed lap, L2
            // = 0 and every point is measured to a. For example, (5, 1) between (0, 0) and (10, 0)
            // is 1 away, so it stays at tolerance 0.5.
            double t = L2 > 0 ? ((path[i].X - p.X) * dx + (path[i].Y - p.Y) * dy) / L2 : 0;
            t = std::clamp(t, 0.0, 1.0);
            const double d = std::hypot(path[i].X - p.X - t * dx, path[i].Y - p.Y - t * dy);
            if (d > worst)
                worst = d, at = i;
        }
        if (worst > tolerance) {
            keep[at] = 1;
            stack.push_back({a, at});
            stack.push_back({at, b});
        }
    }
    TPath out;
    for (std::size_t i = 0; i < path.size(); ++i)
        if (keep[i])
            out.push_back(path[i]);
    return out;
}

double LongAxisHeading(std::span<const TXY> points) {
    if (points.empty())
        return 0;
    double mx = 0, my = 0;
    for (TXY p : points)
        mx += p.X, my += p.Y;
    mx /= static_cast<double>(points.size());
    my /= static_cast<double>(points.size());
    double sxx = 0, syy = 0, sxy = 0;
    for (TXY p : points) {
        sxx += (p.X - mx) * (p.X - mx);
        syy += (p.Y - my) * (p.Y - my);
        sxy += (p.X - mx) * (p.Y - my);
    }
    // Finds the major axis of the covariance as an angle from east, counter-clockwise, and
    // atan2(cos, sin) turns it into degrees clockwise from north. Points along y = x give sxx =
    // syy, theta = 45 and a heading of 45.
    const double theta = 0.5 * std::atan2(2 * sxy, sxx - syy); // from east, counter-clockwise
    double heading = std::atan2(std::cos(theta), std::sin(theta)) / support::kRadiansPerDegree;
    // An axis has no direction, so the heading is folded into [0, 180); since atan2 stays above
    // -180, adding 360 keeps the argument positive. Identical points give theta 0 and a heading of
    // 90.
    heading = std::fmod(heading + 360, 180);
    return heading;
}

} // namespace pipeline
