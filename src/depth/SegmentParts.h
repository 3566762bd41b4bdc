// Track segments cut into consecutive parts of about equal points, for workers that each
// walk one part while what they make joins in document order.
#pragma once

#include "model/GPX.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace depth {

// Points a part holds at the least: fewer are not worth a thread.
inline constexpr std::int64_t kPointsPerPart = 200000;

struct TSegmentRef {
    int Track; // index in the document's tracks
    const model::TGPXtrkseg *Segment;
};

// Part p of `parts` is segments[bounds[p] .. bounds[p + 1]); a part may be empty.
inline std::vector<std::size_t> PartsByPoints(const std::vector<TSegmentRef> &segments, int parts) {
    std::int64_t total = 0;
    for (const TSegmentRef &s : segments)
        total += s.Segment->Count();
    std::vector<std::size_t> bounds{0};
    std::int64_t seen = 0;
    std::size_t k = 0;
    for (int p = 1; p < parts; ++p) {
        const std::int64_t wanted = total * p / parts;
        while (k < segments.size() && seen < wanted)
            seen += segments[k++].Segment->Count();
        bounds.push_back(k);
    }
    bounds.push_back(segments.size());
    return bounds;
}

} // namespace depth
