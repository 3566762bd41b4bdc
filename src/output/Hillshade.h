// Shaded relief: the bottom lit from one direction, so that its shape shows at a glance.
// Slopes are taken on the grid in true metres (a metric grid's cells, or the window grid's
// pixels measured at the lake's latitude), the depths exaggerated, since a lake's bottom is
// far flatter than its extent.
#pragma once

#include "depth/Grid.h"
#include "depth/MaskArray.h"
#include "mapview/Viewport.h"

#include <QImage>

#include <cstdint>

namespace output {

struct THillshadeLight {
    double AzimuthDeg = 315; // where the light comes from, clockwise from north
    double AltitudeDeg = 45; // above the horizon
};

// An exaggeration that makes a lake's relief visible: its greater extent over twenty times
// its greatest depth, from 1 to 50.
double DefaultExaggeration(const mapview::TViewport &frame, std::int32_t MaxDepth);

// The light on every water cell, 0 (in shadow) .. 1 (facing the light), by Horn's slopes of
// the bottom (depth = grid x MaxDepth cm) times `exaggeration`; a neighbour without a
// depth counts as the cell itself. Cells outside the mask get the light of flat ground. The
// columns are shared among `threads` workers.
depth::TMatSingle Hillshade(const depth::TMatSingle &grid, const depth::TMaskArray &mask,
                            const mapview::TViewport &frame, std::int32_t MaxDepth,
                            THillshadeLight light, double exaggeration, int threads = 1);

// Darkens and lightens the chart's water pixels by the light (flat bottom keeps its colour);
// the image's pixel (x, y) is cell (x, y).
void BlendHillshade(QImage &chart, const depth::TMatSingle &shade, const depth::TMaskArray &mask,
                    THillshadeLight light);

} // namespace output
