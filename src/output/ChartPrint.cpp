/*
 * Lays out and paints a one-page printed depth chart, then writes it as a georeferenced PDF.
 * WriteChartPDF sizes the page, LayoutPage picks a round scale and places the map, the side column
 * and the scale bar, and PaintChartPage draws the title, the map with its contours and
 * coordinates, then the column from the top down: colour bar, north arrow, scale bar, statistics
 * and footer. The PDF is built in memory, AddGeoreference appends an incremental update tying the
 * map rectangle to latitude and longitude, and only then is the file written. All lengths are PDF
 * points, 72 to the inch.
 */
#include "output/ChartPrint.h"

#include "output/GisExport.h"
#include "output/Legend.h"
#include "output/UnitExport.h"
#include "support/AtomicFile.h"
#include "support/Error.h"
#include "support/Geodesy.h"
#include "support/NumText.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPdfWriter>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace output {

namespace {

// One point on paper is 0.0254/72 ≈ 0.000353 m, which converts a map scale to ground metres per
// point.
constexpr double kMetresPerPoint = 0.0254 / 72;
constexpr double kMargin = 28;       // around everything
constexpr double kHeader = 40;       // the title and the scale line above the map
constexpr double kColumnWidth = 150; // legend, arrow, scale bar, figures, dates
constexpr double kColumnGap = 14;
constexpr double kGutter = 16;        // below and left of the map: the coordinates
constexpr double kLabelSpacing = 200; // points between depth labels along a contour
constexpr double kPrintDpi = 300;     // the finest a chart's cells are printed

QFont Font(int size, bool bold = false) {
    QFont font;
    font.setPixelSize(size); // pixels are the painter's units, points: alike on every device
    font.setBold(bold);
    return font;
}

// A tick step of 1, 2, 5, 10, 15 or 30 seconds, minutes or degrees giving at most `most`
// steps across `span` degrees.
double TickStep(double span, int most) {
    // Seconds of arc: 1 to 30 seconds, then 1 to 30 minutes (60 to 1800), then 1 to 30 degrees
    // (3600 to 108000). For a span of 0.05° (180 s) with most = 4, 30 s gives 6 steps and 60 s
    // gives 3, so the step is 1/60°.
    static const double steps[] = {1,   2,   5,    10,   15,   30,    60,    120,   300,
                                   600, 900, 1800, 3600, 7200, 18000, 36000, 54000, 108000};
    for (double seconds : steps)
        if (span * 3600 / seconds <= most)
            return seconds / 3600;
    // Wider spans than even 30° steps allow fall back to 30° and so give more than `most` ticks.
    return 30;
}

// "46°31′30″N" with seconds only where the step needs them.
QString Coordinate(double degrees, double step, bool latitude) {
    // Zero counts as north or east.
    const char hemisphere = latitude ? (degrees < 0 ? 'S' : 'N') : (degrees < 0 ? 'W' : 'E');
    // Rounds to whole seconds before splitting, so 46.99999° reads 47°00′ rather than 46°59′60″.
    // For 46.525: 167490 s gives 46°, 31′ and 30″.
    long seconds = std::lround(std::fabs(degrees) * 3600);
    const long d = seconds / 3600, m = seconds / 60 % 60, s = seconds % 60;
    QString text = QString::number(d) + QChar(0x00B0);
    // Minutes show when the step is under a degree or the value has any minutes.
    if (step < 1 || m != 0 || s != 0)
        text += QString::number(m).rightJustified(2, '0') + QChar(0x2032);
    if (step * 60 < 1 || s != 0)
        text += QString::number(s).rightJustified(2, '0') + QChar(0x2033);
    return text + QChar(hemisphere);
}

QString Q(const std::string &s) {
    return QString::fromStdString(s);
}

// The frame's coordinates along the map's edges: ticks on all four, labels below and left.
void PaintCoordinates(QPainter &p, const TPrintLayout &l, const TRasterBounds &b) {
    const QRectF &m = l.Map;
    p.setPen(QPen(Qt::black, 0.5));
    p.setFont(Font(7));
    const QFontMetricsF fm(p.font());
    // Aims for one tick per 90 points of map width, but never asks for fewer than two.
    const double lonStep = TickStep(b.East - b.West, std::max(2, static_cast<int>(m.width() / 90)));
    double lastRight = -1e9;
    // The first tick is the first multiple of the step at or east of the west edge.
    for (double lon = std::ceil(b.West / lonStep) * lonStep; lon <= b.East; lon += lonStep) {
        const double x = m.left() + (lon - b.West) / (b.East - b.West) * m.width();
        p.drawLine(QPointF(x, m.bottom()), QPointF(x, m.bottom() + 4));
        p.drawLine(QPointF(x, m.top()), QPointF(x, m.top() - 4));
        const QString text = Coordinate(lon, lonStep, false);
        const double w = fm.horizontalAdvance(text);
        // A label closer than 6 points to the previous one, or running past the right margin, is
        // skipped; its tick is still drawn.
        if (x - w / 2 < lastRight + 6 || x + w / 2 > l.Page.right() - kMargin)
            continue;
        p.drawText(QPointF(x - w / 2, m.bottom() + 5 + fm.ascent()), text);
        lastRight = x + w / 2;
    }
    const double latStep =
        TickStep(b.North - b.South, std::max(2, static_cast<int>(m.height() / 90)));
    double lastTop = 1e9;
    for (double lat = std::ceil(b.South / latStep) * latStep; lat <= b.North; lat += latStep) {
        // Page y grows downward, so latitude is measured up from the map's bottom edge.
        const double y = m.bottom() - (lat - b.South) / (b.North - b.South) * m.height();
        p.drawLine(QPointF(m.left() - 4, y), QPointF(m.left(), y));
        p.drawLine(QPointF(m.right(), y), QPointF(m.right() + 4, y));
        const QString text = Coordinate(lat, latStep, true);
        const double w = fm.horizontalAdvance(text);
        // Labels are rotated, so their width runs along y. Going north, y shrinks, and lastTop
        // holds the upper end of the last label drawn.
        if (y + w / 2 > lastTop - 6 || y - w / 2 < kMargin)
            continue;
        p.save();
        // With the rotation, text reads from bottom to top, its baseline one descent left of the
        // map edge and centred on the tick.
        p.translate(m.left() - 5 - fm.descent(), y + w / 2);
        p.rotate(-90);
        p.drawText(QPointF(0, 0), text);
        p.restore();
        lastTop = y - w / 2;
    }
}

// The chart, its contours, labels and shoreline, clipped to the map.
void PaintMap(QPainter &p, const TPrintLayout &l, const TPrintChart &c, depth::TDepthUnit unit) {
    const mapview::TViewport &f = c.Frame;
    // Page points per frame pixel in each direction; the two differ only if the map rectangle and
    // the frame have different aspect ratios.
    const double sx = l.Map.width() / f.Width, sy = l.Map.height() / f.Height;
    // Only water is coloured: the paper shows elsewhere.
    QImage water = c.Chart.convertToFormat(QImage::Format_ARGB32);
    // Pixels outside the mask array or where the mask is unset become fully transparent.
    for (int y = 0; y < water.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(water.scanLine(y));
        for (int x = 0; x < water.width(); ++x)
            if (x >= c.Mask.array_width || y >= c.Mask.array_height || !c.Mask.Get(x, y))
                row[x] = 0;
    }
    // Paper shows no more than 300 dots to the inch: a finer chart is shrunk to that, so that
    // a lake on metre cells makes a PDF of megabytes, not of its gigabyte of pixels.
    const QSize printed(
        std::min(water.width(), static_cast<int>(std::ceil(l.Map.width() * kPrintDpi / 72))),
        std::min(water.height(), static_cast<int>(std::ceil(l.Map.height() * kPrintDpi / 72))));
    // Only shrinks: with a map 500 points wide, 500 × 300 / 72 rounds up to 2084 pixels, so a
    // 6000-pixel chart is scaled down and a 1500-pixel one is drawn as it is.
    if (printed != water.size())
        water = water.scaled(printed, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    p.save();
    p.setClipRect(l.Map);
    p.drawImage(l.Map, water);
    p.setRenderHint(QPainter::Antialiasing);
    // A cell's centre is half a cell inside its edges, as on the chart image.
    const auto place = [&](const model::TGPXwpt &w) {
        const QPointF cell = ImagePoint(f, w);
        return l.Map.topLeft() + QPointF(cell.x() * sx, cell.y() * sy);
    };
    p.setPen(QPen(QColor(40, 40, 40), 0.4));
    for (const auto &track : c.Contours.trk.Items()) {
        // The shoreline is drawn from c.Shorelines below, with its own pen, not from this track.
        if (track->name == "Shoreline")
            continue;
        for (const auto &segment : track->Items()) {
            QPolygonF line;
            for (const auto &w : segment->Items())
                line << place(*w);
            p.drawPolyline(line);
        }
    }
    p.setPen(QPen(QColor(0, 40, 90), 0.9));
    for (const auto &poly : c.Shorelines) {
        QPolygonF line;
        for (const auto &pt : poly)
            line << QPointF(l.Map.left() + (pt.X + 0.5) * sx, l.Map.top() + (pt.Y + 0.5) * sy);
        p.drawPolyline(line);
    }
    const QFont font = Font(7, true);
    // Labels are drawn after every line so they sit on top, and they stay inside the map's clip.
    for (const TContourLabel &label :
         PlaceContourLabels(c.Contours, place, unit, kLabelSpacing, font, false))
        DrawContourLabel(p, label, font, 2, true);
    // Restoring drops the clip before the frame, so its stroke is not cut in half along the map
    // edge.
    p.restore();
    p.setPen(QPen(Qt::black, 0.8));
    p.setBrush(Qt::NoBrush);
    p.drawRect(l.Map);
}

// The colour bar, depth 0 at the top, with about five depths beside it.
double PaintColourBar(QPainter &p, const QRectF &column, double top, double height,
                      const TPrintChart &c, depth::TDepthUnit unit) {
    p.setPen(Qt::black);
    p.setFont(Font(9, true));
    p.drawText(QPointF(column.left(), top + 9),
               QString::fromUtf8("Depth (") + depth::UnitSymbol(unit) + ")");
    const QRectF bar(column.left() + 2, top + 16, 14, height);
    constexpr int kSteps = 200;
    // Each of the 200 strips is 0.2 points taller than its share, so neighbours overlap and leave
    // no hairline gaps; the gradient runs from 0 at the top to exactly 1 at the last strip.
    for (int i = 0; i < kSteps; ++i) {
        const double y0 = bar.top() + bar.height() * i / kSteps;
        p.fillRect(QRectF(bar.left(), y0, bar.width(), bar.height() / kSteps + 0.2),
                   QColor::fromRgb(c.Gradient.ColorAt(static_cast<float>(i) / (kSteps - 1))));
    }
    p.setPen(QPen(Qt::black, 0.5));
    p.setBrush(Qt::NoBrush);
    p.drawRect(bar);
    p.setFont(Font(8));
    // A negative greatest depth is drawn as 0.
    const double maxValue = depth::CmToUnit(std::max<std::int32_t>(c.MaxDepth, 0), unit);
    const auto tick = [&](double value) {
        const double y = bar.top() + (maxValue > 0 ? value / maxValue : 0) * bar.height();
        p.drawLine(QPointF(bar.right(), y), QPointF(bar.right() + 4, y));
        p.drawText(QPointF(bar.right() + 7, y + 3),
                   Q(depth::FormatDepth(depth::UnitToCm(value, unit), unit)));
    };
    if (maxValue > 0) {
        // Ticks fall at multiples of the step from 0 to the greatest depth. The 1e-9 keeps a
        // maximum that is an exact multiple, such as 12 over a step of 3, from losing its last
        // tick to rounding.
        const double step = NiceBelow(maxValue / 4);
        for (int i = 0; i <= static_cast<int>(std::floor(maxValue / step + 1e-9)); ++i)
            tick(i * step);
    } else {
        // Without any depth there is a single tick, 0 at the top.
        tick(0);
    }
    // The caller places the north arrow relative to this bottom edge.
    return bar.bottom();
}

void PaintScaleBar(QPainter &p, const TPrintLayout &l, depth::TDepthUnit unit) {
    const QRectF &bar = l.ScaleBar;
    p.setPen(Qt::black);
    p.setFont(Font(9, true));
    p.drawText(QPointF(bar.left(), bar.top() - 6), Q("Scale " + ScaleText(l.Scale)));
    p.setPen(QPen(Qt::black, 0.5));
    p.setBrush(Qt::black);
    // The bar is half black and half white, with its length printed under its right end.
    p.drawRect(QRectF(bar.left(), bar.top(), bar.width() / 2, bar.height()));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(bar.center().x(), bar.top(), bar.width() / 2, bar.height()));
    p.setFont(Font(8));
    const QFontMetricsF fm(p.font());
    const double y = bar.bottom() + 3 + fm.ascent();
    // Each label is centred under its end of the bar.
    p.drawText(QPointF(bar.left() - fm.horizontalAdvance("0") / 2, y), "0");
    const QString length = Q(LengthText(l.ScaleBarLength, unit));
    p.drawText(QPointF(bar.right() - fm.horizontalAdvance(length) / 2, y), length);
}

void PaintStatistics(QPainter &p, const QRectF &column, double top,
                     const std::vector<TStatisticsRow> &rows) {
    if (rows.empty())
        return;
    p.setFont(Font(7));
    const QFontMetricsF fm(p.font());
    const double line = fm.height() + 1;
    // Four points of padding above and below the rows.
    const QRectF box(column.left(), top, column.width(), line * rows.size() + 8);
    p.setPen(QPen(QColor(90, 90, 90), 0.5));
    p.setBrush(QColor(248, 248, 248));
    p.drawRect(box);
    p.setPen(Qt::black);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const double y = box.top() + 4 + line * i + fm.ascent();
        p.drawText(QPointF(box.left() + 4, y), Q(rows[i].Label));
        const QString value = Q(rows[i].Text);
        // Values are right-aligned 4 points inside the box.
        p.drawText(QPointF(box.right() - 4 - fm.horizontalAdvance(value), y), value);
    }
}

void PaintFooter(QPainter &p, const QRectF &column, const TPrintText &t) {
    std::vector<QString> lines;
    if (!t.SoundingDates.empty())
        lines.push_back(Q("Soundings " + t.SoundingDates));
    if (!t.Date.empty())
        lines.push_back(Q("Printed " + t.Date));
    lines.push_back("Made with Depthwright 2D");
    p.setPen(QColor(60, 60, 60));
    p.setFont(Font(7));
    const QFontMetricsF fm(p.font());
    // Fills upward from the column's bottom, the last line lowest, each cut to the column width.
    double y = column.bottom() - fm.descent();
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
        p.drawText(QPointF(column.left(), y), fm.elidedText(*line, Qt::ElideRight, column.width()));
        y -= fm.height();
    }
}

// The column's parts from its top: the colour bar (this tall), the arrow, the scale bar.
double ColourBarHeight(const QRectF &column) {
    // Leaves 300 points for the rest of the column, within 80 to 200: a column 500 tall gets 200,
    // one 350 tall gets 80.
    return std::clamp(column.height() - 300, 80.0, 200.0);
}
// The vertical spacing of the arrow and scale bar, shared by LayoutPage and PaintChartPage so
// their positions agree.
constexpr double kArrowGap = 22, kArrowHeight = 48, kScaleGap = 34;

} // namespace

// Matches ASCII letters in any case; any other name gives no paper.
std::optional<TPaper> PaperNamed(const std::string &name) {
    const std::string lower = support::LowerAscii(name);
    if (lower == "a4")
        return TPaper::A4;
    if (lower == "a3")
        return TPaper::A3;
    if (lower == "letter")
        return TPaper::Letter;
    if (lower == "tabloid")
        return TPaper::Tabloid;
    return std::nullopt;
}

// A4, and any value not listed, gives A4.
QPageSize::PageSizeId PageSizeOf(TPaper paper) {
    switch (paper) {
    case TPaper::A3:
        return QPageSize::A3;
    case TPaper::Letter:
        return QPageSize::Letter;
    case TPaper::Tabloid:
        return QPageSize::Tabloid;
    case TPaper::A4:
        break;
    }
    return QPageSize::A4;
}

// Keeps only these four rows, in the order the totals give, then puts the lake's area first.
std::vector<TStatisticsRow> PrintedStatistics(const TLakeStatistics &statistics,
                                              depth::TDepthUnit unit) {
    std::vector<TStatisticsRow> rows;
    for (TStatisticsRow &row : StatisticsTotals(statistics, unit))
        if (row.Label == "Volume" || row.Label == "Mean depth" || row.Label == "Greatest depth" ||
            row.Label == "Shoreline")
            rows.push_back(std::move(row));
    rows.insert(rows.begin(), {"Area", ShortAreaText(statistics.LakeAreaM2, unit)});
    return rows;
}

// The smallest of 1, 1.5, 2, 2.5, 3, 4, 5 or 7.5 times a power of ten that is not below `least`:
// 23456 gives 25000. The 1e-12 tolerance lets a value already round, off only by floating-point
// error, map to itself.
double RoundScale(double least) {
    if (!(least > 0) || !std::isfinite(least))
        throw std::invalid_argument("A map's scale must be a positive number");
    double power = std::pow(10.0, std::floor(std::log10(least)));
    for (;; power *= 10)
        for (double m : {1.0, 1.5, 2.0, 2.5, 3.0, 4.0, 5.0, 7.5})
            if (m * power >= least * (1 - 1e-12))
                return m * power;
}

std::string ScaleText(double scale) {
    return "1:" + GroupedNumber(scale, 0);
}

TPrintLayout LayoutPage(const mapview::TViewport &frame, QSizeF pagePoints,
                        depth::TDepthUnit unit) {
    const TRasterBounds b = RasterBounds(frame);
    TPrintLayout l;
    l.Page = QRectF(QPointF(0, 0), pagePoints);
    // The page less its margins, the header above, the coordinate gutters below and to the left,
    // and the column with its gap on the right.
    const QRectF room(kMargin + kGutter, kMargin + kHeader,
                      pagePoints.width() - 2 * kMargin - kGutter - kColumnGap - kColumnWidth,
                      pagePoints.height() - 2 * kMargin - kHeader - kGutter);
    // Less than an inch either way is refused.
    if (room.width() < 72 || room.height() < 72)
        throw std::invalid_argument("The page is too small for a chart");
    // True at the frame's middle latitude, which over a lake is true everywhere on it.
    const support::TDegreeMetres dm = support::EllipsoidDegreeMetres((b.North + b.South) / 2);
    const double groundW = (b.East - b.West) * dm.Longitude;
    const double groundH = (b.North - b.South) * dm.Latitude;
    // The larger of the two ground-metres-per-point ratios sets the scale, so the map fits both
    // ways. A frame 2000 m wide in a room 500 points wide needs 4 m per point, 1:11339, rounded to
    // 1:15000.
    l.Scale =
        RoundScale(std::max(groundW / room.width(), groundH / room.height()) / kMetresPerPoint);
    l.MetresPerPoint = l.Scale * kMetresPerPoint;
    // At 1:15000 a point is about 5.29 m, so those 2000 m become about 378 points, centred in the
    // room.
    const QSizeF map(groundW / l.MetresPerPoint, groundH / l.MetresPerPoint);
    l.Map = QRectF(room.center() - QPointF(map.width(), map.height()) / 2, map);
    l.Column = QRectF(pagePoints.width() - kMargin - kColumnWidth, kMargin + kHeader, kColumnWidth,
                      pagePoints.height() - 2 * kMargin - kHeader);
    l.ScaleBarLength = ScaleBarLength(l.MetresPerPoint, unit, static_cast<int>(kColumnWidth - 30));
    // Repeats PaintChartPage's order: the colour bar starts 16 points below its title, then come
    // the arrow and its gaps. Changing either place without the other moves the scale bar off its
    // label.
    const double barTop =
        l.Column.top() + 16 + ColourBarHeight(l.Column) + kArrowGap + kArrowHeight + kScaleGap;
    // The bar's width converts its length from the display unit to centimetres, then to metres,
    // then to points.
    l.ScaleBar = QRectF(l.Column.left() + 4, barTop,
                        depth::UnitToCm(l.ScaleBarLength, unit) / 100 / l.MetresPerPoint, 5);
    return l;
}

void PaintChartPage(QPainter &p, const TPrintLayout &l, const TPrintChart &chart,
                    const TPrintText &text) {
    // The fonts need a running QGuiApplication; without one the call throws std::logic_error.
    if (QGuiApplication::instance() == nullptr)
        throw std::logic_error("The printed chart needs a QGuiApplication for its fonts");
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(Font(18, true));
    p.setPen(Qt::black);
    const QFontMetricsF title(p.font());
    p.drawText(QPointF(kMargin, kMargin + title.ascent()),
               title.elidedText(Q(text.Title), Qt::ElideRight, l.Page.width() - 2 * kMargin));
    p.setFont(Font(9));
    p.drawText(QPointF(kMargin, kMargin + title.height() + 10),
               Q("Scale " + ScaleText(l.Scale) + "   Depths in " +
                 (text.Unit == depth::TDepthUnit::Feet ? "feet" : "metres") +
                 "   North up   WGS84"));

    // PaintMap restores the painter state, so antialiasing is switched on again for everything
    // after the map.
    PaintMap(p, l, chart, text.Unit);
    p.setRenderHint(QPainter::Antialiasing);
    PaintCoordinates(p, l, RasterBounds(chart.Frame));

    const QRectF &column = l.Column;
    const double barBottom =
        PaintColourBar(p, column, column.top(), ColourBarHeight(column), chart, text.Unit);
    p.setPen(QPen(Qt::black, 0.5));
    p.setFont(Font(10, true));
    DrawNorthArrow(p, column.left() + 11, barBottom + kArrowGap);
    // With no usable scale bar length, the statistics still sit below the bar's laid-out
    // rectangle.
    if (l.ScaleBarLength > 0)
        PaintScaleBar(p, l, text.Unit);
    PaintStatistics(p, column, l.ScaleBar.bottom() + 24, text.Statistics);
    PaintFooter(p, column, text);
}

TPrintLayout WriteChartPDF(const std::string &path, const TPrintChart &chart,
                           const TPrintText &text, TPaper paper, bool landscape) {
    // Zero margins make the page's full rectangle the paper itself; LayoutPage keeps its own
    // margins.
    const QPageLayout page(QPageSize(PageSizeOf(paper)),
                           landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                           QMarginsF(0, 0, 0, 0), QPageLayout::Point);
    const TPrintLayout layout =
        LayoutPage(chart.Frame, page.fullRect(QPageLayout::Point).size(), text.Unit);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setResolution(72); // one unit a point
        writer.setPageLayout(page);
        writer.setTitle(Q(text.Title));
        writer.setCreator("Depthwright 2D");
        QPainter painter(&writer);
        PaintChartPage(painter, layout, chart, text);
    }
    const TRasterBounds b = RasterBounds(chart.Frame);
    QByteArray pdf;
    // A PDF that cannot be parsed becomes a file error naming the path, and nothing is written.
    try {
        pdf = AddGeoreference(buffer.data(), layout.Map, b.West, b.East, b.South, b.North);
    } catch (const support::Error &e) {
        throw support::FileError("Cannot write file \"" + path + "\"", e.what());
    }
    // The file is written only once the georeferenced bytes exist.
    support::AtomicFileWriter out(path);
    out.Write(std::string_view(pdf.constData(), static_cast<std::size_t>(pdf.size())));
    out.Commit();
    return layout;
}

namespace {

// The number after `key` in `text` from `from` on; throws when there is none.
double NumberAfter(const std::string &text, const std::string &key, std::size_t from = 0) {
    const std::size_t at = text.find(key, from);
    if (at == std::string::npos)
        throw support::Error("The PDF has no " + key);
    return std::stod(text.substr(at + key.size(), 40));
}

std::string Fixed(double v, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, v);
    return text;
}

} // namespace

// Adds an incremental update and leaves the original bytes untouched, so every offset in the old
// cross-reference stays valid. A new copy of the page object, carrying a /VP entry, and a new
// viewport object are listed in a new xref section whose trailer points back with /Prev.
QByteArray AddGeoreference(const QByteArray &pdf, const QRectF &map, double west, double east,
                           double south, double north) {
    const std::string s = pdf.toStdString();
    // The one page: the object whose dictionary says /Type /Page (not /Pages).
    std::size_t page = std::string::npos;
    // 11 is the length of "/Type /Page"; a following 's' marks the /Pages tree node, which is not
    // a page. Exactly one page is accepted.
    for (std::size_t at = s.find("/Type /Page"); at != std::string::npos;
         at = s.find("/Type /Page", at + 1))
        if (at + 11 < s.size() && s[at + 11] != 's') {
            if (page != std::string::npos)
                throw support::Error("The PDF has more than one page");
            page = at;
        }
    // The page dictionary belongs to the nearest " 0 obj" header before it, taken as generation 0;
    // the digits just before that header are its object number.
    const std::size_t obj = page == std::string::npos ? page : s.rfind(" 0 obj", page);
    if (obj == std::string::npos)
        throw support::Error("The PDF has no page");
    std::size_t first = obj;
    while (first > 0 && std::isdigit(static_cast<unsigned char>(s[first - 1])))
        --first;
    const std::string number = s.substr(first, obj - first);
    // The dictionary runs from the first "<<" after the header to the last ">>" before endobj.
    // That closing ">>" is left out so /VP can be added before it.
    const std::size_t open = s.find("<<", obj), end = s.find("endobj", page);
    const std::size_t close = end == std::string::npos ? end : s.rfind(">>", end);
    if (number.empty() || open == std::string::npos || close == std::string::npos || close < page)
        throw support::Error("The PDF's page cannot be read");
    const std::string dict = s.substr(open, close - open);
    const std::size_t media = dict.find("/MediaBox");
    if (media == std::string::npos)
        throw support::Error("The PDF's page has no size");
    const std::size_t bracket = dict.find('[', media);
    // Four numbers read in a row; stod skips the whitespace before each, and `used` moves past it.
    double box[4];
    {
        std::size_t at = bracket + 1;
        for (double &v : box) {
            std::size_t used = 0;
            v = std::stod(dict.substr(at, 40), &used);
            at += used;
        }
    }
    // Qt's y runs down from the top and PDF's y runs up from the bottom, so each map edge is
    // flipped against this height.
    const double pageHeight = box[3] - box[1];

    // The last trailer and startxref in the file are the current ones.
    const std::size_t trailer = s.rfind("trailer"), startxref = s.rfind("startxref");
    if (trailer == std::string::npos || startxref == std::string::npos || startxref < trailer)
        throw support::Error("The PDF has no trailer");
    std::string trailerDict = s.substr(trailer + 7, startxref - trailer - 7);
    // The offset of the current xref, kept as the new trailer's /Prev.
    const long long previous = std::stoll(s.substr(startxref + 9, 30));
    const std::size_t sizeKey = trailerDict.find("/Size");
    if (sizeKey == std::string::npos)
        throw support::Error("The PDF's trailer has no size");
    // /Size is one more than the highest object number, so `size` is free for the viewport and the
    // new size is size + 1.
    const long long size = static_cast<long long>(NumberAfter(trailerDict, "/Size"));
    std::size_t sizeEnd = sizeKey + 5;
    // Skips the spaces and digits after /Size so the whole "/Size N " is replaced: "/Size 12 /Root
    // 1 0 R" becomes "/Size 13 /Prev 4567 /Root 1 0 R".
    while (sizeEnd < trailerDict.size() &&
           (trailerDict[sizeEnd] == ' ' ||
            std::isdigit(static_cast<unsigned char>(trailerDict[sizeEnd]))))
        ++sizeEnd;
    trailerDict.replace(sizeKey, sizeEnd - sizeKey,
                        "/Size " + std::to_string(size + 1) + " /Prev " + std::to_string(previous) +
                            " ");

    // ISO 32000 geospatial: a viewport over the map whose measure ties its corners (as
    // fractions of the box, from the bottom left) to latitude and longitude.
    const auto deg = [](double v) { return Fixed(v, 10); };
    // The box is in PDF coordinates. LPTS lists the corners top-left, bottom-left, bottom-right
    // and top-right as fractions from the bottom left, and GPTS gives the same corners as
    // latitude, longitude pairs: north-west, south-west, south-east and north-east.
    const std::string viewport =
        "<< /Type /Viewport /Name (Chart) /BBox [" + Fixed(map.left(), 4) + " " +
        Fixed(pageHeight - map.bottom(), 4) + " " + Fixed(map.right(), 4) + " " +
        Fixed(pageHeight - map.top(), 4) +
        "] /Measure << /Type /Measure /Subtype /GEO /Bounds [0 1 0 0 1 0 1 1] /GPTS [" +
        deg(north) + " " + deg(west) + " " + deg(south) + " " + deg(west) + " " + deg(south) + " " +
        deg(east) + " " + deg(north) + " " + deg(east) +
        "] /LPTS [0 1 0 0 1 0 1 1] /GCS << /Type /GEOGCS /EPSG 4326 /WKT "
        "(GEOGCS[\"WGS 84\",DATUM[\"WGS_1984\",SPHEROID[\"WGS 84\",6378137,298.257223563]],"
        "PRIMEM[\"Greenwich\",0],UNIT[\"degree\",0.0174532925199433]]) >> >> >>";

    // Offsets are counted as the original length plus what the update holds so far, since the xref
    // needs exact byte positions.
    std::string update = s.back() == '\n' ? "" : "\n";
    const std::size_t pageAt = s.size() + update.size();
    // The same object number with a later offset replaces the old page: its dictionary, a
    // reference to the viewport, then the closing ">>".
    update += number + " 0 obj\n" + dict + "/VP [" + std::to_string(size) + " 0 R]\n>>\nendobj\n";
    const std::size_t viewportAt = s.size() + update.size();
    update += std::to_string(size) + " 0 obj\n" + viewport + "\nendobj\n";
    const std::size_t xrefAt = s.size() + update.size();
    char entry[32];
    // Two subsections of one entry each. Every entry is exactly 20 bytes: a 10-digit offset,
    // generation 00000, 'n', then a space and a newline.
    update += "xref\n" + number + " 1\n";
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", pageAt);
    update += entry + std::to_string(size) + " 1\n";
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", viewportAt);
    update += entry;
    // The new trailer carries the raised /Size and the /Prev link, and startxref points at the
    // xref just written.
    update += "trailer" + trailerDict + "startxref\n" + std::to_string(xrefAt) + "\n%%EOF\n";
    return pdf + QByteArray::fromStdString(update);
}

} // namespace output
