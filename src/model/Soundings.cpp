#include "model/Soundings.h"

namespace model {

namespace {

// Truncated to whole centimetres; beyond what an int32 holds, its largest value.
std::int32_t WholeCentimetres(double deepest) {
    return deepest >= 2147483647.0 ? 2147483647 : static_cast<std::int32_t>(deepest);
}

} // namespace

// Keeps the points on the globe, in order, without their depth where it is impossible.
void DropImplausible(TGPXwptList &list, TImplausible &dropped) {
    bool offTheGlobe = false;
    for (const auto &p : list.Items()) {
        if (!OnTheGlobe(p->Latitude, p->Longitude)) {
            offTheGlobe = true;
        } else if (!PossibleDepth(p->HBdepth)) {
            p->HBdepth = 0;
            ++dropped.ImpossibleDepths;
        }
    }
    if (!offTheGlobe)
        return; // the list as it is, the usual case: nothing is moved
    for (auto &p : list.ExtractAll())
        if (OnTheGlobe(p->Latitude, p->Longitude))
            list.Add(std::move(p));
        else
            ++dropped.OffTheGlobe;
}

void DropImplausible(TGPX &doc, TImplausible &dropped) {
    DropImplausible(doc.wpt, dropped);
    for (const auto &r : doc.rte.Items())
        DropImplausible(*r, dropped);
    for (const auto &t : doc.trk.Items())
        for (const auto &s : t->Items())
            DropImplausible(*s, dropped);
}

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
