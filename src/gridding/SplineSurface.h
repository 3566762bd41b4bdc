// Splines in tension: the continuous-curvature surface marine geophysicists grid single-beam
// soundings with (GMT's surface), after a block median of the samples to the cells, as GMT
// recommends.
#pragma once

#include "gridding/GridInput.h"

namespace gridding {

// The surface of tension 0 (minimum curvature) .. 1 (harmonic) through the samples, on the
// frame's cell centres, read at the wanted cells (cm). With a step above 1 its nodes lie that
// many cells apart and the cells between them are bilinear: a quicker estimate for tuning.
// Throws support::Error with GMT's words when it fails.
depth::TMatSingle SplineSurface(const TGridInput &input, double tension, std::int32_t step = 1);

} // namespace gridding
