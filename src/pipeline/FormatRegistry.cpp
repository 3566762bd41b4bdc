/*
 * Keeps the table of file formats and answers questions from it. Formats() builds the list once as
 * a function-local static, so the references it returns and the pointers FormatOf returns stay
 * valid for the rest of the program. FormatOf matches a path's lower-cased extension against that
 * list, then against a second list of formats that are recognised but offered in no dialog.
 * OpenFilter and SaveFilter turn the readable or writable entries into dialog filter strings. The
 * small adapters fit each reader and writer to the TReader and TWriter signatures.
 */
#include "pipeline/FormatRegistry.h"

#include "depth/MovingSquares.h"
#include "formats/CsvSoundings.h"
#include "formats/GPXFile.h"
#include "formats/HTConvert.h"
#include "formats/HumminbirdRecording.h"
#include "formats/KMLFile.h"
#include "formats/LowranceLog.h"
#include "formats/shapefile.h"
#include "model/Soundings.h"
#include "output/ContourExport.h"
#include "output/GisExport.h"
#include "support/Error.h"
#include "support/FilePath.h"

#include <algorithm>
#include <stdexcept>

namespace pipeline {

namespace {

// Points the exporter at the caller's document and writes it to `path`; the write options go
// unused, and the one returned name is `path` itself.
std::vector<std::string> WriteGPX(const std::string &path, model::TGPX &doc,
                                  const TWriteOptions &) {
    formats::TGPXFile writer;
    writer.GPXd = &doc;
    writer.ExportGPX(path);
    return {path};
}

// Contours as "Save as HT File" writes them: split to the unit's budget into 000.ht, 001.ht, ...
// (the names the unit loads) in the folder of `path`, replacing files of those names; a file
// not written throws, naming it and why. The document is only read: the splitting copies
// each file's part.
std::vector<std::string> WriteHT(const std::string &path, model::TGPX &doc,
                                 const TWriteOptions &options) {
    // An empty document is refused before the folder is touched, so existing .ht files there stay
    // as they were.
    if (model::CountPoints(doc) == 0)
        throw support::Error(output::kHTNothingToWrite);
    // The names come from the save's own Written list, so a split into three parts returns three
    // paths.
    return output::SaveHTFilesToFolder(doc, output::HTFolderOf(path), options.TrackName).Written;
}

// One writer serves the kml, shp, gpkg and geojson entries; only the depth unit is passed on,
// TrackName goes unused, and only `path` is reported.
std::vector<std::string> WriteGIS(const std::string &path, model::TGPX &doc,
                                  const TWriteOptions &options) {
    output::WriteContours(path, doc, options.Unit);
    return {path};
}

// These three adapters pass on only the Progress callback from the read options, since their
// readers take nothing else.
formats::ReadResult ReadSonarLog(const std::string &path, model::TGPX &doc,
                                 const formats::TReadOptions &o) {
    return formats::ReadLowranceLog(path, doc, o.Progress);
}

formats::ReadResult ReadCsv(const std::string &path, model::TGPX &doc,
                            const formats::TReadOptions &o) {
    return formats::ReadCsvSoundings(path, doc, o.Progress);
}

formats::ReadResult ReadHumminbird(const std::string &path, model::TGPX &doc,
                                   const formats::TReadOptions &o) {
    return formats::ReadHumminbirdRecording(path, doc, o.Progress);
}

} // namespace

// Order matters: FormatOf returns the first entry holding an extension, and both filters list
// formats in table order, which puts GPX first among the writable ones. Extensions must be written
// in lower case, since they are compared with a lower-cased extension. An entry with a null reader
// (gpkg, geojson) is write-only, and one with a null writer is read-only.
const std::vector<TFormat> &Formats() {
    using K = TLoadKind;
    static const std::vector<TFormat> formats = {
        {"gpx", "GPX file", {".gpx"}, K::Tracks, "LoadGPXFile", formats::ReadGPXFile, WriteGPX},
        {"kml", "KML file", {".kml"}, K::Outlines, "LoadKMLFile", formats::ReadKMLFile, WriteGIS},
        {"ht", "HT track file", {".ht"}, K::Recording, "LoadHTFile", formats::ReadHTFile, WriteHT},
        {"shp",
         "ESRI shapefile",
         {".shp"},
         K::Shapefile,
         "LoadSHPFile",
         formats::ReadShapefile,
         WriteGIS},
        {"sl2",
         "Lowrance sonar log",
         {".sl2"},
         K::Recording,
         "LoadSonarFile",
         ReadSonarLog,
         nullptr},
        {"sl3",
         "Lowrance sonar log",
         {".sl3"},
         K::Recording,
         "LoadSonarFile",
         ReadSonarLog,
         nullptr},
        {"humminbird",
         "Humminbird recording",
         {".dat"},
         K::Recording,
         "LoadSonarFile",
         ReadHumminbird,
         nullptr},
        {"csv",
         "CSV or XYZ soundings",
         {".csv", ".xyz", ".txt"},
         K::Recording,
         "LoadCSVFile",
         ReadCsv,
         nullptr},
        {"gpkg", "GeoPackage", {".gpkg"}, K::Tracks, "", nullptr, WriteGIS},
        {"geojson", "GeoJSON", {".geojson"}, K::Tracks, "", nullptr, WriteGIS},
    };
    return formats;
}

namespace {

// Known by their extension but not read: no list offers them, and opening one anyway gets
// its reader's reason instead of "File extension not supported".
const std::vector<TFormat> &Refused() {
    // Only FormatOf consults this list; Filter walks Formats() alone.
    static const std::vector<TFormat> refused = {
        {"slg",
         "Lowrance sonar log (old)",
         {".slg"},
         TLoadKind::Recording,
         "LoadSonarFile",
         ReadSonarLog,
         nullptr},
    };
    return refused;
}

} // namespace

const TFormat *FormatOf(const std::string &path) {
    const std::string ext = support::LowerExtension(path);
    // Formats() is searched before Refused(), so "track.SLG" falls through to the refused entry
    // and the caller gets that entry's reader, while an unknown extension ends in nullptr.
    for (const auto *list : {&Formats(), &Refused()})
        for (const TFormat &f : *list)
            if (std::find(f.Extensions.begin(), f.Extensions.end(), ext) != f.Extensions.end())
                return &f;
    return nullptr;
}

namespace {

// "*.gpx;*.kml" — and each pattern in upper case too, for dialogs that match case.
std::string Patterns(const TFormat &f) {
    std::string out;
    for (const std::string &ext : f.Extensions) {
        std::string upper = ext;
        // Going through unsigned char keeps std::toupper defined for bytes above 127.
        std::transform(upper.begin(), upper.end(), upper.begin(),
                       [](unsigned char c) { return std::toupper(c); });
        // For {".csv", ".xyz"} this yields "*.csv;*.CSV;*.xyz;*.XYZ": the first pattern starts
        // with "*" and each later one with ";*".
        out += (out.empty() ? "*" : ";*") + ext + ";*" + upper;
    }
    return out;
}

// Builds both parts in one pass over Formats(), skipping formats without the needed reader or
// writer: `all` joins every pattern list, `each` gathers "|Description|patterns". With a caption
// the result is "caption|all" followed by every per-format entry; without one the leading "|" of
// `each` is cut off, so the first format's description starts the string.
std::string Filter(bool readable, const std::string &allCaption) {
    std::string all, each;
    for (const TFormat &f : Formats()) {
        if (readable ? !f.Read : !f.Write)
            continue;
        all += (all.empty() ? "" : ";") + Patterns(f);
        each += "|" + f.Description + "|" + Patterns(f);
    }
    return allCaption.empty() ? each.substr(1) : allCaption + "|" + all + each;
}

} // namespace

std::string OpenFilter() {
    return Filter(true, "All supported files");
}

// No combined entry here, so the chosen pattern always names one format and thus one writer.
std::string SaveFilter() {
    return Filter(false, "");
}

} // namespace pipeline
