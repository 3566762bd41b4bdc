// depthwright-batch chart: its options, their help and their reading.
#include "batch/ChartOptions.h"
#include "batch/BatchCommands.h"
#include "batch/Options.h"

#include "pipeline/FormatRegistry.h"

#include <cctype>
#include <stdexcept>

namespace batch {

namespace {

// This usage text heads ChartHelp's text, ahead of the option table's help.
const char *const kChartUsage =
    "chart [SHAPEFILE OPTIONS] FILE... [OPTIONS]\n"
    "  The whole pipeline: loads the files, fits the map, interpolates the depth grid,\n"
    "  smooths it, traces the contours and writes what is asked. Prints a JSON summary\n"
    "  with the time and memory of each phase. With --level-correction or\n"
    "  --level-offset its \"levels\" are the files' water levels ({\"file\", \"offsetCm\",\n"
    "  \"sigmaCm\", \"crossings\"}, one per file of soundings) and the contour levels are\n"
    "  in \"contourLevels\"; with --despike, \"flagged\" counts the flagged soundings.\n";

// Each row gives the option's name, its value's placeholder (empty for a switch), the help text
// and the handler that stores the value in o. The lambdas capture o by reference, so the table has
// to be built on the very object that is read and returned. Ranges are checked as each value is
// read: the depth options take any 32-bit value except INT32_MIN, and --iso-step must be at least
// 1. The radii depend on --cell, so they are kept as text here.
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
        {"--size", "WxH", "the map in pixels, 1..10000 (default 840x600)",
         [&o](const std::string &, const std::string &value) {
             // SizeOption stores both numbers from WxH. sizeGiven is needed because the defaults
             // 840 and 600 cannot tell --size 840x600 apart from no --size at all, and
             // ReadChartOptions refuses any --size next to --cell.
             SizeOption(value, o.width, o.height);
             o.sizeGiven = true;
         }},
        {"--cell", "METRES|auto",
         "charts on square cells of METRES (0.1..1000) at the\n"
         "lake's own latitude instead of the map's pixels; auto:\n"
         "a tenth of the tracks' spacing, 0.5 to 10 m, at most\n"
         "50 million cells (default: the map's pixels)",
         [&o](const std::string &name, const std::string &value) {
             // The value auto sets only cellAuto and leaves cell empty. Any other text must be a
             // number 0.1..1000, so --cell 2.5 gives cell 2.5. Either way Metric() becomes true,
             // which switches both radii to metres.
             if (value == "auto")
                 o.cellAuto = true;
             else
                 o.cell = NumberOption(name, value, 0.1, 1000);
         }},
        {"--threads", "N",
         "interpolation threads, 1..256 (default: one per\n"
         "processor)",
         Int(o.threads, 1, 256)},
        {"--style", "P",
         "interpolation style, 2..8 (default 5); higher values\n"
         "give the nearest soundings more weight",
         Int(o.style, 2, 8)},
        {"--extrapolation-radius", "PX|M",
         "how far from the soundings the chart reaches, 1..999\n"
         "pixels, or metres with --cell (default 50)",
         Text(o.radius)},
        {"--dont-care-radius", "PX|M",
         "soundings farther from a cell than this are left out\n"
         "of its depth, in pixels, or metres with --cell\n"
         "(default: the extrapolation radius)",
         Text(o.dontCareRadius)},
        {"--method", "shepard|spline|triangulation",
         "how the cells get their depths: inverse-distance\n"
         "weights of the --style, splines in tension (GMT's\n"
         "surface) or linear on the soundings' triangles\n"
         "(default shepard)",
         Choice(o.method, {{"shepard", depth::TMethod::Shepard},
                           {"spline", depth::TMethod::Spline},
                           {"triangulation", depth::TMethod::Triangulation}})},
        {"--tension", "T",
         "the tension of --method spline, 0 (smoothest) to 1\n"
         "(default 0)",
         Number(o.tension, 0, 1)},
        {"--node-step", "N",
         "the nodes of --method spline every N cells, 1..100,\n"
         "the cells between them bilinear: a stiffer surface,\n"
         "and quicker (default 1; --tune picks it on large\n"
         "grids)",
         Int(o.nodeStep, 1, 100)},
        {"--extent", "band|gaps|lake",
         "the water charted: the band around the tracks, also\n"
         "the water the band encloses, or the whole lake\n"
         "(default band)",
         Choice(o.extent, {{"band", depth::TChartExtent::Band},
                           {"gaps", depth::TChartExtent::Gaps},
                           {"lake", depth::TChartExtent::Lake}})},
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
        {"--hillshade", "[AZIMUTH,ALTITUDE]",
         "blends shaded relief into the --image, --kmz, --mbtiles,\n"
         "--pdf and unit chart, lit from AZIMUTH degrees clockwise\n"
         "from north and ALTITUDE above the horizon (default\n"
         "315,45)",
         [&o](const std::string &name, const std::string &value) {
             // A bare --hillshade keeps the light's own defaults. Otherwise the text is split at
             // the first comma, so 300,20 gives azimuth 300 (checked 0..360) and altitude 20
             // (checked 1..90). Even a bare option sets o.hillshade, and that is what the later
             // checks test.
             output::THillshadeLight light;
             if (!value.empty()) {
                 const std::size_t comma = value.find(',');
                 light.AzimuthDeg = NumberOption(name, value.substr(0, comma), 0, 360);
                 light.AltitudeDeg = NumberOption(name, value.substr(comma + 1), 1, 90);
             }
             o.hillshade = light;
         },
         [](const std::string &next) {
             const std::size_t comma = next.find(',');
             return comma != std::string::npos && !next.empty() &&
                    (std::isdigit(static_cast<unsigned char>(next[0])) != 0);
         }},
        {"--exaggeration", "Z",
         "the vertical exaggeration of --hillshade (default: the\n"
         "lake's extent over twenty times its depth, 1 to 50)",
         Number(o.exaggeration, 0.01, 10000)},
        {"--labels", "",
         "draws the contours with their depths written along them\n"
         "on the --image, --kmz and --mbtiles chart (the --pdf has\n"
         "them always; default: not drawn)",
         Switch(o.labels)},
        {"--coverage-beyond", "M",
         "hatches the water farther than M metres from every\n"
         "sounding on the --image, --kmz, --mbtiles and --pdf chart\n"
         "(default: not hatched)",
         Number(o.coverageBeyond, 0, 1000000)},
        {"--contours", "FILE",
         "the contours as GPX tracks (.gpx), as lines with the\n"
         "attributes depth_cm, depth and name (.gpkg, .shp, .kml,\n"
         ".geojson) or as HT files 000.ht, 001.ht, ... in the\n"
         "folder of FILE (.ht); may be given again for another\n"
         "file (default: not written)",
         [&o](const std::string &, const std::string &value) {
             // The writer is looked up from the file name. A name with no known format, or with a
             // format that cannot be written, is refused here with the list of writable
             // extensions, before anything is loaded.
             const pipeline::TFormat *format = pipeline::FormatOf(value);
             if (!format || !format->Write)
                 throw std::invalid_argument("--contours takes a file name ending in " +
                                             WritableExtensions() + ", not \"" + value + "\"");
             // Each accepted name is appended, so the option repeats. The same name given twice is
             // kept twice.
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
        {"--unit", "garmin|lowrance|humminbird",
         "the chart and contours for the brand's unit, in the\n"
         "folders of its SD card given by --card: Garmin custom\n"
         "map tiles and GPX tracks, Lowrance GPX trails, or\n"
         "Humminbird HT files (default: none)",
         [&o](const std::string &name, const std::string &value) {
             // BrandNamed gives an empty value for any other name, and the check below turns that
             // into an error. ReadChartOptions pairs this option with --card.
             o.unitBrand = output::BrandNamed(value);
             if (!o.unitBrand)
                 throw std::invalid_argument(
                     name + " takes garmin, lowrance or humminbird, not \"" + value + "\"");
         }},
        {"--card", "DIR", "the folder standing for the unit's SD card", Text(o.card)},
        {"--unit-points", "N",
         "the points a track of the unit holds (default: the\n"
         "brand's: 10000 Garmin and Lowrance, 20000 Humminbird)",
         Int(o.unitPoints, 2, 10000000)},
        {"--tile-limit", "100|500", "the custom map tiles a Garmin unit holds (default 100)",
         [&o](const std::string &name, const std::string &value) {
             // Any whole number 1..500 is accepted, not just the two shown in the placeholder.
             o.tileLimit = IntOption(name, value, 1, 500);
         }},
        {"--mbtiles", "CHART.mbtiles",
         "the chart as web-mercator map tiles for map apps on phones,\n"
         "from the whole lake down to the chart's cells (default:\n"
         "not written)",
         Extension(o.mbtiles, {".mbtiles"})},
        {"--pdf", "CHART.pdf",
         "the chart on a page to print, at a round scale and\n"
         "georeferenced: contours with their depths, the legend,\n"
         "a scale bar, a north arrow, the coordinates and the\n"
         "dates; with --stats the lake's figures in a box\n"
         "(default: not written)",
         Extension(o.pdf, {".pdf"})},
        {"--title", "TEXT", "the title of the --pdf (default: the first file's name)",
         Text(o.title)},
        {"--paper", "a4|a3|letter|tabloid", "the paper of the --pdf (default a4)",
         [&o](const std::string &name, const std::string &value) {
             // An unknown paper name leaves paper empty and is refused. A known one counts as
             // given, so it needs --pdf.
             o.paper = output::PaperNamed(value);
             if (!o.paper)
                 throw std::invalid_argument(name + " takes a4, a3, letter or tabloid, not \"" +
                                             value + "\"");
         }},
        {"--landscape", "", "turns the --pdf's page sideways (default: upright)",
         Switch(o.landscape)},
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
             // The last '=' splits the text, so a file name that itself holds '=' stays whole:
             // a=b.gpx=-12.5 gives file a=b.gpx and -12.5 cm. No '=' at all, or one in first place
             // (=5, an empty file name), is refused. The cm must lie in -100000..100000. Pairs are
             // kept in the order given.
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
        {"--stats", "STATS.csv",
         "the lake's area and volume by depth: one row per depth\n"
         "step (depth_m,area_m2,area_percent,layer_volume_m3,\n"
         "volume_below_m3; in ft, acres and acre-feet with\n"
         "--units ft), and \"statistics\" in the summary, in SI\n"
         "(default: not written)",
         Text(o.stats)},
        {"--stats-step", "N",
         "the depth step of --stats in m, or ft with --units ft,\n"
         "0.1..1000 (default 1)",
         Number(o.statsStep, 0.1, 1000)},
        {"--level-change", "N",
         "--stats of the lake with its surface moved by N m, or\n"
         "ft with --units ft; negative lowers it, -1000..1000\n"
         "(default 0)",
         Number(o.levelChange, -1000, 1000)},
        {"--cross-validate", "",
         "measures the chart's error from the soundings: the\n"
         "tracks cut into pieces of 10 band widths (at least\n"
         "300 m), a short one of 20, 40 or 100 m after each,\n"
         "dealt into folds, each fold compared with the\n"
         "chart of the others; \"crossValidation\" in the\n"
         "summary (default: not measured)",
         Switch(o.crossValidate)},
        {"--tune", "",
         "tries the methods and their settings (styles 2..8,\n"
         "splines of tension 0..0.75, the triangulation, each\n"
         "with 0..10 smoothing passes), cross-validated on the\n"
         "same folds, and charts with the one of least RMS;\n"
         "its --method, --style, --tension, --node-step and\n"
         "--smoothing replace those given; \"tuned\" in the\n"
         "summary\n"
         "(default: not tuned)",
         Switch(o.tune)},
        {"--folds", "K", "the folds of --cross-validate and --tune, 2..20\n(default 5)",
         Int(o.folds, 2, 20)},
        {"--timings", "",
         "after the run, one line per phase on the standard\n"
         "error: its name (load, samples, interpolation,\n"
         "smoothing, contours, writing; despike, levels and\n"
         "statistics when asked), its seconds and the peak memory\n"
         "so far in MB, then the total (default: not printed)",
         Switch(o.timings)},
    };
}

} // namespace

// As with RenderHelp, the object only lends its fields to the table, whose names and help texts
// make up the text.
std::string ChartHelp() {
    ChartOptions unused;
    return kChartUsage + OptionsHelp(ChartTable(unused), 29);
}

// The checks run after every argument is read, so an option may stand before the one it needs,
// such as --tension before --method spline. They test whether a value is present, not what it is:
// an optional given as 0, such as --level-change 0 or --tension 0, still counts. The first failing
// check is the error reported.
ChartOptions ReadChartOptions(const std::vector<std::string> &args) {
    ChartOptions o;
    o.files = ReadArgs(args, Join(ChartTable(o), ShapefileTable(o.shp)));
    if (o.files.empty())
        throw std::invalid_argument("no FILE given");
    // Options that would do nothing without another are mistakes worth a word.
    if (o.levelReference && !o.levelAuto)
        throw std::invalid_argument("--level-reference needs --level-correction auto");
    // sensitivity is optional, so only an explicit --despike-sensitivity is caught here, not the
    // default.
    if (o.sensitivity && !o.despike)
        throw std::invalid_argument("--despike-sensitivity needs --despike");
    if (o.flagged && !o.despike)
        throw std::invalid_argument("--flagged needs --despike");
    // legend is a plain switch defaulting to false, so only --legend itself trips this check.
    if (o.legend && !o.image)
        throw std::invalid_argument("--legend needs --image");
    // coverageBeyond is tested for presence, so --coverage-beyond 0 without a chart output is
    // refused too.
    if (o.coverageBeyond && !o.image && !o.kmz && !o.mbtiles && !o.pdf)
        throw std::invalid_argument("--coverage-beyond needs --image, --kmz, --mbtiles or --pdf");
    // --hillshade also accepts --unit, whose tiles take the shaded chart. --labels below lists
    // neither --pdf nor --unit: the print has its labels regardless, and the unit draws its own.
    if (o.hillshade && !o.image && !o.kmz && !o.mbtiles && !o.pdf && !o.unitBrand)
        throw std::invalid_argument("--hillshade needs --image, --kmz, --mbtiles, --pdf or --unit");
    if (o.exaggeration && !o.hillshade)
        throw std::invalid_argument("--exaggeration needs --hillshade");
    if ((o.title || o.paper || o.landscape) && !o.pdf)
        throw std::invalid_argument("--title, --paper and --landscape need --pdf");
    if (o.labels && !o.image && !o.kmz && !o.mbtiles)
        throw std::invalid_argument("--labels needs --image, --kmz or --mbtiles");
    // Comparing the two has_value results refuses either option alone and lets neither or both
    // through.
    if (o.unitBrand.has_value() != o.card.has_value())
        throw std::invalid_argument("--unit and --card go together");
    // unitPoints and tileLimit are optional, so even their default values, if given explicitly,
    // need --unit.
    if ((o.unitPoints || o.tileLimit) && !o.unitBrand)
        throw std::invalid_argument("--unit-points and --tile-limit need --unit");
    // statsStep and levelChange are in the chosen unit; StatsStepMetres and LevelChangeMetres turn
    // them into metres, defaulting to 1 and 0.
    if (o.statsStep && !o.stats)
        throw std::invalid_argument("--stats-step needs --stats");
    if (o.levelChange && !o.stats)
        throw std::invalid_argument("--level-change needs --stats");
    // method is not optional, so its default of Shepard makes --tension and --node-step fail
    // unless --method spline was given somewhere in the arguments.
    if (o.tension && o.method != depth::TMethod::Spline)
        throw std::invalid_argument("--tension needs --method spline");
    if (o.nodeStep && o.method != depth::TMethod::Spline)
        throw std::invalid_argument("--node-step needs --method spline");
    // folds is optional so that only an explicit --folds is checked, not the default count.
    if (o.folds && !o.crossValidate && !o.tune)
        throw std::invalid_argument("--folds needs --cross-validate or --tune");
    // Metric() is true for --cell auto as well as for --cell METRES.
    if (o.Metric() && o.sizeGiven)
        throw std::invalid_argument("--size sets the map's pixels, which --cell does not use");
    // Both results are dropped; the calls are made only so that a bad radius throws now. With no
    // --dont-care-radius, the second call repeats the first check.
    o.Radius(); // refused here, before anything is loaded
    o.DontCareRadius();
    return o;
}

namespace {

// The unit follows --cell. With it, any number 0.1..100000 metres is accepted; without it, a whole
// number of pixels 1..999, returned as a double. So 12.5 passes only with --cell, and the default
// 50 passes either way. The name is passed so the error names the option that was refused.
double RadiusOption(const ChartOptions &o, const std::string &name, const std::string &text) {
    return o.Metric() ? NumberOption(name, text, 0.1, 100000) : IntOption(name, text, 1, 999);
}

} // namespace

// radius is held as text because its range depends on --cell, which may appear later among the
// arguments. Parsing it here, once all options are known, picks the right range.
double ChartOptions::Radius() const {
    return RadiusOption(*this, "--extrapolation-radius", radius);
}

// An unset don't-care radius follows the extrapolation radius: --extrapolation-radius 80 alone
// gives 80 for both, in the same unit.
double ChartOptions::DontCareRadius() const {
    return dontCareRadius ? RadiusOption(*this, "--dont-care-radius", *dontCareRadius) : Radius();
}

} // namespace batch
