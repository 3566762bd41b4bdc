// The tests' documents, built from plain values: points with position, depth, time and flags,
// segments of them, tracks of segments, routes and waypoints; and the same document as the
// short GPX text a test writes into a file for the loader or the window.
//
//   testdoc::Track(doc, "Shoreline").Segment(shore);
//   testdoc::Track(doc).Segment({{47.05, 8.02, 300}, {47.05, 8.05, 1234}}, 1234);
//   testdoc::AddSegment(trk, {{.lat = 47, .lon = 8, .depth = 420, .time = t}}, 420);
#pragma once

#include "model/GPX.h"
#include "support/DateTime.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace testdoc {

// One point: position in degrees, depth in cm (0 = no reading), time (0 = none), whether it
// is flagged as a spike and whether it is enabled.
struct Pt {
    double lat = 0, lon = 0;
    double depth = 0;
    support::TDateTime time = 0;
    bool flagged = false;
    bool enabled = true;
};
using Pts = std::vector<Pt>;

inline std::unique_ptr<model::TGPXwpt> Point(const Pt &p) {
    auto w = std::make_unique<model::TGPXwpt>();
    w->Latitude = p.lat;
    w->Longitude = p.lon;
    w->HBdepth = p.depth;
    w->DateTime = p.time;
    w->Flagged = p.flagged;
    w->enabled = p.enabled;
    return w;
}

// Appends the points to a segment, a route or the document's waypoints.
inline void AddPoints(model::TGPXwptList &list, const Pts &points) {
    for (const Pt &p : points)
        list.Add(Point(p));
}

// A segment of the points; `maxdepth` in cm, 0 for a shoreline.
inline std::unique_ptr<model::TGPXtrkseg> Segment(const Pts &points, std::int32_t maxdepth = 0) {
    auto seg = std::make_unique<model::TGPXtrkseg>();
    AddPoints(*seg, points);
    seg->maxdepth = maxdepth;
    return seg;
}

inline model::TGPXtrkseg *AddSegment(model::TGPXtrk &trk, const Pts &points,
                                     std::int32_t maxdepth = 0) {
    return trk.Add(Segment(points, maxdepth));
}

inline model::TGPXrte *AddRoute(model::TGPX &doc, const Pts &points) {
    model::TGPXrte *r = doc.rte.Add(std::make_unique<model::TGPXrte>());
    AddPoints(*r, points);
    return r;
}

// A track appended to the document; Segment() appends segments to it.
struct TTrack {
    model::TGPXtrk *trk;
    TTrack &Segment(const Pts &points, std::int32_t maxdepth = 0) {
        AddSegment(*trk, points, maxdepth);
        return *this;
    }
};

inline TTrack Track(model::TGPX &doc, const std::string &name = {}) {
    model::TGPXtrk *trk = doc.trk.Add(std::make_unique<model::TGPXtrk>());
    trk->name = name;
    return {trk};
}

// ------------------------------------------------------------------ as GPX text

// A point as a hand-written file gives it: six decimals, the depth in the "h" extension,
// the spike flag when it is set; `tag` is trkpt, rtept or wpt.
inline std::string PointText(const model::TGPXwpt &p, const std::string &tag = "trkpt") {
    return "<" + tag + " lat='" + std::to_string(p.Latitude) + "' lon='" +
           std::to_string(p.Longitude) + "'><extensions><h:depth>" + std::to_string(p.HBdepth) +
           "</h:depth>" + (p.Flagged ? "<h:flag>spike</h:flag>" : "") + "</extensions></" + tag +
           ">";
}

inline std::string PointText(const Pt &p) {
    return PointText(*Point(p));
}

// The document's tracks (with their names), then its waypoints, inside <gpx>, without
// declarations, times or anything else: what a loader test needs, and easy to cut.
inline std::string GpxText(const model::TGPX &doc) {
    std::string text = "<gpx>";
    for (const auto &t : doc.trk.Items()) {
        text += "<trk>";
        if (!t->name.empty())
            text += "<name>" + t->name + "</name>";
        for (const auto &s : t->Items()) {
            text += "<trkseg>";
            for (const auto &p : s->Items())
                text += PointText(*p);
            text += "</trkseg>";
        }
        text += "</trk>";
    }
    for (const auto &w : doc.wpt.Items())
        text += PointText(*w, "wpt");
    return text + "</gpx>";
}

} // namespace testdoc
