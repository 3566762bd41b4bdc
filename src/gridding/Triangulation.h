// Triangulation: the depth linear on the Delaunay triangles of the samples (GDAL's grid
// algorithm "linear"), a chart that never leaves the range of its three nearest soundings.
#pragma once

#include "gridding/GridInput.h"

namespace gridding {

// The wanted cells inside the samples' triangles get their depth (cm); the others NaN.
// Throws support::Error with GDAL's words when it fails.
depth::TMatSingle Triangulate(const TGridInput &input);

} // namespace gridding
