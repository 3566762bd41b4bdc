/*
 * Turns a charted project into the files the chart options ask for and returns their paths in the
 * order written. A painter lambda draws the interpolated grid with the gradient, then adds shaded
 * relief and coverage hatching. It runs once for the image, KMZ, MBTiles and unit outputs, and
 * once more, with another shoreline colour, for the PDF; the relief is computed on its first run
 * and reused. The distance to the nearest sounding is computed once when hatching or GeoTIFF needs
 * it. Log text is appended to p.log, and the unit export's result reaches the caller through unit
 * when that is given.
 */
#include "batch/ChartOutputs.h"

#include "output/ChartPrint.h"
#include "output/ContourExport.h"
#include "output/DepthChart.h"
#include "output/GisExport.h"
#include "output/Hillshade.h"
#include "output/LakeStatistics.h"
#include "output/Legend.h"
#include "pipeline/FormatRegistry.h"
#include "support/AtomicFile.h"
#include "support/FilePath.h"

#include <cctype>
#include <charconv>
#include <ctime>
#include <optional>
#include <sys/stat.h>

namespace batch {

namespace {

// The grid as raw little-endian 32-bit floats, column by column.
void WriteGrid(const std::string &path, const depth::TMatSingle &grid) {
    // The bytes are the cells exactly as held in memory, in the order of Cells(): 504,000 cells
    // give 2,016,000 bytes.
    support::AtomicFileWriter out(path);
    const auto &cells = grid.Cells();
    out.Write(std::string_view(reinterpret_cast<const char *>(cells.data()),
                               cells.size() * sizeof(float)));
    out.Commit();
}

// The shortest text that reads back as the same double, with "." and never an exponent.
std::string FullNumber(double v) {
    // In fixed notation 1e21 is a 1 followed by 21 zeros, and NaN and infinities come out as nan
    // and inf. If the buffer ever fell short, the field would be left empty.
    char buf[400]; // the longest fixed double (DBL_MAX) has 309 digits
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string();
}

std::string CsvField(const std::string &text) {
    // Text with a comma, quote, CR or LF is quoted and its quotes are doubled, so a"b,c becomes
    // "a""b,c". Anything else is written as it is.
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
    // The whole file is built in memory and written in one go. With no flagged soundings it holds
    // just the header.
    std::string text = "file,segment,index,longitude,latitude,depth_cm\n";
    for (const pipeline::TFlaggedInFile &f : flagged)
        text += CsvField(f.File) + "," + std::to_string(f.Segment) + "," + std::to_string(f.Point) +
                "," + FullNumber(f.Longitude) + "," + FullNumber(f.Latitude) + "," +
                FullNumber(f.Depth) + "\n";
    support::AtomicFileWriter out(path);
    out.Write(text);
    out.Commit();
}

// Today as 2024-05-01, for the legend.
std::string Today() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r gives the local calendar date. strftime returns 0 if the text does not fit,
    // which would give an empty string; the ten characters of the date fit in 16.
    localtime_r(&now, &local);
    char text[16];
    return std::string(text, std::strftime(text, sizeof text, "%Y-%m-%d", &local));
}

} // namespace

std::vector<std::string> WriteChartOutputs(const ChartOptions &o, BatchProject &p,
                                           const std::vector<pipeline::TFlaggedInFile> &flagged,
                                           const output::TLakeStatistics *statistics,
                                           output::TUnitExport *unit) {
    pipeline::TProject &project = p.project;
    model::TGPX &IsoData = project.IsoData;
    std::vector<std::string> written;
    // How far each cell lies from a sounding (not from the shore samples).
    std::optional<depth::TMatSingle> distance;
    // Computed only for hatching or GeoTIFF, the two places that later dereference it under the
    // same conditions.
    if (o.coverageBeyond || o.geotiff)
        distance = output::SoundingDistance(project.ChartFrame, project.Soundings());
    // The chart as every output colours it: shaded, and hatched where no sounding is near;
    // the shoreline in `shoreColor` (a print draws its own).
    std::optional<depth::TMatSingle> shade;
    // Set by the first paint that shades, so the log line below can report the exaggeration used.
    // With no --exaggeration, it comes from the frame and the greatest depth.
    double exaggeration = 0;
    const auto paintChart = [&](depth::TColor32 shoreColor) {
        QImage image(project.ChartFrame.Width, project.ChartFrame.Height, QImage::Format_ARGB32);
        output::DrawInterpolatedImage(image, project.InterpResultArray, project.ChartMask,
                                      p.gradient, project.ChartShorelines, shoreColor);
        if (o.hillshade) {
            // The relief depends on the grid, mask, frame and light but not on the shoreline
            // colour, so the second paint reuses it.
            if (!shade) {
                exaggeration = o.exaggeration.value_or(
                    output::DefaultExaggeration(project.ChartFrame, project.ChartMaxDepth));
                shade = output::Hillshade(project.InterpResultArray, project.ChartMask,
                                          project.ChartFrame, project.ChartMaxDepth, *o.hillshade,
                                          exaggeration, o.threads);
            }
            output::BlendHillshade(image, *shade, project.ChartMask, *o.hillshade);
        }
        if (o.coverageBeyond)
            output::DrawUncoveredCells(
                image, output::UncoveredCells(*distance, project.ChartMask, *o.coverageBeyond),
                output::TCoverageStyle::Hatched);
        return image;
    };
    QImage chart;
    // One painted chart serves the image, KMZ, MBTiles and unit outputs. Without any of them, it
    // stays a null image.
    if (o.image || o.kmz || o.mbtiles || o.unitBrand)
        chart = paintChart(0xFF00FF00);
    const QImage printChart = o.pdf ? paintChart(0) : QImage();
    // shade is set only when --hillshade was given and at least one chart was painted, so the log
    // line appears only then.
    if (shade)
        p.log.push_back(
            "Shaded relief: light from " + support::FloatToStrTrimmed(o.hillshade->AzimuthDeg, 1) +
            " degrees, " + support::FloatToStrTrimmed(o.hillshade->AltitudeDeg, 1) +
            " high, depths exaggerated " + support::FloatToStrTrimmed(exaggeration, 1) + " times");
    // The unit's tiles draw contours and labels themselves, on the chart as it is here.
    const QImage plainChart = o.unitBrand ? chart.copy() : QImage();
    // Labels go onto the shared chart, so the image, KMZ and MBTiles all get them. The PDF chart
    // and the unit's copy are left without them.
    if (o.labels)
        output::DrawContoursAndLabels(chart, project.ChartContours(), project.ChartFrame, o.unit);
    if (o.image) {
        SaveQImage(*o.image, o.legend ? output::AddLegend(chart, p.gradient, project.ChartMaxDepth,
                                                          project.ChartFrame, o.unit, Today())
                                      : chart);
        written.push_back(*o.image);
    }
    // ReadChartOptions accepted each name only with a writable format, so FormatOf finds one here.
    // Every file the writer reports is listed, which for HT may be several.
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
        // mkdir returns 0 only if it made the folder. For a folder that already exists, created
        // stays false, so it is never removed below.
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
    if (o.mbtiles) {
        // The MBTiles name is the file name without its extension, so Lake.mbtiles gives Lake.
        const std::string name = support::FileNameOf(*o.mbtiles);
        output::WriteMBTiles(*o.mbtiles, chart, project.ChartMask, project.ChartFrame,
                             name.substr(0, name.rfind('.')));
        written.push_back(*o.mbtiles);
    }
    if (o.pdf) {
        output::TPrintText text;
        // files holds at least one name after ReadChartOptions; the default title is that name
        // without its extension.
        const std::string first = support::FileNameOf(o.files.front());
        text.Title = o.title.value_or(first.substr(0, first.rfind('.')));
        text.Unit = o.unit;
        text.Date = Today();
        text.SoundingDates = pipeline::SoundingDatesText(project.Surveys);
        if (statistics)
            text.Statistics = output::PrintedStatistics(*statistics, o.unit);
        const output::TPrintLayout layout = output::WriteChartPDF(
            *o.pdf,
            {printChart, project.ChartMask, project.ChartFrame, project.ChartShorelines,
             project.ChartContours(), p.gradient, project.ChartMaxDepth},
            text, o.paper.value_or(output::TPaper::A4), o.landscape);
        p.log.push_back("Print: scale " + output::ScaleText(layout.Scale) + ", scale bar " +
                        output::LengthText(layout.ScaleBarLength, o.unit));
        written.push_back(*o.pdf);
    }
    if (o.unitBrand) {
        output::TUnitExportOptions u;
        u.Brand = *o.unitBrand;
        u.Card = *o.card;
        const std::string first = support::FileNameOf(o.files.front());
        u.Name = first.substr(0, first.rfind('.'));
        // If unset, the tile limit is the brand's own, and the points per track stay empty for the
        // exporter.
        u.TileLimit = o.tileLimit.value_or(output::LimitsOf(u.Brand).TileLimit);
        u.PointsPerTrack = o.unitPoints;
        u.Unit = o.unit;
        u.TrackName = o.trackName;
        output::TUnitExport e = output::ExportForUnit(u, plainChart, project.ChartMask,
                                                      project.ChartFrame, project.ChartContours());
        p.log.push_back("Unit: " + output::UnitExportText(e));
        written.insert(written.end(), e.Files.begin(), e.Files.end());
        // The result is moved out only after its files have been added to written and its text
        // logged.
        if (unit)
            *unit = std::move(e);
    }
    if (o.flagged) {
        WriteFlaggedCsv(*o.flagged, flagged);
        written.push_back(*o.flagged);
    }
    // A --stats file is written only when the caller passed statistics; otherwise it is left out
    // of written.
    if (o.stats && statistics) {
        output::WriteStatisticsCsv(*o.stats, *statistics, o.unit);
        written.push_back(*o.stats);
    }
    return written;
}

} // namespace batch
