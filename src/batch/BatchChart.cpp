// depthwright-batch chart: the whole pipeline of the desktop program without a window,
// from loading the files to the depth chart, the contours and the HT files.
#include "batch/BatchCommands.h"
#include "batch/BatchProject.h"
#include "batch/Options.h"

#include "depth/Interpolation.h"
#include "depth/MovingSquares.h"
#include "depth/Units.h"
#include "output/ContourExport.h"
#include "output/DepthChart.h"
#include "output/GisExport.h"
#include "output/Legend.h"
#include "pipeline/FormatRegistry.h"
#include "soundings/Despike.h"
#include "soundings/Levels.h"
#include "support/AtomicFile.h"
#include "support/FilePath.h"

#include <QGuiApplication>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>

namespace batch {

namespace {

// An option that does not fit the files loaded: reported like any other option error.
struct OptionError : std::invalid_argument {
    using std::invalid_argument::invalid_argument;
};

struct LevelOffset {
    std::string file;
    double cm = 0;
};

struct ChartOptions {
    std::vector<std::string> files;
    std::optional<std::int32_t> addDepth, depthOffset;
    std::optional<std::string> colors;
    int width = 840, height = 600;
    int threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    int style = 5, radius = 50, smoothing = 6;
    std::optional<int> isoStart, isoStep; // defaults depend on the unit
    std::optional<std::string> image, htDir, grid, geotiff, kmz;
    std::vector<std::string> contours; // --contours may be given once per file type
    std::string trackName = "NewTrack";
    bool linear = false;
    ShapefileOptions shp;
    depth::TDepthUnit unit = depth::TDepthUnit::Metres;
    bool legend = false;
    std::optional<double> coverageBeyond; // metres
    bool levelAuto = false;
    std::optional<std::string> levelReference;
    std::vector<LevelOffset> levelOffsets;
    bool despike = false;
    std::optional<soundings::TSpikeSensitivity> sensitivity;
    std::optional<std::string> flagged;
    bool timings = false;

    bool Levels() const { return levelAuto || !levelOffsets.empty(); }
    // 100 cm from 100 cm as ever; in feet every 5 ft, from the step unless told.
    int IsoStep() const { return isoStep.value_or(unit == depth::TDepthUnit::Feet ? 5 : 100); }
    int IsoStart() const {
        return isoStart.value_or(unit == depth::TDepthUnit::Feet ? IsoStep() : 100);
    }
};

// The indices of the names that are `file` as given or, failing that, whose file name is
// `file`. Throws when they are not all the same path (a file name found in two folders).
std::vector<std::size_t> MatchFile(const std::vector<std::string> &names, const std::string &file,
                                   const std::string &option) {
    std::vector<std::size_t> exact, byName;
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == file)
            exact.push_back(i);
        else if (support::FileNameOf(names[i]) == file)
            byName.push_back(i);
    std::vector<std::size_t> &found = exact.empty() ? byName : exact;
    for (std::size_t i : found)
        if (names[i] != names[found.front()])
            throw OptionError(option + ": " + file + " is the name of several files (" +
                              names[found.front()] + ", " + names[i] +
                              "); give its path as in the file list");
    return found;
}

const char *const kChartUsage =
    "chart [SHAPEFILE OPTIONS] FILE... [OPTIONS]\n"
    "  The whole pipeline: loads the files, fits the map, interpolates the depth grid,\n"
    "  smooths it, traces the contours and writes what is asked. Prints a JSON summary\n"
    "  with the time and memory of each phase. With --level-correction or\n"
    "  --level-offset its \"levels\" are the files' water levels ({\"file\", \"offsetCm\",\n"
    "  \"sigmaCm\", \"crossings\"}, one per file of soundings) and the contour levels are\n"
    "  in \"contourLevels\"; with --despike, \"flagged\" counts the flagged soundings.\n";

TOptionTable ChartTable(ChartOptions &o) {
    return {
        {"--add-depth", "N",
         "depth in cm given to files without depths, the answer\n"
         "to \"Enter depth when loading data /wo depth\" (default:\n"
         "not asked)",
         Int(o.addDepth, -2147483647, 2147483647)},
        {"--depth-offset", "N",
         "cm added to every depth, the answer to \"Enter depth\n"
         "offset (+/-)\" (default: not asked)",
         Int(o.depthOffset, -2147483647, 2147483647)},
        {"--size", "WxH", "the map in pixels, 1..10000 (default 840x600)", Size(o.width, o.height)},
        {"--threads", "N",
         "interpolation threads, 1..256 (default: one per\n"
         "processor)",
         Int(o.threads, 1, 256)},
        {"--style", "P",
         "interpolation style, 2..8 (default 5); higher values\n"
         "give the nearest soundings more weight",
         Int(o.style, 2, 8)},
        {"--extrapolation-radius", "PX",
         "how far from the soundings the chart reaches, 1..999\n"
         "(default 50)",
         Int(o.radius, 1, 999)},
        {"--smoothing", "N", "smoothing passes over the grid, 0..10 (default 6)",
         Int(o.smoothing, 0, 10)},
        {"--units", "m|ft",
         "the unit of the contour levels and names (\"ISO 6 ft\"),\n"
         "of the GIS attribute depth and of the legend (default m)",
         Choice(o.unit, {{"m", depth::TDepthUnit::Metres}, {"ft", depth::TDepthUnit::Feet}})},
        {"--iso-start", "N",
         "depth of the first contour, in cm, or in ft with\n"
         "--units ft (default 100 cm; in ft the step)",
         Int(o.isoStart, -2147483647, 2147483647)},
        {"--iso-step", "N",
         "depth step between contours, at least 1, in cm, or in\n"
         "ft with --units ft (default 100 cm; 5 ft)",
         Int(o.isoStep, 1, 2147483647)},
        {"--image", "CHART.bmp|.jpg", "the coloured depth chart (default: not written)",
         Image(o.image)},
        {"--legend", "",
         "adds a legend beside the --image: the colour bar in\n"
         "the unit, a scale bar, the north arrow and today's date\n"
         "(default: no legend)",
         Switch(o.legend)},
        {"--coverage-beyond", "M",
         "hatches the water farther than M metres from every\n"
         "sounding on the --image and --kmz chart (default: not\n"
         "hatched)",
         Number(o.coverageBeyond, 0, 1000000)},
        {"--contours", "FILE",
         "the contours as GPX tracks (.gpx), as lines with the\n"
         "attributes depth_cm, depth and name (.gpkg, .shp, .kml,\n"
         ".geojson) or as HT files 000.ht, 001.ht, ... in the\n"
         "folder of FILE (.ht); may be given again for another\n"
         "file (default: not written)",
         [&o](const std::string &, const std::string &value) {
             const pipeline::TFormat *format = pipeline::FormatOf(value);
             if (!format || !format->Write)
                 throw std::invalid_argument("--contours takes a file name ending in " +
                                             WritableExtensions() + ", not \"" + value + "\"");
             o.contours.push_back(value);
         }},
        {"--ht-dir", "DIR",
         "the contours as HT files 000.ht, 001.ht, ... in DIR\n"
         "(default: not written)",
         Text(o.htDir)},
        {"--track-name", "NAME", "the track name in the HT files (default NewTrack)",
         Text(o.trackName)},
        {"--grid", "GRID.f32",
         "the grid as raw little-endian 32-bit floats, column by\n"
         "column (default: not written)",
         Text(o.grid)},
        {"--geotiff", "GRID.tif",
         "the grid as GeoTIFF in WGS84 longitude and latitude:\n"
         "band 1 the depth in metres, band 2 the distance to the\n"
         "nearest sounding in metres (default: not written)",
         Extension(o.geotiff, {".tif", ".tiff"})},
        {"--kmz", "CHART.kmz",
         "the chart as an overlay in place, with the contours,\n"
         "for Google Earth (default: not written)",
         Extension(o.kmz, {".kmz"})},
        {"--colors", "MODEL.cmt",
         "the colour model (default 0% Lime, 50% Yellow,\n"
         "100% Blue)",
         Text(o.colors)},
        {"--scan", "linear|index",
         "how the interpolation finds its samples: every sample\n"
         "for every cell, or through the spatial index (default\n"
         "index; both give the same grid)",
         Choice(o.linear, {{"linear", true}, {"index", false}})},
        {"--level-correction", "auto|none",
         "auto: each file of soundings was surveyed at its own\n"
         "water level; the offsets are estimated where tracks of\n"
         "different files cross and added to their depths\n"
         "(default none)",
         Choice(o.levelAuto, {{"auto", true}, {"none", false}})},
        {"--level-reference", "FILE",
         "the file held at offset 0 by the estimation (default:\n"
         "the first file of soundings)",
         Text(o.levelReference)},
        {"--level-offset", "FILE=CM",
         "cm added to the depths of FILE, a level offset known;\n"
         "repeatable. FILE is the path as given or its file name,\n"
         "or a survey's name in a saved project.\n"
         "Such a file keeps its offset under --level-correction\n"
         "auto, and the estimates follow the reference's (default:\n"
         "none)",
         [&o](const std::string &name, const std::string &value) {
             const std::size_t eq = value.rfind('=');
             if (eq == std::string::npos || eq == 0)
                 throw std::invalid_argument(
                     "--level-offset takes FILE=CM, such as day2.gpx=-12.5, not \"" + value + "\"");
             o.levelOffsets.push_back(
                 {value.substr(0, eq), NumberOption(name, value.substr(eq + 1), -100000, 100000)});
         }},
        {"--despike", "",
         "flags spikes in the soundings: they stay out of the\n"
         "chart and of the greatest depth (default: not flagged)",
         Switch(o.despike)},
        {"--despike-sensitivity", "low|normal|high",
         "how readily a sounding is flagged (default normal)",
         Choice(o.sensitivity, {{"low", soundings::TSpikeSensitivity::Low},
                                {"normal", soundings::TSpikeSensitivity::Normal},
                                {"high", soundings::TSpikeSensitivity::High}})},
        {"--flagged", "FLAGGED.csv",
         "the flagged soundings, one a row: file, segment of that\n"
         "file and index in it (from 0), longitude, latitude and\n"
         "depth in cm (default: not written)",
         Text(o.flagged)},
        {"--timings", "",
         "after the run, one line per phase on the standard\n"
         "error: its name (load, samples, interpolation,\n"
         "smoothing, contours, writing; despike and levels when\n"
         "asked), its seconds and the peak memory so far in MB,\n"
         "then the total (default: not printed)",
         Switch(o.timings)},
    };
}

ChartOptions ReadChartOptions(const std::vector<std::string> &args) {
    ChartOptions o;
    o.files = ReadArgs(args, Join(ChartTable(o), ShapefileTable(o.shp)));
    if (o.files.empty())
        throw std::invalid_argument("no FILE given");
    // Options that would do nothing without another are mistakes worth a word.
    if (o.levelReference && !o.levelAuto)
        throw std::invalid_argument("--level-reference needs --level-correction auto");
    if (o.sensitivity && !o.despike)
        throw std::invalid_argument("--despike-sensitivity needs --despike");
    if (o.flagged && !o.despike)
        throw std::invalid_argument("--flagged needs --despike");
    if (o.legend && !o.image)
        throw std::invalid_argument("--legend needs --image");
    if (o.coverageBeyond && !o.image && !o.kmz)
        throw std::invalid_argument("--coverage-beyond needs --image or --kmz");
    return o;
}

// Wall time of each step of the run and the memory high-water mark reached by its end,
// summed under two sets of names: the summary's phases, and the finer ones of --timings,
// which part the samples from the grid.
class PhaseClock {
  public:
    // Ends the step running since the last call, counted to the phase `summary` of the
    // summary and to `timing` of the timings.
    void Lap(const char *summary, const char *timing) {
        const auto now = std::chrono::steady_clock::now();
        const double s = std::chrono::duration<double>(now - last_).count();
        last_ = now;
        struct rusage usage {};
        ::getrusage(RUSAGE_SELF, &usage);
        const double peak = usage.ru_maxrss / 1024.0; // kilobytes on Linux
        Add(summary_, summary, s, peak);
        Add(timings_, timing, s, peak);
    }
    nlohmann::json Seconds() const {
        nlohmann::json j;
        for (const Phase &p : summary_)
            j[p.name] = p.seconds;
        return j;
    }
    nlohmann::json PeakMB() const {
        nlohmann::json j;
        for (const Phase &p : summary_)
            j[p.name] = p.peakMB;
        return j;
    }
    // One line per phase in the order run: its name, seconds and the peak so far in MB.
    void PrintTimings(std::ostream &err) const {
        double total = 0, peak = 0;
        char line[160];
        for (const Phase &p : timings_) {
            std::snprintf(line, sizeof line, "timing: %-14s %10.3f s %10.1f MB peak\n",
                          p.name.c_str(), p.seconds, p.peakMB);
            err << line;
            total += p.seconds;
            peak = std::max(peak, p.peakMB);
        }
        std::snprintf(line, sizeof line, "timing: %-14s %10.3f s %10.1f MB peak\n", "total", total,
                      peak);
        err << line;
    }

  private:
    struct Phase {
        std::string name;
        double seconds = 0, peakMB = 0;
    };
    static void Add(std::vector<Phase> &phases, const char *name, double s, double peak) {
        auto it = std::find_if(phases.begin(), phases.end(),
                               [&](const Phase &p) { return p.name == name; });
        if (it == phases.end())
            phases.push_back({name, s, peak});
        else {
            it->seconds += s;
            it->peakMB = peak;
        }
    }

    std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
    std::vector<Phase> summary_, timings_;
};

// The grid as raw little-endian 32-bit floats, column by column.
void WriteGrid(const std::string &path, const depth::TMatSingle &grid) {
    support::AtomicFileWriter out(path);
    const auto &cells = grid.Cells();
    out.Write(std::string_view(reinterpret_cast<const char *>(cells.data()),
                               cells.size() * sizeof(float)));
    out.Commit();
}

// The shortest text that reads back as the same double, with "." and never an exponent.
std::string FullNumber(double v) {
    char buf[400]; // the longest fixed double (DBL_MAX) has 309 digits
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string();
}

std::string CsvField(const std::string &text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string out = "\"";
    for (char c : text)
        out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

// One row per flagged sounding: its file, the segment among that file's segments and the
// point in it.
void WriteFlaggedCsv(const std::string &path,
                     const std::vector<pipeline::TFlaggedInFile> &flagged) {
    std::string text = "file,segment,index,longitude,latitude,depth_cm\n";
    for (const pipeline::TFlaggedInFile &f : flagged)
        text += CsvField(f.File) + "," + std::to_string(f.Segment) + "," + std::to_string(f.Point) +
                "," + FullNumber(f.Longitude) + "," + FullNumber(f.Latitude) + "," +
                FullNumber(f.Depth) + "\n";
    support::AtomicFileWriter out(path);
    out.Write(text);
    out.Commit();
}

// The known offsets set, then with --level-correction auto the others estimated from the
// crossings. Estimates are relative to the reference survey, so a known offset of the
// reference carries them along; a survey with a known offset keeps it. One entry per survey.
nlohmann::json CorrectLevels(const ChartOptions &o, BatchProject &p) {
    std::vector<soundings::TSurvey> &surveys = p.project.Surveys;
    std::vector<std::string> names;
    for (const soundings::TSurvey &s : surveys)
        names.push_back(s.Name);
    auto survey = [&](const std::string &file, const std::string &option) {
        // A survey is a file given, or one that a saved project holds under its own name.
        std::vector<std::size_t> found = MatchFile(names, file, option);
        if (!found.empty())
            return found;
        if (!MatchFile(o.files, file, option).empty())
            throw OptionError(option + ": " + file + " holds no soundings");
        std::string known;
        for (const std::string &n : names)
            known += (known.empty() ? "" : ", ") + n;
        throw OptionError(option + ": " + file +
                          " is none of the files given nor a survey in them" +
                          (known.empty() ? std::string() : " (surveys: " + known + ")"));
    };
    std::vector<std::optional<double>> known(surveys.size());
    for (const LevelOffset &l : o.levelOffsets)
        for (std::size_t i : survey(l.file, "--level-offset"))
            known[i] = l.cm;
    std::optional<std::size_t> reference;
    if (o.levelAuto)
        reference = o.levelReference ? survey(*o.levelReference, "--level-reference").front() : 0;
    std::vector<std::string> lines;
    const std::vector<soundings::TLevelEstimate> estimates =
        p.project.SetLevels(known, reference, [&](const std::string &l) { lines.push_back(l); });
    // A connected survey's line gives its estimate; every other line says why a survey
    // keeps its recorded level, which the user must hear of.
    for (const std::string &line : lines) {
        bool estimate = false;
        for (std::size_t i = 0; i < surveys.size(); ++i)
            estimate = estimate || (estimates[i].Connected &&
                                    line.rfind("Levels: " + surveys[i].Name + ": ", 0) == 0);
        if (estimate)
            p.log.push_back(line);
        else
            p.Warn(line);
    }
    nlohmann::json levels = nlohmann::json::array();
    for (std::size_t i = 0; i < surveys.size(); ++i) {
        const soundings::TLevelEstimate &e = estimates[i];
        levels.push_back({{"file", surveys[i].Name},
                          {"offsetCm", surveys[i].OffsetCm},
                          {"sigmaCm", !known[i] && e.Connected ? e.SigmaCm : 0.0},
                          {"crossings", e.Crossings}});
    }
    return levels;
}

// Today as 2024-05-01, for the legend.
std::string Today() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[16];
    return std::string(text, std::strftime(text, sizeof text, "%Y-%m-%d", &local));
}

// The first contour track that is not a shoreline: its name, its points, its first and last
// position (latitude, longitude).
nlohmann::json FirstContour(const pipeline::TProject &project) {
    const std::optional<pipeline::TProject::TContourTrack> t = project.FirstContour();
    if (!t)
        return nullptr;
    return {{"name", t->Name},
            {"points", t->Points},
            {"first", nlohmann::json::array({t->FirstLatitude, t->FirstLongitude})},
            {"last", nlohmann::json::array({t->LastLatitude, t->LastLongitude})}};
}

} // namespace

std::string ChartHelp() {
    ChartOptions unused;
    return kChartUsage + OptionsHelp(ChartTable(unused), 29);
}

int RunChart(const std::vector<std::string> &args, std::ostream &out, std::ostream &err) {
    ChartOptions o;
    try {
        o = ReadChartOptions(args);
    } catch (const std::invalid_argument &e) {
        err << "depthwright-batch chart: " << e.what() << "\n";
        return 2;
    }
    // The legend's text needs fonts, which Qt gives only to an application; no window opens.
    int guiArgc = 1;
    char guiName[] = "depthwright-batch";
    char *guiArgv[] = {guiName, nullptr};
    std::unique_ptr<QGuiApplication> gui;
    if (o.legend && !QCoreApplication::instance()) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        gui = std::make_unique<QGuiApplication>(guiArgc, guiArgv);
    }
    nlohmann::json summary, written = nlohmann::json::array(), levels;
    BatchProject p;
    // The log goes to the standard error whatever the end: it tells what was read, refused
    // and corrected, and why a chart is partial.
    auto printLog = [&] {
        for (const std::string &line : p.log)
            err << line << "\n";
    };
    try {
        PhaseClock clock;
        pipeline::TProject &project = p.project;
        p.Colors(o.colors);
        p.Load(o.files, o.addDepth, o.depthOffset, o.shp);
        clock.Lap("load", "load");

        // Spikes first: they are no sounding of the bottom, so neither its greatest depth.
        std::vector<pipeline::TFlaggedInFile> flagged;
        soundings::TSpikeCounts spikeCounts; // and the soundings that could not be judged
        if (o.despike) {
            spikeCounts =
                project.FlagSpikes(o.sensitivity.value_or(soundings::TSpikeSensitivity::Normal))
                    .Counts;
            flagged = project.FlaggedInFiles();
            p.log.push_back("Despike: " + std::to_string(flagged.size()) + " soundings flagged" +
                            soundings::UnjudgedText(spikeCounts));
            clock.Lap("despike", "despike");
        }
        if (o.Levels()) {
            levels = CorrectLevels(o, p);
            clock.Lap("levels", "levels");
        }
        p.FitView(o.width, o.height);
        clock.Lap("load", "load"); // the map is part of loading

        // The settings as the "Interpolator" page refreshes them, then the run.
        depth::TInterpolationSettings settings;
        settings.Style = o.style;
        settings.ExtrapolationRadius = o.radius;
        settings.SmoothingRuns = 0; // timed on their own below
        settings.ThreadsRun = o.threads;
        settings.Scan =
            o.linear ? depth::TShepardInterp::Scan::Linear : depth::TShepardInterp::Scan::Indexed;
        double pixel = 0;
        depth::UpdateInterpolatorSettings(p.GPXView.Viewport(), settings, o.radius, pixel);
        clock.Lap("masks", "samples");

        project.GatherRunSamples(settings);
        clock.Lap("interpolation", "samples");
        pipeline::InterpolateSamples(project, settings,
                                     [&](const std::string &l) { p.log.push_back(l); });
        clock.Lap("interpolation", "interpolation");
        project.Smooth(o.smoothing);
        clock.Lap("smoothing", "smoothing");

        const depth::TContourSummary contours =
            project.TraceContours(o.IsoStart(), o.IsoStep(), o.unit);
        model::TGPX &IsoData = project.IsoData;
        clock.Lap("contours", "contours");

        // How far each cell lies from a sounding (not from the shore samples).
        std::optional<depth::TMatSingle> distance;
        if (o.coverageBeyond || o.geotiff)
            distance = output::SoundingDistance(project.ChartFrame, project.Soundings());
        QImage chart;
        if (o.image || o.kmz) {
            chart = QImage(o.width, o.height, QImage::Format_ARGB32);
            output::DrawInterpolatedImage(chart, project.InterpResultArray, project.ChartMask,
                                          p.gradient, project.ChartShorelines);
            if (o.coverageBeyond)
                output::DrawUncoveredCells(
                    chart, output::UncoveredCells(*distance, project.ChartMask, *o.coverageBeyond),
                    output::TCoverageStyle::Hatched);
        }
        if (o.image) {
            SaveQImage(*o.image, o.legend
                                     ? output::AddLegend(chart, p.gradient, project.ChartMaxDepth,
                                                         project.ChartFrame, o.unit, Today())
                                     : chart);
            written.push_back(*o.image);
        }
        for (const std::string &path : o.contours) {
            pipeline::TWriteOptions options;
            options.TrackName = o.trackName;
            options.Unit = o.unit;
            const std::vector<std::string> files =
                pipeline::FormatOf(path)->Write(path, IsoData, options);
            for (const std::string &f : files)
                written.push_back(f);
            if (pipeline::FormatOf(path)->Name == "ht")
                p.log.push_back("Contours: " + output::HTFilesWrittenText(files));
            if (output::VectorFormatOf(path) == output::TVectorFormat::Shapefile) {
                // A shapefile is a set of files beside the .shp, spelt in its case.
                const std::string stem = path.substr(0, path.size() - 4);
                const bool upper = path.substr(path.size() - 3) == "SHP";
                for (std::string ext : {".shx", ".dbf", ".prj", ".cpg"}) {
                    if (upper)
                        for (char &c : ext)
                            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                    if (support::FileExists(stem + ext))
                        written.push_back(stem + ext);
                }
            }
        }
        if (o.htDir) {
            const bool created = ::mkdir(o.htDir->c_str(), 0777) == 0;
            // A folder made for files that never came goes again (rmdir leaves one that
            // holds files); the error says which file and why.
            std::vector<std::string> ht;
            try {
                ht = output::SaveHTFilesToFolder(IsoData, *o.htDir, o.trackName).Written;
            } catch (...) {
                if (created)
                    ::rmdir(o.htDir->c_str());
                throw;
            }
            for (const std::string &f : ht)
                written.push_back(f);
            if (created && ht.empty())
                ::rmdir(o.htDir->c_str());
        }
        if (o.grid) {
            WriteGrid(*o.grid, project.InterpResultArray);
            written.push_back(*o.grid);
        }
        if (o.geotiff) {
            output::WriteGridGeoTIFF(*o.geotiff, project.InterpResultArray, project.ChartMask,
                                     project.ChartFrame, project.ChartMaxDepth, *distance);
            written.push_back(*o.geotiff);
        }
        if (o.kmz) {
            output::WriteKMZ(*o.kmz, chart, project.ChartMask, project.ChartFrame,
                             project.ChartContours());
            written.push_back(*o.kmz);
        }
        if (o.flagged) {
            WriteFlaggedCsv(*o.flagged, flagged);
            written.push_back(*o.flagged);
        }
        clock.Lap("export", "writing");

        std::size_t water = 0;
        for (int x = 0; x < o.width; ++x)
            for (int y = 0; y < o.height; ++y)
                water += project.ChartMask.Get(x, y);
        summary["samples"] = project.InCoord.size();
        summary["shoreSamples"] = project.ShoreSamples;
        summary["waterCells"] = water;
        summary["MaxDepth"] = project.ChartMaxDepth; // the corrected, unflagged greatest depth
        summary["contourTracks"] = contours.NumTracks;
        summary["contourPoints"] = contours.NumPoints;
        // One key, one meaning: the contours' levels always, the surveys' water levels when asked.
        summary["contourLevels"] = project.ContourLevels(o.unit);
        if (o.Levels())
            summary["levels"] = levels;
        if (o.despike) {
            summary["flagged"] = flagged.size();
            summary["unjudged"] = spikeCounts.Unjudged();
        }
        summary["firstContour"] = FirstContour(project);
        summary["warnings"] = p.warnings;
        summary["files"] = written;
        summary["seconds"] = clock.Seconds();
        summary["peakMB"] = clock.PeakMB();
        printLog();
        if (o.timings)
            clock.PrintTimings(err);
    } catch (const OptionError &e) {
        printLog();
        err << "depthwright-batch chart: " << e.what() << "\n";
        return 2;
    } catch (const std::exception &e) {
        printLog();
        err << "depthwright-batch chart: " << e.what() << "\n";
        return 1;
    }
    out << summary.dump() << "\n";
    return 0;
}

} // namespace batch
