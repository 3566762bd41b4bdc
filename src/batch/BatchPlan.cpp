// depthwright-batch plan: survey lines over the lake of the files given, or through the gaps
// their soundings leave, written for the unit and summed up as JSON.
#include "batch/BatchCommands.h"
#include "batch/BatchProject.h"
#include "batch/Options.h"

#include "pipeline/SurveyPlan.h"

#include <nlohmann/json.hpp>

#include <exception>
#include <ostream>

namespace batch {

namespace {

// spacingGiven records whether --spacing appeared, since RunPlan requires it and the value of
// SpacingM alone cannot show that.
struct PlanOptions {
    pipeline::TPlanSettings settings;
    bool spacingGiven = false;
    bool asTrack = false;
    std::string out;
    ShapefileOptions shp;
};

const char *const kPlanUsage =
    "plan [OPTIONS] FILE... --spacing M [--out PLAN.gpx|PLAN.kml|PLAN.ht|DIR]\n"
    "  Plans parallel survey lines over the lake the files outline (a track without depths\n"
    "  is a shoreline or an island), kept off every shore, and prints a JSON summary:\n"
    "  lines, lengthM (the route, with the legs between lines), minutes, headingDeg,\n"
    "  spacingM, coveredShareBefore and coveredShareAfter (the share of the water within\n"
    "  the gap distance of a sounding, now and with the plan).\n";

// The setters capture o, or its settings, by reference and run during ReadArgs. Settings the user
// leaves out keep the values TPlanSettings starts with.
TOptionTable PlanTable(PlanOptions &o) {
    pipeline::TPlanSettings &s = o.settings;
    return {
        {"--spacing", "M", "metres between neighbouring lines (required)",
         [&o](const std::string &name, const std::string &value) {
             // The range is 0.1 to 100000 metres. Setting the flag lets RunPlan check that
             // --spacing was given.
             o.settings.SpacingM = NumberOption(name, value, 0.1, 100000);
             o.spacingGiven = true;
         }},
        {"--heading", "DEG|auto",
         "the lines' heading, degrees clockwise from north; auto (the\n"
         "default): along the lake's long axis, the fewest turns",
         [&s](const std::string &name, const std::string &value) {
             // "auto" empties the optional heading. Any other value must be a number from -360 to
             // 360.
             if (value == "auto")
                 s.HeadingDeg.reset();
             else
                 s.HeadingDeg = NumberOption(name, value, -360, 360);
         }},
        {"--margin", "M", "metres kept from every shore (default: half the spacing)",
         Number(s.MarginM, 0, 100000)},
        {"--cross-every", "N", "a cross line every N spacings, for level checks (default: none)",
         Int(s.CrossEvery, 0, 1000)},
        {"--gaps", "", "only the lines' parts through water no sounding reaches yet",
         Switch(s.OnlyGaps)},
        {"--gap-distance", "M",
         "water farther than M from every sounding is a gap (default:\nhalf the spacing)",
         Number(s.GapDistanceM, 0.1, 100000)},
        {"--min-gap-line", "M", "the shortest gap line planned (default: twice the spacing)",
         Number(s.MinGapLineM, 0, 1000000)},
        {"--start", "LAT,LON",
         "where the gap lines' tour begins (default: the first sounding\nof the last survey)",
         [&s](const std::string &name, const std::string &value) {
             // Splits at the first comma, so "52.1,5.3" gives latitude 52.1 and longitude 5.3. For
             // "1,2,3" the longitude text is "2,3", which NumberOption must accept or refuse.
             const std::size_t comma = value.find(',');
             if (comma == std::string::npos)
                 throw std::invalid_argument(name + " takes LAT,LON, such as 52.1,5.3, not \"" +
                                             value + "\"");
             // Each half is range-checked: latitude -90..90, longitude -180..180.
             s.Start = pipeline::TPlanSettings::TStart{
                 NumberOption(name, value.substr(0, comma), -90, 90),
                 NumberOption(name, value.substr(comma + 1), -180, 180)};
         }},
        {"--no-shore-laps", "",
         "no lap along the shores at the margin (default: one around\nevery shore, driven first)",
         [&s](const std::string &, const std::string &) { s.ShoreLaps = false; }},
        {"--speed", "KMH", "the boat's speed for the time (default: 8 km/h)",
         Number(s.SpeedKmh, 0.1, 200)},
        {"--gpx-track", "", "a GPX plan as one track of lines (default: one route)",
         Switch(o.asTrack)},
        {"--out", "FILE|DIR",
         "writes the plan: .gpx, .kml, or .ht (HT files 000.ht, 001.ht, ...\n"
         "in its folder; a folder takes them too)",
         Text(o.out)},
    };
}

// Holds the plan's counts and figures only. RunPlan adds "files" and "warnings" afterwards.
nlohmann::json PlanJson(const pipeline::TSurveyPlan &plan) {
    return {{"lines", plan.Lines.size()},
            {"shoreLaps", plan.ShoreLaps},
            {"crossLines", plan.CrossLines},
            {"lengthM", plan.LengthM},
            {"minutes", plan.Minutes},
            {"coveredShareBefore", plan.CoveredShareBefore},
            {"coveredShareAfter", plan.CoveredShareAfter},
            {"headingDeg", plan.HeadingDeg},
            {"spacingM", plan.SpacingM},
            {"marginM", plan.MarginM},
            {"gapDistanceM", plan.GapDistanceM}};
}

} // namespace

std::string PlanHelp() {
    PlanOptions unused;
    return kPlanUsage + OptionsHelp(PlanTable(unused), 21);
}

int RunPlan(const std::vector<std::string> &args, std::ostream &out, std::ostream &err) {
    PlanOptions o;
    std::vector<std::string> files;
    try {
        // Unlike info and convert, the options are parsed with default settings.
        files = ReadArgs(args, Join(PlanTable(o), ShapefileTable(o.shp)));
        // The missing-file and missing-spacing checks throw inside the same try, so they share the
        // status-2 path with parse errors.
        if (files.empty())
            throw std::invalid_argument("expected FILE... (the lake's outline and soundings)");
        if (!o.spacingGiven)
            throw std::invalid_argument("--spacing M is required");
    } catch (const std::invalid_argument &e) {
        err << "depthwright-batch plan: " << e.what() << "\n";
        return 2;
    }
    // Declared outside the try so the catch can still print its log.
    BatchProject p;
    try {
        // The two nullopts leave the loader's depth and offset questions without answers.
        p.Load(files, std::nullopt, std::nullopt, o.shp);
        const pipeline::TSurveyPlanner planner(p.GPXdata);
        const pipeline::TSurveyPlan plan = planner.Plan(o.settings);
        nlohmann::json summary = PlanJson(plan);
        // Plan files are written only with --out. Their result is stored under "files".
        if (!o.out.empty())
            summary["files"] = pipeline::WritePlan(
                plan, o.out, o.asTrack ? pipeline::TPlanShape::Track : pipeline::TPlanShape::Route);
        summary["warnings"] = p.warnings;
        // The log goes to err, keeping out to the single JSON line.
        for (const std::string &line : p.log)
            err << line << "\n";
        out << summary.dump() << "\n";
    } catch (const std::exception &e) {
        // On failure the log gathered so far still reaches err, before the error line, and nothing
        // goes to out.
        for (const std::string &line : p.log)
            err << line << "\n";
        err << "depthwright-batch plan: " << e.what() << "\n";
        return 1;
    }
    return 0;
}

} // namespace batch
