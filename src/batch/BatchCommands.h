// The commands of depthwright-batch: the same readers and writers as the desktop
// program, without a window. Each command's file holds its table of options, its help
// beside the table and its run.
#pragma once

#include "batch/ShapefileOptions.h"

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace model {
class TGPX;
}

namespace batch {

struct TCommand {
    std::string Name;
    // Runs it on the arguments after its name; the exit status: 0 done, 1 failed, 2 the
    // arguments refused.
    int (*Run)(const std::vector<std::string> &args, std::ostream &out, std::ostream &err);
    std::string (*Help)(); // its part of the help
    bool Shapefile;        // takes the shapefile options, whose help follows its own
};

// Every command, in the order the help shows them.
const std::vector<TCommand> &Commands();

// The whole help, or one command's part; false for an unknown command.
bool PrintUsage(std::ostream &out, const std::string &command = {});

int RunInfo(const std::vector<std::string> &args, std::ostream &out, std::ostream &err);
std::string InfoHelp();
int RunConvert(const std::vector<std::string> &args, std::ostream &out, std::ostream &err);
std::string ConvertHelp();
int RunRender(const std::vector<std::string> &args, std::ostream &out, std::ostream &err);
std::string RenderHelp();
int RunChart(const std::vector<std::string> &args, std::ostream &out, std::ostream &err);
std::string ChartHelp();
int RunPlan(const std::vector<std::string> &args, std::ostream &out, std::ostream &err);
std::string PlanHelp();
// The format registry: every format's name, extensions, and whether it is read and written.
int RunFormats(const std::vector<std::string> &args, std::ostream &out, std::ostream &err);
std::string FormatsHelp();

// One line per format of the registry: name, description, extensions, read/write.
std::string FormatTable();
// ".gpx, .ht, ..." of every format the registry can write.
std::string WritableExtensions();

struct LoadResult {
    std::string format;
    bool loaded = false;
    std::vector<std::string> log;
    std::optional<std::string> error;
};

// Reads one file into `doc` with its format's reader, as "Add Files..." does. A file cut
// short or damaged loads with what was read; its error says where reading stopped.
LoadResult LoadFile(const std::string &path, model::TGPX &doc, const ShapefileOptions &shp = {});

} // namespace batch
