// Track segments cut into consecutive parts of about equal points, for workers that each
// walk one part while what they make joins in document order.
#pragma once

#include "model/GPX.h"
#include "support/Workers.h"

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace depth {

struct TSegmentRef {
    int Track; // index in the document's tracks
    const model::TGPXtrkseg *Segment;
};

class TSegmentParts {
  public:
    // Points a part holds at the least: fewer are not worth a thread.
    static constexpr std::int64_t kPointsPerPart = 200000;
    static constexpr int kMostParts = 64;

    // As many parts as the points are worth (WorkersFor): part p is segments[bounds_[p] ..
    // bounds_[p + 1]), cut where the points seen reach p / parts of them; a part may be empty.
    explicit TSegmentParts(std::vector<TSegmentRef> segments) : segments_(std::move(segments)) {
        std::int64_t total = 0;
        for (const TSegmentRef &s : segments_)
            total += s.Segment->Count();
        const int parts = support::WorkersFor(total, kPointsPerPart, kMostParts);
        bounds_.push_back(0);
        std::int64_t seen = 0;
        std::size_t k = 0;
        for (int p = 1; p < parts; ++p) {
            const std::int64_t wanted = total * p / parts;
            while (k < segments_.size() && seen < wanted)
                seen += segments_[k++].Segment->Count();
            bounds_.push_back(k);
        }
        bounds_.push_back(segments_.size());
    }

    int Count() const { return static_cast<int>(bounds_.size()) - 1; }

    // visit(segment) for the segments of the part, in order.
    template <class Visit> void ForEach(int part, Visit visit) const {
        const auto p = static_cast<std::size_t>(part);
        for (std::size_t k = bounds_[p]; k < bounds_[p + 1]; ++k)
            visit(segments_[k]);
    }

  private:
    std::vector<TSegmentRef> segments_;
    std::vector<std::size_t> bounds_;
};

} // namespace depth
