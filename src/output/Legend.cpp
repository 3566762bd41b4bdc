/*
 * Builds a new image with the chart on the left and a kLegendWidth-pixel legend strip on its
 * right, leaving the chart's pixels unchanged. AddLegend copies the chart, writes the colour bar
 * straight into scanlines, then uses one QPainter to draw the title, depth ticks, north arrow,
 * scale bar and date from top to bottom, each placed below the one before. NiceBelow rounds both
 * the tick step and the scale bar's length. MetresPerPixel and ScaleBarLength turn the frame into
 * that length.
 */
#include "output/Legend.h"

#include "support/Geodesy.h"
#include "support/NumText.h"

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace output {

double NiceBelow(double limit) {
    // Example: limit 37 gives p = 10; 50 is above 37, so 20 is returned.
    const double p = std::pow(10.0, std::floor(std::log10(limit)));
    for (double m : {5.0, 2.0, 1.0})
        if (m * p <= limit)
            return m * p;
    return p / 2; // log10 rounding put p just above limit
}

std::string LengthText(double value, depth::TDepthUnit unit) {
    // Values below 1 keep one decimal so 0.5 does not print as a whole number; from 1 up the text
    // is rounded to a whole number.
    return support::FloatToStrFixed(value, value < 1 ? 1 : 0) + " " + depth::UnitSymbol(unit);
}

void DrawNorthArrow(QPainter &p, double ax, double ay) {
    // The N fills the 16 units below ay. The arrow runs from its tip at ay + 18 to its base at ay
    // + 48, and the notch at ay + 40 gives the swept-back head.
    p.drawText(QRectF(ax - 10, ay, 20, 16), Qt::AlignCenter, "N");
    const QPointF tip(ax, ay + 18), left(ax - 9, ay + 48), right(ax + 9, ay + 48),
        notch(ax, ay + 40);
    p.setBrush(Qt::black);
    p.drawPolygon(QPolygonF({tip, left, notch}));
    p.setBrush(Qt::white);
    p.drawPolygon(QPolygonF({tip, notch, right}));
}

double MetresPerPixel(const mapview::TViewport &frame) {
    if (!(frame.BBox.Rm > 0))
        return 0;
    // Measures the ground distance of one pixel step east at the frame's middle row, in a local
    // plane whose origin lies at column 0. A BBox.Rm that is zero, negative or NaN returns 0,
    // which ScaleBarLength treats as no scale.
    const support::TLocalPlane plane(frame.YToLa(frame.Height / 2), frame.XToLo(0));
    return plane.X(frame.XToLo(1));
}

double ScaleBarLength(double metresPerPixel, depth::TDepthUnit unit, int maxPixels) {
    // Example in metres: 2 m a pixel and 136 pixels allow 272 m, which NiceBelow cuts to 200 m.
    // Any non-positive or non-finite input gives 0, and no bar is drawn.
    if (!(metresPerPixel > 0) || !std::isfinite(metresPerPixel) || maxPixels < 1)
        return 0;
    const double unitsPerPixel = depth::CmToUnit(metresPerPixel * 100.0, unit);
    if (!(unitsPerPixel > 0))
        return 0;
    return NiceBelow(unitsPerPixel * maxPixels);
}

QImage AddLegend(const QImage &chart, const TColor32Gradient &gradient, std::int32_t MaxDepth,
                 const mapview::TViewport &frame, depth::TDepthUnit unit, const std::string &date) {
    // Checked first because QFont and QFontMetrics below need the application's font system.
    if (QGuiApplication::instance() == nullptr)
        throw std::logic_error("The legend needs a QGuiApplication for its fonts");
    const int W = chart.width() + kLegendWidth;
    const int H = std::max(chart.height(), kLegendMinHeight);
    QImage out(W, H, QImage::Format_ARGB32);
    out.fill(0xFFFFFFFFu);
    const QImage source = chart.convertToFormat(QImage::Format_ARGB32);
    // Rows are copied raw to the same place; rows of out below a shorter chart keep the white
    // fill.
    for (int y = 0; y < source.height(); ++y)
        std::copy_n(reinterpret_cast<const QRgb *>(source.constScanLine(y)), source.width(),
                    reinterpret_cast<QRgb *>(out.scanLine(y)));

    const int x0 = chart.width();
    const int barTop = 34, barLeft = x0 + 12, barWidth = 22;
    // The 136 rows under the bar hold the arrow, the scale bar and the date; at the least height
    // of 320 the bar is 150 rows.
    const int barHeight = std::clamp(H - barTop - 136, 120, 400);

    // The bar, pixel by pixel, as the chart colours a cell of that depth.
    for (int r = 0; r < barHeight; ++r) {
        // Row 0 takes gradient position 0 (depth 0) and the last row takes 1 (MaxDepth), so depth
        // runs downward; barHeight is at least 120, so the divisor is never zero.
        const QRgb c = gradient.ColorAt(static_cast<float>(r) / static_cast<float>(barHeight - 1));
        auto *row = reinterpret_cast<QRgb *>(out.scanLine(barTop + r));
        std::fill_n(row + barLeft, barWidth, c);
    }

    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    QFont font = p.font();
    font.setPixelSize(12);
    p.setFont(font);
    const QFontMetrics fm(font);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::NoBrush);

    QFont bold = font;
    bold.setBold(true);
    bold.setPixelSize(13);
    p.setFont(bold);
    p.drawText(QRect(x0 + 8, 8, kLegendWidth - 16, 20), Qt::AlignLeft | Qt::AlignVCenter,
               QString::fromUtf8("Depth (") + depth::UnitSymbol(unit) + ")");
    p.setFont(font);
    // Offset by half a pixel so the 1-pixel pen lands on whole pixels just outside the filled bar.
    p.drawRect(QRectF(barLeft - 0.5, barTop - 0.5, barWidth + 1, barHeight + 1));

    // Labels at nice steps of the unit, about five of them.
    const double maxValue = depth::CmToUnit(std::max<std::int32_t>(MaxDepth, 0), unit);
    auto tick = [&](double value) {
        // Puts a value in the unit on the row the gradient gave it, plus 0.5 for the row's centre;
        // the label converts back to centimetres for FormatDepth.
        const double y = barTop + (maxValue > 0 ? value / maxValue : 0) * (barHeight - 1) + 0.5;
        p.drawLine(QPointF(barLeft + barWidth, y), QPointF(barLeft + barWidth + 5, y));
        p.drawText(QRectF(barLeft + barWidth + 8, y - 8, kLegendWidth - barWidth - 28, 16),
                   Qt::AlignLeft | Qt::AlignVCenter,
                   QString::fromStdString(depth::FormatDepth(depth::UnitToCm(value, unit), unit)));
    };
    if (maxValue > 0) {
        const double step = NiceBelow(maxValue / 4);
        // Example: 23 m deepest gives 5.75, so step 5 and count 4, labelling 0 to 20. The 1e-9
        // keeps an exact multiple such as 20 / 5 from flooring to 3 through rounding error.
        const int count = static_cast<int>(std::floor(maxValue / step + 1e-9));
        for (int i = 0; i <= count; ++i)
            tick(i * step);
    } else {
        // With no positive depth only 0 is labelled, at the top of the bar.
        tick(0);
    }

    // North arrow: the chart is drawn north up.
    const double ax = x0 + 40, ay = barTop + barHeight + 24;
    DrawNorthArrow(p, ax, ay);

    // Scale bar, half black and half white.
    const int scaleTop = static_cast<int>(ay) + 78;
    const double metresPerPixel = MetresPerPixel(frame);
    const double length = ScaleBarLength(metresPerPixel, unit, kLegendWidth - 24);
    if (length > 0) {
        // Converts the nice length back to metres and then to pixels, so the drawn bar matches its
        // label.
        const double pixels = depth::UnitToCm(length, unit) / 100.0 / metresPerPixel;
        const double sx = x0 + 12;
        p.drawText(QRectF(sx, scaleTop - 18, kLegendWidth - 24, 16),
                   Qt::AlignLeft | Qt::AlignVCenter,
                   QString::fromStdString(LengthText(length, unit)));
        p.setBrush(Qt::black);
        p.drawRect(QRectF(sx, scaleTop, pixels / 2, 6));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(sx + pixels / 2, scaleTop, pixels / 2, 6));
    }

    // The date, shortened with an ellipsis if the strip is too narrow for it.
    const QString dateText =
        fm.elidedText(QString::fromStdString(date), Qt::ElideRight, kLegendWidth - 16);
    p.drawText(QRectF(x0 + 8, scaleTop + 14, kLegendWidth - 16, 16),
               Qt::AlignLeft | Qt::AlignVCenter, dateText);
    // Finishes painting on out before it is returned.
    p.end();
    return out;
}

} // namespace output
