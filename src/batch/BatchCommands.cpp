/*
 * Holds what every depthwright-batch command shares: a fixed table of commands, a help printer
 * built from it, and one file loader. PrintUsage walks Commands() in table order, so the table's
 * order is the help's order, and a command flagged for shapefiles gets the shapefile help after
 * its own. LoadFile picks a reader by the path's extension through the format registry. It folds
 * the reader's result, its error and any exception into one LoadResult.
 */
#include "batch/BatchCommands.h"

#include "formats/shapefile.h"
#include "pipeline/FormatRegistry.h"
#include "support/FilePath.h"

#include <exception>
#include <ostream>

namespace batch {

// Built once, on the first call. The last field marks which commands take the shapefile options;
// here only formats does not.
const std::vector<TCommand> &Commands() {
    static const std::vector<TCommand> commands = {
        {"info", RunInfo, InfoHelp, true},       {"convert", RunConvert, ConvertHelp, true},
        {"render", RunRender, RenderHelp, true}, {"chart", RunChart, ChartHelp, true},
        {"plan", RunPlan, PlanHelp, true},       {"formats", RunFormats, FormatsHelp, false},
    };
    return commands;
}

namespace {

const char *const kUsage =
    "Usage: depthwright-batch COMMAND [OPTIONS] FILE...\n"
    "       depthwright-batch COMMAND --help   (the options of one command)\n";

} // namespace

bool PrintUsage(std::ostream &out, const std::string &command) {
    if (command.empty()) {
        out << kUsage << "\nCommands:\n\n";
        for (const TCommand &c : Commands())
            out << c.Help() << "\n";
        out << ShapefileHelp() << "\n"
            << "Formats (read/write):\n"
            << FormatTable();
        return true;
    }
    for (const TCommand &c : Commands())
        if (c.Name == command) {
            out << kUsage << "\n" << c.Help();
            if (c.Shapefile)
                out << "\n" << ShapefileHelp();
            return true;
        }
    return false;
}

LoadResult LoadFile(const std::string &path, model::TGPX &doc, const ShapefileOptions &shp) {
    LoadResult r;
    const pipeline::TFormat *format = pipeline::FormatOf(path);
    if (!format || !format->Read) {
        const std::string ext = support::LowerExtension(path);
        // substr(1) drops the extension's leading dot. A path without an extension reports
        // "unknown".
        r.format = ext.empty() ? "unknown" : ext.substr(1);
        r.error = "File extension not supported: " + path;
        return r;
    }
    r.format = format->Name;
    formats::TReadOptions options;
    // The lambda holds shp by reference, and shp outlives it because Read runs before LoadFile
    // returns.
    options.PrepareShapefile = [&](formats::TShapefile &s) { PrepareShapefile(s, shp); };
    try {
        formats::ReadResult read = format->Read(path, doc, options);
        r.loaded = read.loaded;
        r.log = std::move(read.log);
        if (read.error)
            r.error = read.error->text;
    } catch (const std::exception &e) {
        r.loaded = false;
        r.error = e.what();
    }
    // A reader that reports neither success nor an error still gets a message. So a load that
    // failed always carries an error text.
    if (!r.loaded && !r.error)
        r.error = "File not loaded";
    return r;
}

} // namespace batch
