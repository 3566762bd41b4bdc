/*
 * Turns each depth-less track segment into a polygon of frame pixels, kept as both integer and
 * float points. It draws the polygon's edges into the shore raster, and fills the water mask from
 * all the polygons at the end.
 */
#include "depth/Shorelines.h"

#include "model/Soundings.h"

namespace depth {

void AppendShorelinePolygon(const model::TGPXwptList &Track, const mapview::TViewport &frame,
                            TArrayOfArrayOfPoint &polygons,
                            TArrayOfArrayOfFloatPoint &polygonsFloat, TMaskArray *shore) {
    // An empty segment, or a frame without a complete bounding box, adds no polygon, so there can
    // be fewer polygons than segments.
    if (Track.Empty() || !frame.BBox.Complete)
        return;
    TArrayOfPoint &poly = polygons.emplace_back();
    TArrayOfFloatPoint &polyF = polygonsFloat.emplace_back();
    auto append = [&](TPoint p) {
        poly.push_back(p);
        polyF.push_back({static_cast<float>(p.X), static_cast<float>(p.Y)});
    };
    auto pixel = [&](const model::TGPXwpt &p) {
        return TPoint{frame.LoToX(p.Longitude), frame.LaToY(p.Latitude)};
    };
    // prev starts at the first point, so the first pass compares that point with itself and only
    // seeds the polygon.
    const model::TGPXwpt *prev = Track.Get(0);
    for (int i = 0; i < Track.Count(); ++i) {
        const model::TGPXwpt *cur = Track.Get(i);
        const TPoint s = pixel(*prev);
        if (poly.empty())
            append(s);
        const TPoint z = pixel(*cur);
        // A point on the same pixel as the last kept one is skipped, but the last point always
        // ends the polygon: pixels A, A, B, B give A, B, B.
        if (!(z == s) || i == Track.Count() - 1) {
            append(z);
            if (shore)
                shore->DrawLine(s.X, s.Y, z.X, z.Y);
        }
        prev = cur;
    }
}

TShorelines BuildShorelines(const model::TGPX &doc, const mapview::TViewport &frame,
                            std::int32_t maskWidth, std::int32_t maskHeight) {
    TShorelines out;
    out.Mask = TMaskArray(maskWidth, maskHeight);
    out.Shore = TMaskArray(maskWidth, maskHeight);
    for (const auto &t : doc.trk.Items())
        for (const auto &s : t->Items())
            if (!model::IsSoundingSegment(*s))
                AppendShorelinePolygon(*s, frame, out.Polygons, out.PolygonsFloat, &out.Shore);
    // Filled once all the polygons are in, so the outer shore and the islands are drawn together.
    out.Mask.DrawShorelineAndIslands(out.Polygons);
    return out;
}

} // namespace depth
