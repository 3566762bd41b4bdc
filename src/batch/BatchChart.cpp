// depthwright-batch chart: the whole pipeline of the desktop program without a window,
// from loading the files to the depth chart, the contours and the HT files.
#include "batch/BatchCommands.h"
#include "batch/BatchProject.h"
#include "batch/ChartOptions.h"
#include "batch/ChartOutputs.h"

#include "depth/Interpolation.h"
#include "depth/MovingSquares.h"
#include "pipeline/CrossValidation.h"
#include "pipeline/MetricGrid.h"
#include "pipeline/Tuning.h"
#include "soundings/Levels.h"
#include "support/FilePath.h"
#include "support/NumText.h"

#include <QGuiApplication>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <sys/resource.h>

namespace batch {

namespace {

// An option that does not fit the files loaded: reported like any other option error.
struct OptionError : std::invalid_argument {
    using std::invalid_argument::invalid_argument;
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

// --cell: the metric grid's cell size (measured for auto), its frame (refused when too large)
// and the settings in metres. Returns what auto chose.
std::optional<pipeline::TAutoCell> ChooseMetricGrid(const ChartOptions &o, BatchProject &p,
                                                    depth::TInterpolationSettings &settings) {
    pipeline::TProject &project = p.project;
    std::optional<pipeline::TAutoCell> choice;
    if (o.cellAuto) {
        choice = pipeline::AutoCell(project.GPXdata);
        p.log.push_back("Grid: cell size auto: " + choice->Reason);
    }
    project.CellMetres = choice ? choice->Metres : *o.cell;
    const mapview::TViewport frame = project.GridFrame();
    p.log.push_back("Grid: " + std::to_string(frame.Width) + " x " + std::to_string(frame.Height) +
                    " cells of " + support::FloatToStrG15(frame.CellMetres) + " m");
    depth::MetricInterpolatorSettings(frame, settings, o.Radius(), o.DontCareRadius());
    return choice;
}

// A share of the lake charted below kFullyCharted: every figure is of that part only.
std::string StatisticsCoverText(const output::TLakeStatistics &s) {
    return "Statistics: the chart covers " + support::FloatToStrFixed(100 * s.ChartedShare, 1) +
           " % of the lake's area; its depths, areas by depth and volumes are those of the "
           "charted part only (a larger --extrapolation-radius charts more of it)";
}

// The summary's "statistics", always in SI: areas and volumes to the hundredth, mean and
// greatest depth to the millimetre, the table's depths exact to the micrometre (a step of
// 1 ft is 0.3048 m).
nlohmann::json StatisticsJson(const output::TLakeStatistics &s) {
    auto round = [](double v, double perUnit) { return std::round(v * perUnit) / perUnit; };
    nlohmann::json table = nlohmann::json::array();
    for (const output::TDepthStep &row : s.Table)
        table.push_back({{"depthM", round(row.DepthM, 1e6)},
                         {"areaM2", round(row.AreaM2, 1e2)},
                         {"areaPercent", round(row.AreaPercent, 1e4)},
                         {"layerVolumeM3", round(row.LayerVolumeM3, 1e2)},
                         {"volumeBelowM3", round(row.VolumeBelowM3, 1e2)}});
    return {{"lakeAreaM2", round(s.LakeAreaM2, 1e2)},
            {"chartedAreaM2", round(s.ChartedAreaM2, 1e2)},
            {"chartedShare", round(s.ChartedShare, 1e6)},
            {"volumeM3", round(s.VolumeM3, 1e2)},
            {"volumeCellSumM3", round(s.VolumeCellSumM3, 1e2)},
            {"meanDepthM", round(s.MeanDepthM, 1e3)},
            {"maxDepthM", round(s.MaxDepthM, 1e3)},
            {"shorelineM", round(s.ShorelineM, 1e2)},
            {"shorelineDevelopment", round(s.ShorelineDevelopment, 1e6)},
            {"table", table}};
}

nlohmann::json ErrorJson(const pipeline::TErrorSummary &e) {
    auto mm = [](double cm) { return std::round(cm * 10) / 10; };
    return {{"soundings", e.Soundings},
            {"rmsCm", mm(e.RmsCm)},
            {"biasCm", mm(e.BiasCm)},
            {"p95Cm", mm(e.P95Cm)}};
}

// The summary's "crossValidation": the overall error, then by survey and by distance.
nlohmann::json CrossValidationJson(const pipeline::TCrossValidation &cv,
                                   const depth::TInterpolationSettings &settings) {
    nlohmann::json j = ErrorJson(cv.Overall);
    j["chartRmsCm"] = std::round(cv.ChartRmsCm * 10) / 10;
    j["soundingNoiseCm"] = std::round(cv.SoundingNoiseCm * 10) / 10;
    j["method"] = pipeline::MethodName(settings.Method);
    j["folds"] = cv.Folds;
    j["pieces"] = cv.Pieces;
    j["pieceM"] = std::round(cv.PieceMetres);
    j["leftOut"] = cv.LeftOut;
    j["bySurvey"] = nlohmann::json::array();
    for (const pipeline::TSurveyError &s : cv.BySurvey) {
        nlohmann::json row = ErrorJson(s.Error);
        row["file"] = s.Name;
        j["bySurvey"].push_back(row);
    }
    j["byDistance"] = nlohmann::json::array();
    for (const pipeline::TDistanceError &d : cv.ByDistance) {
        nlohmann::json row = ErrorJson(d.Error);
        row["fromM"] = d.FromM;
        row["toM"] = std::isinf(d.ToM) ? nlohmann::json(nullptr) : nlohmann::json(d.ToM);
        row["cellShare"] = std::round(d.CellShare * 1e4) / 1e4;
        j["byDistance"].push_back(row);
    }
    return j;
}

// The summary's "tuned": the winner, then every setting tried with its RMS over the cells.
nlohmann::json TunedJson(const pipeline::TTuning &tuning) {
    auto row = [](const pipeline::TTried &t) {
        return nlohmann::json{{"method", pipeline::MethodName(t.Method)},
                              {"style", t.Style},
                              {"smoothing", t.Smoothing},
                              {"tension", t.Tension},
                              {"nodeStep", t.NodeStep},
                              {"rmsCm", std::round(t.RmsCm * 10) / 10}};
    };
    nlohmann::json j = row(tuning.Tried[tuning.Best]);
    j["tried"] = nlohmann::json::array();
    for (const pipeline::TTried &t : tuning.Tried)
        j["tried"].push_back(row(t));
    return j;
}

} // namespace

int RunChart(const std::vector<std::string> &args, std::ostream &out, std::ostream &err) {
    ChartOptions o;
    try {
        o = ReadChartOptions(args);
    } catch (const std::invalid_argument &e) {
        err << "depthwright-batch chart: " << e.what() << "\n";
        return 2;
    }
    // The legend's and the print's text need fonts, which Qt gives only to an application;
    // no window opens.
    int guiArgc = 1;
    char guiName[] = "depthwright-batch";
    char *guiArgv[] = {guiName, nullptr};
    std::unique_ptr<QGuiApplication> gui;
    if ((o.legend || o.labels || o.unitBrand || o.pdf) && !QCoreApplication::instance()) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        gui = std::make_unique<QGuiApplication>(guiArgc, guiArgv);
    }
    nlohmann::json summary, levels;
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
        settings.SmoothingRuns = 0; // timed on their own below
        settings.ThreadsRun = o.threads;
        settings.Method = o.method;
        settings.Tension = o.tension.value_or(0);
        settings.NodeStep = o.nodeStep.value_or(1);
        settings.Extent = o.extent;
        settings.Scan =
            o.linear ? depth::TShepardInterp::Scan::Linear : depth::TShepardInterp::Scan::Indexed;
        std::optional<pipeline::TAutoCell> autoCell;
        if (o.Metric())
            autoCell = ChooseMetricGrid(o, p, settings);
        else {
            settings.ExtrapolationRadius = static_cast<std::int32_t>(o.Radius());
            double pixel = 0;
            depth::UpdateInterpolatorSettings(p.GPXView.Viewport(), settings,
                                              static_cast<std::int32_t>(o.DontCareRadius()), pixel);
        }
        clock.Lap("masks", "samples");

        // A metric grid of many million cells takes a while at each step: say which runs.
        auto progress = [&](const std::string &step) {
            if (o.Metric())
                err << "depthwright-batch chart: " << step << "\n" << std::flush;
        };
        std::int32_t smoothing = o.smoothing;
        std::optional<pipeline::TTuning> tuning;
        if (o.tune) {
            tuning = pipeline::Tune(
                project, settings, o.folds.value_or(5),
                {[&](const std::string &what, std::int32_t step, std::int32_t steps) {
                     progress("Tuning: " + what + " (" + std::to_string(step) + " of at most " +
                              std::to_string(steps) + ")");
                 },
                 {}});
            const pipeline::TTried &best = tuning->Tried[tuning->Best];
            settings = pipeline::WithTried(settings, best);
            settings.SmoothingRuns = 0; // timed on their own below
            smoothing = best.Smoothing;
            p.log.push_back("Tune: " + pipeline::TriedText(best) + ", smoothing " +
                            std::to_string(best.Smoothing) + ": RMS " +
                            depth::FormatDepth(best.RmsCm, o.unit) +
                            " over the chart's cells, the least of " +
                            std::to_string(tuning->Tried.size()) + " settings tried");
            clock.Lap("tuning", "tuning");
        }
        project.GatherRunSamples(settings, progress);
        clock.Lap("interpolation", "samples");
        progress("Interpolating " + std::to_string(project.ChartedCells) + " cells");
        pipeline::InterpolateSamples(project, settings,
                                     [&](const std::string &l) { p.log.push_back(l); });
        clock.Lap("interpolation", "interpolation");
        progress("Smoothing");
        project.Smooth(smoothing);
        clock.Lap("smoothing", "smoothing");

        progress("Tracing the contours");
        const depth::TContourSummary contours =
            project.TraceContours(o.IsoStart(), o.IsoStep(), o.unit);
        clock.Lap("contours", "contours");

        std::optional<output::TLakeStatistics> statistics;
        if (o.stats) {
            statistics = project.LakeStatistics(o.StatsStepMetres(), o.LevelChangeMetres());
            if (statistics->ChartedOnly())
                p.Warn(StatisticsCoverText(*statistics));
            clock.Lap("statistics", "statistics");
        }

        std::optional<pipeline::TCrossValidation> crossValidation;
        if (o.crossValidate) {
            progress("Cross-validating");
            crossValidation = pipeline::CrossValidate(
                project, {settings, smoothing, o.folds.value_or(5)},
                {[&](std::int32_t fold, std::int32_t folds) {
                     progress("Cross-validation: fold " + std::to_string(fold) + " of " +
                              std::to_string(folds));
                 },
                 {}});
            p.log.push_back(pipeline::CrossValidationText(*crossValidation, o.unit));
            clock.Lap("crossValidation", "crossValidation");
        }

        output::TUnitExport unit;
        const std::vector<std::string> files =
            WriteChartOutputs(o, p, flagged, statistics ? &*statistics : nullptr, &unit);
        if (o.unitBrand)
            summary["unit"] = {{"brand", unit.Brand},   {"files", unit.Files},
                               {"tracks", unit.Tracks}, {"points", unit.Points},
                               {"tiles", unit.Tiles},   {"scale", unit.Scale}};
        clock.Lap("export", "writing");

        summary["samples"] = project.InCoord.size();
        summary["shoreSamples"] = project.ShoreSamples;
        summary["cellMetres"] =
            o.Metric() ? nlohmann::json(project.ChartFrame.CellMetres) : nullptr;
        if (autoCell)
            summary["cellChoice"] = autoCell->Reason;
        summary["width"] = project.ChartFrame.Width;
        summary["height"] = project.ChartFrame.Height;
        summary["waterCells"] = project.WaterCells;     // inside the water mask
        summary["chartedCells"] = project.ChartedCells; // of those, the ones the run computed
        summary["MaxDepth"] = project.ChartMaxDepth;    // the corrected, unflagged greatest depth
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
        if (statistics)
            summary["statistics"] = StatisticsJson(*statistics);
        if (crossValidation)
            summary["crossValidation"] = CrossValidationJson(*crossValidation, settings);
        if (tuning)
            summary["tuned"] = TunedJson(*tuning);
        summary["warnings"] = p.warnings;
        summary["files"] = files;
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
