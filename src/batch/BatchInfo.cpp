// depthwright-batch info: what each file holds, as the desktop program reads it.
#include "batch/BatchCommands.h"
#include "batch/Options.h"

#include "model/GPX.h"
#include "support/NumText.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <stdexcept>

namespace batch {

namespace {

// Filled by the table's setters during ReadArgs. Both switches default to off.
struct InfoOptions {
    bool json = false, points = false;
    ShapefileOptions shp;
};

const char *const kInfoUsage =
    "info [--json] [--points] [SHAPEFILE OPTIONS] FILE...\n"
    "  Reads each file as the desktop program would and prints what it holds: counts of\n"
    "  waypoints, routes, tracks, segments and points, the points with a depth, the\n"
    "  greatest depth in centimetres, the bounds, the reader's log and any error.\n"
    "  Sonar recordings (.sl2, .sl3, Humminbird .DAT) give one point per ping with a\n"
    "  depth and a position. A recording or GPX file cut off or damaged loads with what\n"
    "  was read before the damage, and its error says where reading stopped.\n"
    "  Exit status 0 when every file loaded, 1 otherwise.\n";

// Each Switch writes into o by reference. InfoHelp passes a throwaway instance only to render the
// help.
TOptionTable InfoTable(InfoOptions &o) {
    return {
        {"--json", "", "one JSON object per file and line (default: text, one field a line)",
         Switch(o.json)},
        {"--points", "",
         "also lists every point as longitude, latitude and depth in cm\n"
         "(default: counts only)",
         Switch(o.points)},
    };
}

// points holds pointers into the summarised TGPX, so a Summary is valid only while its document
// lives. In RunInfo both live for one loop pass.
struct Summary {
    long long waypoints = 0, routes = 0, routePoints = 0, tracks = 0, segments = 0, trackPoints = 0,
              depthPoints = 0, maxDepthCm = 0;
    bool hasBounds = false;
    double minLat = 0, minLon = 0, maxLat = 0, maxLon = 0;
    std::vector<const model::TGPXwpt *> points; // every point, in document order

    // The first point seeds all four bounds, so the initial zeros never enter min and max. Points
    // at latitudes 52 and 53 give 52..53, not 0..53.
    void AddPoint(const model::TGPXwpt &p) {
        points.push_back(&p);
        if (!hasBounds) {
            minLat = maxLat = p.Latitude;
            minLon = maxLon = p.Longitude;
            hasBounds = true;
        }
        minLat = std::min(minLat, p.Latitude);
        maxLat = std::max(maxLat, p.Latitude);
        minLon = std::min(minLon, p.Longitude);
        maxLon = std::max(maxLon, p.Longitude);
    }
};

// Waypoints, route points and track points all feed the bounds and the point list, in that order.
// Only track points are examined for depth.
Summary Summarise(const model::TGPX &doc) {
    Summary s;
    s.waypoints = doc.wpt.Count();
    for (const auto &p : doc.wpt.Items())
        s.AddPoint(*p);
    s.routes = doc.rte.Count();
    for (const auto &r : doc.rte.Items()) {
        s.routePoints += r->Count();
        for (const auto &p : r->Items())
            s.AddPoint(*p);
    }
    s.tracks = doc.trk.Count();
    double maxDepth = 0;
    for (const auto &t : doc.trk.Items()) {
        s.segments += t->Count();
        for (const auto &seg : t->Items()) {
            s.trackPoints += seg->Count();
            for (const auto &p : seg->Items()) {
                s.AddPoint(*p);
                // A depth of exactly 0 counts as no depth. A negative depth counts as a depth
                // point but never raises maxDepth, which starts at 0.
                if (p->HBdepth != 0)
                    ++s.depthPoints;
                // NaN compares false, so it never raises maxDepth; an infinity does.
                if (p->HBdepth > maxDepth)
                    maxDepth = p->HBdepth;
            }
        }
    }
    // trunc drops the fraction, so 1234.9 gives 1234. The 9e18 cap keeps the cast within long
    // long's range, and an infinite greatest depth reports 0.
    s.maxDepthCm = std::isfinite(maxDepth)
                       ? static_cast<long long>(std::min(std::trunc(maxDepth), 9.0e18))
                       : 0;
    return s;
}

// Every coordinate and depth in the text output goes through this one formatter.
std::string Num(double v) {
    return support::FloatToStrG15(v);
}

void PrintText(std::ostream &out, const std::string &file, const LoadResult &r, const Summary &s) {
    out << "file: " << file << "\n"
        << "format: " << r.format << "\n"
        << "loaded: " << (r.loaded ? "yes" : "no") << "\n"
        << "waypoints: " << s.waypoints << "\n"
        << "routes: " << s.routes << "\n"
        << "routePoints: " << s.routePoints << "\n"
        << "tracks: " << s.tracks << "\n"
        << "segments: " << s.segments << "\n"
        << "trackPoints: " << s.trackPoints << "\n"
        << "depthPoints: " << s.depthPoints << "\n"
        << "maxDepthCm: " << s.maxDepthCm << "\n";
    // A document with no points prints "bounds: none" instead of zeros.
    if (s.hasBounds)
        out << "bounds: " << Num(s.minLat) << " " << Num(s.minLon) << " " << Num(s.maxLat) << " "
            << Num(s.maxLon) << "\n";
    else
        out << "bounds: none\n";
    for (const std::string &line : r.log)
        out << "log: " << line << "\n";
    if (r.error)
        out << "error: " << *r.error << "\n";
}

// A non-finite value is written as JSON null explicitly.
nlohmann::json JsonNumber(double v) {
    if (!std::isfinite(v))
        return nullptr;
    return v;
}

void PrintJson(std::ostream &out, const std::string &file, const LoadResult &r, const Summary &s) {
    nlohmann::json j;
    j["file"] = file;
    j["format"] = r.format;
    j["loaded"] = r.loaded;
    j["waypoints"] = s.waypoints;
    j["routes"] = s.routes;
    j["routePoints"] = s.routePoints;
    j["tracks"] = s.tracks;
    j["segments"] = s.segments;
    j["trackPoints"] = s.trackPoints;
    j["depthPoints"] = s.depthPoints;
    j["maxDepthCm"] = s.maxDepthCm;
    if (s.hasBounds)
        j["bounds"] = {{"minLat", JsonNumber(s.minLat)},
                       {"minLon", JsonNumber(s.minLon)},
                       {"maxLat", JsonNumber(s.maxLat)},
                       {"maxLon", JsonNumber(s.maxLon)}};
    else
        j["bounds"] = nullptr;
    j["log"] = r.log;
    // A missing error is null, so every object has the same keys.
    j["error"] = r.error ? nlohmann::json(*r.error) : nlohmann::json(nullptr);
    // Text from files need not be UTF-8; replace what is not instead of failing.
    out << j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
}

// Runs after the file's summary, so a file's output is its summary followed by its points in
// waypoint, route and track order. In JSON mode each point is its own line.
void PrintPoints(std::ostream &out, const Summary &s, bool json) {
    for (const model::TGPXwpt *p : s.points) {
        if (json) {
            nlohmann::json j = {{"lon", JsonNumber(p->Longitude)},
                                {"lat", JsonNumber(p->Latitude)},
                                {"depth", JsonNumber(p->HBdepth)}};
            out << j.dump() << "\n";
        } else {
            out << Num(p->Longitude) << " " << Num(p->Latitude) << " " << Num(p->HBdepth) << "\n";
        }
    }
}

} // namespace

std::string InfoHelp() {
    InfoOptions unused;
    return kInfoUsage + OptionsHelp(InfoTable(unused), 13);
}

int RunInfo(const std::vector<std::string> &args, std::ostream &out, std::ostream &err) {
    InfoOptions o;
    std::vector<std::string> files;
    try {
        // The info and shapefile options are parsed together, and the remaining plain arguments
        // are the files.
        files = ReadArgs(args, Join(InfoTable(o), ShapefileTable(o.shp)), {.ListValues = true});
    } catch (const std::invalid_argument &e) {
        err << "depthwright-batch info: " << e.what() << "\n";
        return 2;
    }
    // No files is an argument error, status 2, not a failed load.
    if (files.empty()) {
        err << "depthwright-batch info: no FILE given\n";
        return 2;
    }
    bool all = true;
    // Each file gets a fresh document, so counts never accumulate across files. A file that fails
    // still prints its summary, with whatever was read.
    for (const std::string &file : files) {
        model::TGPX doc;
        LoadResult r = LoadFile(file, doc, o.shp);
        Summary s = Summarise(doc);
        if (o.json)
            PrintJson(out, file, r, s);
        else
            PrintText(out, file, r, s);
        if (o.points)
            PrintPoints(out, s, o.json);
        // A failed file does not stop the loop. It only turns the final exit status to 1.
        all = all && r.loaded;
    }
    return all ? 0 : 1;
}

} // namespace batch
