#include "model/Soundings.h"

namespace model {

namespace {

// Truncated to whole centimetres; beyond what an int32 holds, its largest value.
std::int32_t WholeCentimetres(double deepest) {
    return deepest >= 2147483647.0 ? 2147483647 : static_cast<std::int32_t>(deepest);
}

} // namespace

std::int32_t GreatestDepth(const TGPX &doc, TSoundingRule rule,
                           const std::vector<double> *trackOffsets) {
    double deepest = 0;
    ForEachSoundingSegment(doc, rule, [&](int t, const TGPXtrkseg &s) {
        // Outlines given a depth by the user belong to no survey's water level.
        const double offset =
            trackOffsets && IsSoundingSegment(s) ? (*trackOffsets)[static_cast<std::size_t>(t)] : 0;
        for (const auto &p : s.Items())
            if (IsSounding(s, *p, rule))
                deepest = std::max(deepest, p->HBdepth + offset);
    });
    return WholeCentimetres(deepest);
}

std::int32_t GreatestDepth(const TGPXtrkseg &segment, TSoundingRule rule) {
    rule.AnySegment = true;
    double deepest = 0;
    for (const auto &p : segment.Items())
        if (IsSounding(segment, *p, rule))
            deepest = std::max(deepest, p->HBdepth);
    return WholeCentimetres(deepest);
}

std::int64_t CountPoints(const TGPX &doc, std::int32_t addend) {
    std::int64_t n = 0;
    for (const auto &t : doc.trk.Items())
        for (const auto &s : t->Items())
            n += std::int64_t{s->Count()} + addend;
    return n;
}

} // namespace model
