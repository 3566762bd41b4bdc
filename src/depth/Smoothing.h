// The masked 3 x 3 box mean that softens a chart's grid after the interpolation.
#pragma once

#include "depth/Grid.h"
#include "depth/MaskArray.h"

#include <cstdint>

namespace depth {

// `runs` passes of the masked box mean, in place: a cell whose 3 x 3 neighbourhood is all
// water takes the mean of it, read column by column, upwards in each, so that the cells
// before it already hold their new values. `threads` (0: one per core) share a pass
// column by column; the result is the same to the bit however many there are.
void SmoothArray(TMatSingle &grid, const TMaskArray &mask, std::int32_t runs = 1,
                 std::int32_t threads = 0);

} // namespace depth
