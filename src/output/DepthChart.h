// The depth chart: every water cell of the grid through the colour model, black
// elsewhere, and the shoreline polygons in lime on top.
#pragma once

#include "depth/Grid.h"
#include "depth/MaskArray.h"
#include "output/ColorModel.h"

#include <QImage>

namespace output {

void DrawInterpolatedImage(QImage &image, const depth::TMatSingle &InterpResultArray,
                           const depth::TMaskArray &MaskArray, const TColor32Gradient &gradient,
                           const depth::TArrayOfArrayOfFloatPoint &ShorelinePolygonsFloat,
                           depth::TColor32 shoreColor = 0xFF00FF00);

} // namespace output
