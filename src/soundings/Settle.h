// Settling the depths of a file as it loads: its greatest depth, the zero readings removed,
// a depth given to a file without any, an offset added.
#pragma once

#include "model/GPX.h"

#include <cstdint>

namespace soundings {

// Calls visit(track, segment) for every segment of the document, in order.
template <class Visit> void ForEachSegment(model::TGPX &doc, Visit visit) {
    for (const auto &t : doc.trk.Items())
        for (const auto &s : t->Items())
            visit(*t, *s);
}

std::int32_t GetMaxDepth(const model::TGPXtrkseg &segment);
std::int32_t GetMaxDepth(const model::TGPX &doc);
// The same over the readings not flagged as spikes. A segment's maxdepth keeps counting
// them all, so that a segment of flagged soundings never turns into a shoreline.
std::int32_t GetMaxUnflaggedDepth(const model::TGPXtrkseg &segment);
std::int32_t GetMaxUnflaggedDepth(const model::TGPX &doc);
void ApplyDepth(model::TGPXtrkseg &segment, std::int32_t Depth);
void ApplyDepth(model::TGPX &doc, std::int32_t Depth);
void AddDepthOffset(model::TGPXtrkseg &segment, std::int32_t Offset);
void AddDepthOffset(model::TGPX &doc, std::int32_t Offset);
void RemoveZeroReadings(model::TGPXtrkseg &segment);
void RemoveZeroReadings(model::TGPX &doc);

} // namespace soundings
