// depthwright-batch convert: one file read and written in another format.
#include "batch/BatchCommands.h"
#include "batch/Options.h"

#include "formats/HTConvert.h"
#include "pipeline/FormatRegistry.h"
#include "support/FilePath.h"

#include <exception>
#include <ostream>
#include <stdexcept>

namespace batch {

namespace {

// Filled by the table's setters while ReadArgs parses. An empty trackName means no --track-name
// was given, and RunConvert then derives the name from OUT.
struct ConvertOptions {
    std::string trackName;
    ShapefileOptions shp;
};

const char *const kConvertUsage =
    "convert [SHAPEFILE OPTIONS] IN OUT.gpx\n"
    "  Reads IN (GPX, KML, HT, shapefile, CSV or XYZ soundings, or sonar recording) and\n"
    "  writes its whole content as GPX.\n"
    "convert [SHAPEFILE OPTIONS] IN OUT.kml|OUT.shp|OUT.gpkg|OUT.geojson\n"
    "  Writes each track segment of IN with two points or more as a line, as --contours\n"
    "  of chart writes contours: the attributes depth_cm and depth (in metres) are the\n"
    "  depth of its first point, name is its track's name.\n"
    "convert [SHAPEFILE OPTIONS] IN OUT.ht [--track-name NAME]\n"
    "  Writes the tracks of IN as one HT track file for the sonar unit (at most 20000\n"
    "  positions).\n";

// The setter writes into o by reference, so o must live through the parse. ConvertHelp passes a
// throwaway instance only to render the help text.
TOptionTable ConvertTable(ConvertOptions &o) {
    return {
        {"--track-name", "NAME",
         "the track's name in the file, cut to 20 characters\n"
         "(default: OUT's base name without its extension)",
         Text(o.trackName)},
    };
}

const char *const kConvertAfter =
    "  In every form OUT is replaced only when the whole file was written.\n";

// `convert IN OUT.ht`: the file's tracks as one HT track file of that name (contours, which
// may need several files, go through the registry's writer instead). `doc` is ours to rearrange.
void WriteHTTrack(const std::string &path, model::TGPX &doc, const std::string &trackName) {
    formats::THTConvert writer(&doc, trackName, path);
    // A false return with no error text is reported as nothing to write, so the thrown message is
    // never empty.
    if (!writer.ConvertToHT())
        throw std::runtime_error(writer.ErrorText.empty() ? "no point to write" : writer.ErrorText);
}

} // namespace

std::string ConvertHelp() {
    ConvertOptions unused;
    return kConvertUsage + OptionsHelp(ConvertTable(unused), 21) + kConvertAfter;
}

int RunConvert(const std::vector<std::string> &args, std::ostream &, std::ostream &err) {
    ConvertOptions o;
    std::vector<std::string> files;
    try {
        // The convert and shapefile options are parsed in one pass, and the plain arguments left
        // over are the files. Refused options exit with status 2, as TCommand's Run documents.
        files = ReadArgs(args, Join(ConvertTable(o), ShapefileTable(o.shp)), {.ListValues = true});
    } catch (const std::invalid_argument &e) {
        err << "depthwright-batch convert: " << e.what() << "\n";
        return 2;
    }
    // Exactly IN and OUT are required. One file or three are refused with status 2 before anything
    // is read.
    if (files.size() != 2) {
        err << "depthwright-batch convert: expected IN OUT (OUT one of " << WritableExtensions()
            << ")\n";
        return 2;
    }
    const std::string &in = files[0], &outPath = files[1];
    const pipeline::TFormat *outFormat = pipeline::FormatOf(outPath);
    // The output format is checked before IN is read, so an unwritable extension fails at once
    // with status 1.
    if (!outFormat || !outFormat->Write) {
        err << "depthwright-batch convert: File extension not supported: " << outPath
            << " (allowed: " << WritableExtensions() << ")\n";
        return 1;
    }
    model::TGPX doc;
    LoadResult r = LoadFile(in, doc, o.shp);
    // A file that loaded in part, with loaded true, still goes on to be written; only a failed
    // load stops here. LoadFile always fills error when loaded is false.
    if (!r.loaded) {
        err << "depthwright-batch convert: cannot read " << in << ": " << r.error.value_or("")
            << "\n";
        return 1;
    }
    pipeline::TWriteOptions options;
    // An HT file names its track after the file unless told (the writer keeps 20 characters).
    const std::string base = support::FileNameOf(outPath);
    // For OUT "/x/lake.north.ht" the file name "lake.north.ht" gives "lake.north", because rfind
    // cuts at the last dot only. With no dot, rfind is npos and substr keeps the whole name.
    options.TrackName = o.trackName.empty() ? base.substr(0, base.rfind('.')) : o.trackName;
    try {
        // HT goes through THTConvert, not the registry's writer. Every other format receives the
        // track name through options.
        if (outFormat->Name == "ht")
            WriteHTTrack(outPath, doc, options.TrackName);
        else
            outFormat->Write(outPath, doc, options);
    } catch (const std::exception &e) {
        err << "depthwright-batch convert: " << e.what() << "\n";
        return 1;
    }
    return 0;
}

} // namespace batch
