/*
 * Settling helpers for loaded depths: the greatest depth over every recorded sounding or over
 * unflagged ones only, one depth written to every point, an offset added, and zero readings
 * deleted. Each document form walks the segments through ForEachSegment and calls the segment
 * form.
 */
#include "soundings/Settle.h"

#include "model/Soundings.h"

namespace soundings {

namespace {

// Every point with a depth, in whichever segment: the depths set a segment's maxdepth.
constexpr model::TSoundingRule kRecorded{.Spikes = true, .AnySegment = true};
// Like kRecorded but with Spikes left at its default, for the maxima over unflagged readings.
constexpr model::TSoundingRule kUnflagged{.AnySegment = true};

} // namespace

std::int32_t GetMaxDepth(const model::TGPXtrkseg &segment) {
    return model::GreatestDepth(segment, kRecorded);
}
std::int32_t GetMaxDepth(const model::TGPX &doc) {
    return model::GreatestDepth(doc, kRecorded);
}

std::int32_t GetMaxUnflaggedDepth(const model::TGPXtrkseg &segment) {
    return model::GreatestDepth(segment, kUnflagged);
}
std::int32_t GetMaxUnflaggedDepth(const model::TGPX &doc) {
    return model::GreatestDepth(doc, kUnflagged);
}

// Overwrites every point's depth, whatever it held before.
void ApplyDepth(model::TGPXtrkseg &segment, std::int32_t Depth) {
    for (const auto &p : segment.Items())
        p->HBdepth = Depth;
}

void ApplyDepth(model::TGPX &doc, std::int32_t Depth) {
    ForEachSegment(doc, [&](model::TGPXtrk &, model::TGPXtrkseg &s) { ApplyDepth(s, Depth); });
}

// Every point shifts, zero readings too: 120 with offset -12 becomes 108, and 0 becomes -12.
void AddDepthOffset(model::TGPXtrkseg &segment, std::int32_t Offset) {
    for (const auto &p : segment.Items())
        p->HBdepth += Offset;
}

void AddDepthOffset(model::TGPX &doc, std::int32_t Offset) {
    ForEachSegment(doc, [&](model::TGPXtrk &, model::TGPXtrkseg &s) { AddDepthOffset(s, Offset); });
}

void RemoveZeroReadings(model::TGPXtrkseg &segment) {
    // Walks backwards so a deletion never shifts a point still to be visited. For depths 0, 0, 5:
    // index 2 stays, then 1 and 0 go, leaving 5.
    for (int i = segment.Count() - 1; i >= 0; --i)
        if (segment.Get(i)->HBdepth == 0)
            segment.FreeAndDelete(i);
}

void RemoveZeroReadings(model::TGPX &doc) {
    ForEachSegment(doc, [](model::TGPXtrk &, model::TGPXtrkseg &s) { RemoveZeroReadings(s); });
}

} // namespace soundings
