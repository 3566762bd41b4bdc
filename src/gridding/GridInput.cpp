/*
 * Converts each sample of a grid input into the gridders' cell-unit plane, keeping its depth
 * unchanged, so every whole-grid gridder sees the same coordinates.
 */
#include "gridding/GridInput.h"

namespace gridding {

TCellSamples CellSamples(const TGridInput &input) {
    const mapview::TViewport &f = input.Frame;
    TCellSamples s;
    s.X.reserve(input.Coord.size());
    s.Y.reserve(input.Coord.size());
    s.Z.reserve(input.Coord.size());
    // Depth is read by the same index as Coord, so it needs at least as many entries.
    for (std::size_t i = 0; i < input.Coord.size(); ++i) {
        if (f.Metric()) { // metres east and north of the grid's corner
            s.X.push_back(input.Coord[i].x / f.CellMetres);
            s.Y.push_back(input.Coord[i].y / f.CellMetres);
        } else { // degrees
            s.X.push_back(
                static_cast<double>((input.Coord[i].x - f.BBox.O) * f.BBox.Rm * f.LonFactor));
            s.Y.push_back((input.Coord[i].y - f.BBox.S) * f.BBox.Rm);
        }
        s.Z.push_back(input.Depth[i]);
    }
    return s;
}

} // namespace gridding
