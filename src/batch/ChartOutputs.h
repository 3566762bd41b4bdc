// depthwright-batch chart: the files a finished run writes.
#pragma once

#include "batch/BatchProject.h"
#include "batch/ChartOptions.h"

#include <string>
#include <vector>

namespace batch {

// Writes every file the options ask for from the run held by `p`: the chart picture, the
// contours, the HT files, the grid, the GeoTIFF, the KMZ, the flagged soundings and the
// statistics (given when --stats asks for them), and the unit's card (`unit` says what went
// there). Returns the files written, in that order; throws with the reason when one cannot
// be written.
std::vector<std::string> WriteChartOutputs(const ChartOptions &o, BatchProject &p,
                                           const std::vector<pipeline::TFlaggedInFile> &flagged,
                                           const output::TLakeStatistics *statistics,
                                           output::TUnitExport *unit = nullptr);

} // namespace batch
