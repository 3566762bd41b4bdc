// The shapefile options of depthwright-batch: what the "Import Coordinates" and
// "Import Database" dialogs would be told when a .shp file is added.
#pragma once

#include "batch/Options.h"
#include "formats/shapefile.h"

#include <cstdint>
#include <optional>
#include <string>

namespace batch {

struct ShapefileOptions {
    std::optional<std::int32_t> utmZone; // unset: the coordinates are degrees
    bool south = false;
    std::string xOffset = "-500000", yOffset = "0";
    std::optional<std::string> depthField;
    std::string depthScale = "1";
    std::optional<double> depthFromZ; // --depth-from-z SCALE: Z x SCALE are centimetres
};

// The shapefile options' rows, read into `o`: every command that loads files takes them.
TOptionTable ShapefileTable(ShapefileOptions &o);
// Their part of the help, printed after the help of a command that takes them.
std::string ShapefileHelp();

// The two import dialogs' answers for one shapefile: its coordinate system and depth
// column (formats::TReadOptions::PrepareShapefile). Throws when the column is not there.
void PrepareShapefile(formats::TShapefile &shp, const ShapefileOptions &o);

} // namespace batch
