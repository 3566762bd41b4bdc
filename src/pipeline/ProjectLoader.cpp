#include "pipeline/ProjectLoader.h"

#include "model/Soundings.h"
#include "pipeline/FormatRegistry.h"
#include "support/NumText.h"

#include <algorithm>
#include <cmath>
#include <sys/stat.h>

namespace pipeline {

bool CoordinatesInRange(const model::TGPX &doc) {
    for (const auto &t : doc.trk.Items())
        for (const auto &s : t->Items())
            for (const auto &p : s->Items())
                // Written so that NaN is out of range too.
                if (!(std::fabs(p->Latitude) <= 90) || !(std::fabs(p->Longitude) <= 180))
                    return false;
    return true;
}

TProjectLoader::TProjectLoader(model::TGPX &project, support::LogLine log)
    : project_(project), log_(std::move(log)) {
    if (!log_)
        log_ = [](const std::string &) {};
}

// The depth steps of a loaded segment or file: with depth readings its 0 m readings go;
// without, the user may give it one depth; then the user may add an offset. Returns the
// depth the data is marked with.
template <class Data>
std::int32_t TProjectLoader::SettleDepths(Data &data, const std::string &caller,
                                          const std::string &what) {
    std::int32_t d = soundings::GetMaxDepth(data);
    log_(caller + ": GetMaxDepth is " + std::to_string(d));
    if (d != 0) {
        log_(caller + ": Track has valid depth readings");
        log_(caller + ": Removing all 0m readings");
        soundings::RemoveZeroReadings(data);
    }
    if (Options.DepthFor && d == 0) {
        d = std::max(0, Options.DepthFor(what));
        soundings::ApplyDepth(data, d);
    }
    if (Options.OffsetFor) {
        std::int32_t offset = Options.OffsetFor(what);
        soundings::AddDepthOffset(data, offset);
        d += offset;
    }
    return d;
}

// The file's document is dropped right after, so its tracks move instead of being
// copied: a large survey then never needs twice its memory. The list's filled flag is
// taken over as a copy would take it.
//
// The project's greatest depth is measured whole at the first file; after that only each
// file's own: the loader's files change nothing read before them, and the greatest depth of
// a union is the greater of its parts' (truncating to whole centimetres keeps the order). A
// season of many files is then measured once, not once for each file.
void TProjectLoader::Append(model::TGPX &doc) {
    const std::int32_t added = measured_ ? soundings::GetMaxUnflaggedDepth(doc) : 0;
    project_.trk.filled = doc.trk.filled;
    for (auto &track : doc.trk.ExtractAll())
        project_.trk.Add(std::move(track));
    MaxDepth = measured_ ? std::max(MaxDepth, added) : soundings::GetMaxUnflaggedDepth(project_);
    measured_ = true;
}

int TProjectLoader::LoadFile(const std::string &path) {
    const TFormat *format = FormatOf(path);
    if (!format || !format->Read)
        throw support::UnsupportedExtension(path);
    if (!support::FileExists(path))
        return -1;
    const std::string &caller = format->LogName;
    if (format->Kind != TLoadKind::Shapefile && format->Kind != TLoadKind::Outlines)
        log_(caller + ": Trying to open " + path);
    model::TGPX doc;
    LeftOut.clear();
    const formats::ReadResult read = format->Read(path, doc, Options.Read);
    // The GPX and KML readers keep their log to themselves; a recording's lines are the
    // loader's, a shapefile's come as the reader wrote them.
    if (format->Kind == TLoadKind::Recording || format->Kind == TLoadKind::Shapefile)
        for (const std::string &line : read.log)
            log_(format->Kind == TLoadKind::Recording ? caller + ": " + line : line);
    if (!read.loaded)
        throw support::Error(read.error ? read.error->text : "File not loaded");
    // Damaged or cut short: what was read is kept. The error names no file: the warning
    // does, once.
    if (read.error) {
        Warnings.push_back(FileNameOf(path) + ": " + read.error->text);
        if (format->Kind == TLoadKind::Tracks) // the other kinds' logs hold it already
            log_(caller + ": " + read.error->text);
    }
    const std::string name = FileNameOf(path);
    // Routes and waypoints are neither shorelines nor soundings: the caller can say why a
    // file of them adds nothing.
    auto counted = [](int n, const char *what) {
        return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
    };
    if (!doc.rte.Empty())
        LeftOut = counted(doc.rte.Count(), "route");
    if (!doc.wpt.Empty())
        LeftOut += (LeftOut.empty() ? "" : ", ") + counted(doc.wpt.Count(), "waypoint");
    switch (format->Kind) {
    case TLoadKind::Tracks:
        for (const auto &t : doc.trk.Items()) {
            log_(caller + ": Examining Track " + t->name);
            for (const auto &s : t->Items())
                s->maxdepth = SettleDepths(*s, caller, name + "Track: " + t->name);
        }
        InterpolatorEnabled = true;
        break;
    case TLoadKind::Recording: {
        if (doc.trk.Empty())
            return 0; // not one sounding: nothing to settle
        const std::string track = doc.trk.First()->name;
        if (format->Name == "ht")
            log_(caller + ": Appending HT Track: " + track);
        const std::int32_t d = SettleDepths(doc, caller, name + "Track: " + track);
        soundings::ForEachSegment(doc,
                                  [&](model::TGPXtrk &, model::TGPXtrkseg &s) { s.maxdepth = d; });
        InterpolatorEnabled = true;
        break;
    }
    case TLoadKind::Outlines: {
        std::int32_t d = 0;
        if (Options.DepthFor) {
            d = std::max(0, Options.DepthFor(name));
            soundings::ApplyDepth(doc, d);
            InterpolatorEnabled = true;
        }
        soundings::ForEachSegment(doc,
                                  [&](model::TGPXtrk &, model::TGPXtrkseg &s) { s.maxdepth = d; });
        break;
    }
    case TLoadKind::Shapefile: {
        if (!CoordinatesInRange(doc))
            throw support::Error("Coordinates out of range. Please check import settings.");
        // A lone point without a depth is neither a sounding nor an outline.
        for (const auto &t : doc.trk.Items())
            for (int s = t->Count() - 1; s >= 0; --s)
                if (t->Get(s)->Count() == 1 && soundings::GetMaxDepth(*t->Get(s)) == 0)
                    t->FreeAndDelete(s);
        // Polylines that received a depth from the table are soundings (published depth
        // contours); those at depth 0 stay shoreline outlines.
        bool anyDepth = false;
        soundings::ForEachSegment(doc, [&](model::TGPXtrk &, model::TGPXtrkseg &s) {
            s.maxdepth = soundings::GetMaxDepth(s);
            anyDepth = anyDepth || model::IsSoundingSegment(s);
        });
        InterpolatorEnabled = InterpolatorEnabled || anyDepth;
        break;
    }
    }
    Append(doc);
    return 0;
}

} // namespace pipeline
