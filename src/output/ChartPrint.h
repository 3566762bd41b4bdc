// The chart on paper: one page with the coloured chart beneath its contours, depth labels and
// shoreline drawn as vectors, the title, the legend, a scale bar true at a round scale, a north
// arrow, the coordinates along the frame, the dates and, if wanted, the lake's figures. The
// same painting serves a printer and a PDF; the PDF also carries its georeferencing, so that
// GIS programs and map apps on phones place it.
#pragma once

#include "depth/MaskArray.h"
#include "depth/ShepardInterp.h"
#include "depth/Units.h"
#include "mapview/Viewport.h"
#include "model/GPX.h"
#include "output/ColorModel.h"
#include "output/LakeStatistics.h"

#include <QByteArray>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QRectF>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace output {

enum class TPaper { A4, A3, Letter, Tabloid };
// "a4", "a3", "letter", "tabloid", case ignored.
std::optional<TPaper> PaperNamed(const std::string &name);
QPageSize::PageSizeId PageSizeOf(TPaper paper);

// What the page shows of a chart.
struct TPrintChart {
    const QImage &Chart; // the coloured cells, the frame's size (shaded if wanted); others blank
    const depth::TMaskArray &Mask;
    const mapview::TViewport &Frame;
    const depth::TArrayOfArrayOfFloatPoint &Shorelines; // in cells, as the chart draws them
    const model::TGPX &Contours;
    const TColor32Gradient &Gradient;
    std::int32_t MaxDepth = 0; // cm: a grid value of 1
};

struct TPrintText {
    std::string Title;
    depth::TDepthUnit Unit = depth::TDepthUnit::Metres;
    std::string Date;                       // printed on
    std::string SoundingDates;              // "2024-05-01 to 2024-08-12"; empty: not known
    std::vector<TStatisticsRow> Statistics; // in a box; none: no box
};

// The lake's figures a printed chart shows: its area, volume, mean and greatest depth and
// shoreline.
std::vector<TStatisticsRow> PrintedStatistics(const TLakeStatistics &statistics,
                                              depth::TDepthUnit unit);

// Where the page puts things, in points (1/72 inch) from its top left corner, north up.
struct TPrintLayout {
    QRectF Page;
    QRectF Map;                // the chart's outer cell edges at 1:Scale
    double Scale = 0;          // the denominator of 1:Scale
    double MetresPerPoint = 0; // on the ground, across and up the map alike
    QRectF ScaleBar;           // the bar: its width is ScaleBarLength at 1:Scale
    double ScaleBarLength = 0; // in the text's unit
    QRectF Column;             // legend, arrow, scale bar, figures and dates
};

// The smallest round scale at or above `least`: 1, 1.5, 2, 2.5, 3, 4, 5 or 7.5 times a
// power of ten (1:10,000, 1:15,000, 1:20,000, 1:25,000, ...).
double RoundScale(double least);
// "1:5,000"
std::string ScaleText(double scale);

// The chart at the largest round scale that fits the page beside the column, centred in the
// room left. Throws std::invalid_argument for a frame without scale or cells, or a page too
// small for anything.
TPrintLayout LayoutPage(const mapview::TViewport &frame, QSizeF pagePoints, depth::TDepthUnit unit);

// Paints the page; the painter's units are points from the page's top left corner. Text
// needs fonts: without a QGuiApplication this throws std::logic_error.
void PaintChartPage(QPainter &painter, const TPrintLayout &layout, const TPrintChart &chart,
                    const TPrintText &text);

// A one-page PDF of the chart on the paper, georeferenced (ISO 32000 geospatial: the map's
// frame in WGS84 longitude and latitude). Replaces `path` only when all was written; throws
// support::FileError naming the file. Returns the page's layout.
TPrintLayout WriteChartPDF(const std::string &path, const TPrintChart &chart,
                           const TPrintText &text, TPaper paper, bool landscape);

// Adds to a one-page PDF an incremental update that georeferences `map` (in PDF units from
// the bottom left of the page) as the box west..east, south..north in degrees. Throws
// support::Error when the PDF's structure is not one this can update.
QByteArray AddGeoreference(const QByteArray &pdf, const QRectF &map, double west, double east,
                           double south, double north);

} // namespace output
