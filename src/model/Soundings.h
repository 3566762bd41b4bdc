// What a sounding is, the loops over the soundings of a document, and what is counted and
// measured of them.
#pragma once

#include "model/GPX.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace model {

// A position on the globe: latitude within ±90°, longitude within ±180° (NaN is nowhere).
inline bool OnTheGlobe(double latitude, double longitude) {
    return std::fabs(latitude) <= 90 && std::fabs(longitude) <= 180;
}

// Deeper than any sea: a depth beyond it either way, or one that is not a number, is a
// fault of the file, not a reading.
constexpr double kDeepestWaterCm = 1200000; // 12,000 m

inline bool PossibleDepth(double centimetres) {
    return std::fabs(centimetres) <= kDeepestWaterCm;
}

// What the readers leave out of what a file holds: the points off the globe, and the
// depths no water has (their points stay, without a depth, as a point whose depth text
// cannot be read does).
struct TImplausible {
    std::int64_t OffTheGlobe = 0;
    std::int64_t ImpossibleDepths = 0;
};

// Takes the points off the globe out of the list and clears the depths no water has,
// counting both; the list stays, empty or not.
void DropImplausible(TGPXwptList &list, TImplausible &dropped);
// The same over the waypoints, every route and every track segment.
void DropImplausible(TGPX &doc, TImplausible &dropped);

// A point holds a depth when it is deeper than 0: 0 is no reading, and a negative or NaN
// depth is none either.
inline bool HasDepth(const TPoint4D2 &p) {
    return p.HBdepth > 0;
}

// A segment of soundings has a maxdepth. One without is an outline (a shore, an island):
// its points are a line on the map, whatever depth they hold.
inline bool IsSoundingSegment(const TGPXtrkseg &segment) {
    return segment.maxdepth != 0;
}

// A sounding is a point with a depth in a segment of soundings, not flagged as a spike (a
// spike is kept for the user to judge, but tells nothing of the bottom). Some steps widen
// or narrow the rule, each for its own reason:
struct TSoundingRule {
    // Spikes count too: a survey counts its soundings whatever their flags, and a
    // segment's maxdepth keeps them so that a segment of spikes never becomes an outline.
    bool Spikes = false;
    // The points of every segment count, maxdepth or not: the depths that set a segment's
    // maxdepth cannot ask for it.
    bool AnySegment = false;
    // Every depth counts, 0 and below too: an offset given at load can lift soundings to
    // the surface or above it, and the samples of a chart take them as they are.
    bool AnyDepth = false;
    // Only depths a float holds, at positions on the globe: what the comparison of
    // surveys can place on its plane of metres.
    bool Placeable = false;
};

inline bool IsSounding(const TGPXtrkseg &segment, const TPoint4D2 &p, TSoundingRule rule = {}) {
    if (!rule.AnySegment && !IsSoundingSegment(segment))
        return false;
    if (!rule.Spikes && p.Flagged)
        return false;
    if (!rule.AnyDepth && !HasDepth(p))
        return false;
    return !rule.Placeable ||
           (p.HBdepth <= std::numeric_limits<float>::max() && OnTheGlobe(p.Latitude, p.Longitude));
}

// The tracks [First, End) of a document, cut to those it has.
struct TTrackSpan {
    int First = 0;
    int End = std::numeric_limits<int>::max();
};

// Calls visit(track index, segment) for every segment of the span that can hold soundings
// by the rule, in order.
template <class Visit>
void ForEachSoundingSegment(const TGPX &doc, TSoundingRule rule, Visit visit,
                            TTrackSpan span = {}) {
    const int end = std::min(span.End, doc.trk.Count());
    for (int t = std::max(span.First, 0); t < end; ++t)
        for (const auto &s : doc.trk[t]->Items())
            if (rule.AnySegment || IsSoundingSegment(*s))
                visit(t, static_cast<const TGPXtrkseg &>(*s));
}

// Calls visit(track index, segment, point) for every sounding of the span by the rule, in
// order.
template <class Visit>
void ForEachSounding(const TGPX &doc, TSoundingRule rule, Visit visit, TTrackSpan span = {}) {
    ForEachSoundingSegment(
        doc, rule,
        [&](int t, const TGPXtrkseg &s) {
            for (const auto &p : s.Items())
                if (IsSounding(s, *p, rule))
                    visit(t, s, static_cast<const TGPXwpt &>(*p));
        },
        span);
}

// The greatest depth of the soundings in whole centimetres (truncated, 0 without any).
// With trackOffsets, each sounding of a segment of soundings is taken with the offset of
// its track added (trackOffsets[track], cm), as a survey's water level corrects it.
std::int32_t GreatestDepth(const TGPX &doc, TSoundingRule rule = {},
                           const std::vector<double> *trackOffsets = nullptr);
// The same over one segment's points, whatever its maxdepth.
std::int32_t GreatestDepth(const TGPXtrkseg &segment, TSoundingRule rule = {});

// The points of every track segment, each segment counting `addend` more (a contour
// summary counts the three records an HT file closes each segment with).
std::int64_t CountPoints(const TGPX &doc, std::int32_t addend = 0);

} // namespace model
