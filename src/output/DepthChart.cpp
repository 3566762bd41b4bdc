#include "output/DepthChart.h"

#include "support/Workers.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <algorithm>
#include <vector>

namespace output {

namespace {

// The coloured cells, in blocks of columns: the grid is stored column by column and the
// image row by row, so a block reads as many columns in step as it writes pixels of a row.
// Rows are shared out among the cores of a large chart.
void PaintCells(QImage &image, int w, int h, const depth::TMatSingle &grid,
                const depth::TMaskArray &mask, const TColor32Gradient &gradient) {
    constexpr int kBlock = 32;
    uchar *bits = image.bits(); // detached once, before any thread writes
    const qsizetype stride = image.bytesPerLine();
    auto paint = [&](int y0, int y1) {
        for (int x0 = 0; x0 < w; x0 += kBlock) {
            const int x1 = std::min(w, x0 + kBlock);
            for (int y = y0; y < y1; ++y) {
                auto *row = reinterpret_cast<QRgb *>(bits + y * stride);
                for (int x = x0; x < x1; ++x)
                    if (mask.Get(x, y))
                        row[x] = gradient.ColorAt(grid[x][y]);
            }
        }
    };
    const int threads = support::WorkersFor(std::int64_t{w} * h, 1 << 20, 8);
    support::RunWorkers(threads, [&](int t) {
        paint(static_cast<int>(std::int64_t{h} * t / threads),
              static_cast<int>(std::int64_t{h} * (t + 1) / threads));
    });
}

} // namespace

void DrawInterpolatedImage(QImage &image, const depth::TMatSingle &grid,
                           const depth::TMaskArray &mask, const TColor32Gradient &gradient,
                           const depth::TArrayOfArrayOfFloatPoint &polygons,
                           depth::TColor32 shoreColor) {
    image.fill(QColor::fromRgba(0xFF000000));
    // Only the area the image, the grid and the mask have in common.
    const int w = std::min({image.width(), grid.Width(), mask.array_width});
    const int h = std::min({image.height(), grid.Height(), mask.array_height});
    PaintCells(image, w, h, grid, mask, gradient);
    if (polygons.empty())
        return;
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    QPen pen(QColor::fromRgba(shoreColor), 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(4);
    p.setPen(pen);
    for (const auto &poly : polygons) {
        if (poly.size() < 2)
            continue;
        QPainterPath path(QPointF(poly[0].X + 0.5, poly[0].Y + 0.5));
        for (std::size_t i = 1; i < poly.size(); ++i)
            path.lineTo(poly[i].X + 0.5, poly[i].Y + 0.5);
        p.drawPath(path); // open: the closing edge is not drawn
    }
}

} // namespace output
