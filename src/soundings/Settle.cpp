#include "soundings/Settle.h"

#include <algorithm>
#include <cmath>

namespace soundings {

namespace {

std::int32_t TruncatedDepth(double depth) {
    if (!(depth > 0)) // negative, zero and NaN count as no depth
        return 0;
    return depth >= 2147483647.0 ? 2147483647 : static_cast<std::int32_t>(std::trunc(depth));
}

std::int32_t MaxDepthOf(const model::TGPXtrkseg &segment, bool skipFlagged) {
    std::int32_t d = 0;
    for (const auto &p : segment.Items())
        if (!(skipFlagged && p->Flagged))
            d = std::max(d, TruncatedDepth(p->HBdepth));
    return d;
}

std::int32_t MaxDepthOf(const model::TGPX &doc, bool skipFlagged) {
    std::int32_t d = 0;
    for (const auto &t : doc.trk.Items())
        for (const auto &s : t->Items())
            d = std::max(d, MaxDepthOf(*s, skipFlagged));
    return d;
}

} // namespace

std::int32_t GetMaxDepth(const model::TGPXtrkseg &segment) {
    return MaxDepthOf(segment, false);
}
std::int32_t GetMaxDepth(const model::TGPX &doc) {
    return MaxDepthOf(doc, false);
}

std::int32_t GetMaxUnflaggedDepth(const model::TGPXtrkseg &segment) {
    return MaxDepthOf(segment, true);
}
std::int32_t GetMaxUnflaggedDepth(const model::TGPX &doc) {
    return MaxDepthOf(doc, true);
}

void ApplyDepth(model::TGPXtrkseg &segment, std::int32_t Depth) {
    for (const auto &p : segment.Items())
        p->HBdepth = Depth;
}

void ApplyDepth(model::TGPX &doc, std::int32_t Depth) {
    ForEachSegment(doc, [&](model::TGPXtrk &, model::TGPXtrkseg &s) { ApplyDepth(s, Depth); });
}

void AddDepthOffset(model::TGPXtrkseg &segment, std::int32_t Offset) {
    for (const auto &p : segment.Items())
        p->HBdepth += Offset;
}

void AddDepthOffset(model::TGPX &doc, std::int32_t Offset) {
    ForEachSegment(doc, [&](model::TGPXtrk &, model::TGPXtrkseg &s) { AddDepthOffset(s, Offset); });
}

void RemoveZeroReadings(model::TGPXtrkseg &segment) {
    for (int i = segment.Count() - 1; i >= 0; --i)
        if (segment.Get(i)->HBdepth == 0)
            segment.FreeAndDelete(i);
}

void RemoveZeroReadings(model::TGPX &doc) {
    ForEachSegment(doc, [](model::TGPXtrk &, model::TGPXtrkseg &s) { RemoveZeroReadings(s); });
}

} // namespace soundings
