// What a gridder that computes a whole grid at once is given: the frame, the cells wanted
// and the run's samples. Its answer is a grid of depths in centimetres, NaN where it has none.
#pragma once

#include "depth/Grid.h"
#include "depth/MaskArray.h"
#include "depth/ShepardInterp.h"
#include "mapview/Viewport.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <stdexcept>
#include <vector>

namespace gridding {

struct TGridInput {
    const mapview::TViewport &Frame;
    const depth::TBooleanArray &Cells; // the cells to fill (the run's mask)
    const depth::TPointList &Coord;    // the samples, in the frame's plane
    const depth::TValueList &Depth;    // centimetres
    // Asked now and then where the gridder can stop; true ends it with TStopped.
    std::function<bool()> Stopped = {};
};

// A gridder stopped on request.
struct TStopped : std::runtime_error {
    TStopped() : std::runtime_error("stopped") {}
};

// The samples in cell units, the gridders' plane: column x's centre at x, row y's at
// Height - y (north up). The map is linear in both axes, so a plane spline or triangle there
// is one in the frame's plane.
struct TCellSamples {
    std::vector<double> X, Y, Z;
};
TCellSamples CellSamples(const TGridInput &input);

// The rows of a gridder's answer, north row first, with the wanted cells copied into a grid
// of the frame's size (NaN elsewhere). `at(column, row)` reads the answer's value.
template <class At> depth::TMatSingle FromNorthRows(const TGridInput &input, At at) {
    const std::int32_t W = input.Frame.Width, H = input.Frame.Height;
    depth::TMatSingle grid(W, H);
    grid.Fill(std::numeric_limits<float>::quiet_NaN());
    for (std::int32_t x = 0; x < W; ++x)
        for (std::int32_t y = 0; y < H; ++y)
            if (input.Cells[x][y])
                grid[x][y] = static_cast<float>(at(x, y));
    return grid;
}

} // namespace gridding
