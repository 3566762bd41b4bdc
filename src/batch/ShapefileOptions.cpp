/*
 * Declares the shapefile option rows that fill a ShapefileOptions, prints their help, and applies
 * the filled options to a loaded shapefile. The offsets and the depth scale are checked but kept
 * as text, because the import calls take them as text; the zone and the Z scale are kept as
 * numbers. PrepareShapefile sets the coordinate system first, then joins the depth column, then
 * sets the Z scale.
 */
#include "batch/ShapefileOptions.h"

#include "formats/ShapefileImport.h"
#include "support/Message.h"
#include "support/NumText.h"

#include <stdexcept>

namespace batch {

namespace {

// A whole number kept as the text the import dialog's box would hold.
auto OffsetText(std::string &target) {
    // The number is stored as re-printed from its parsed value, not as the argument was typed.
    return [&target](const std::string &name, const std::string &value) {
        auto v = support::TryStrToInt(value);
        if (!v)
            throw std::invalid_argument(name + " takes a whole number (such as -500000), not \"" +
                                        value + "\"");
        target = std::to_string(*v);
    };
}

} // namespace

TOptionTable ShapefileTable(ShapefileOptions &o) {
    return {
        {"--utm", "ZONE",
         "the coordinates are UTM in ZONE (1..60) (default: they are\n"
         "longitude and latitude in degrees)",
         [&o](const std::string &, const std::string &value) {
             // Zones outside 1 to 60, or text that is not a whole number, are refused before
             // anything is stored.
             auto zone = support::TryStrToInt(value);
             if (!zone || *zone < 1 || *zone > 60)
                 throw std::invalid_argument("--utm takes a zone from 1 to 60, not \"" + value +
                                             "\"");
             o.utmZone = *zone;
         }},
        {"--south", "", "UTM of the southern hemisphere (default: northern)", Switch(o.south)},
        {"--x-offset", "N", "whole number added to every easting (default -500000)",
         OffsetText(o.xOffset)},
        {"--y-offset", "N", "whole number added to every northing (default 0)",
         OffsetText(o.yOffset)},
        {"--depth-field", "NAME",
         "the table column holding each polyline's depth (default: none,\n"
         "the shapes have no depth); the name is matched in any case",
         Text(o.depthField)},
        {"--depth-scale", "X",
         "the column's values times X are centimetres (default 1; 100\n"
         "for a column in metres)",
         [&o](const std::string &, const std::string &value) {
             // Once the value parses as a number, it is kept as typed, because JoinDBFOK takes the
             // scale as text.
             if (!support::TryStrToFloat(value))
                 throw std::invalid_argument(
                     "--depth-scale takes a number such as 100 or 0.5, not \"" + value + "\"");
             o.depthScale = value;
         }},
        {"--depth-from-z", "S",
         "for shapes with Z (PointZ, PolyLineZ, ...): each point's depth is\n"
         "its Z times S in centimetres (100 for Z in metres, -100 when Z\n"
         "is an elevation; default: no depth from Z)",
         [&o](const std::string &, const std::string &value) {
             const std::optional<double> scale = support::TryStrToFloat(value);
             // A scale of 0 is refused, because Z times 0 would make every depth zero.
             if (!scale || *scale == 0)
                 throw std::invalid_argument(
                     "--depth-from-z takes a number such as 100 or -100, not \"" + value + "\"");
             o.depthFromZ = *scale;
         }},
    };
}

std::string ShapefileHelp() {
    // The rows need a struct to bind to. Here they are only read for their names and help, so this
    // struct is never filled. The help starts at column 22.
    ShapefileOptions unused;
    return "Shapefile options (for a .shp file with its .shx index and .dbf table beside it):\n" +
           OptionsHelp(ShapefileTable(unused), 22);
}

namespace {

void ImportCoordinates(formats::TShapefile &shp, const ShapefileOptions &o) {
    // Only --utm leads to a coordinate import; without it the shapefile is left as it was read.
    // The zone is passed as text and the hemisphere as 0 or 1.
    if (o.utmZone)
        formats::ImportCoordinatesOK(shp, 1, o.xOffset, o.yOffset, std::to_string(*o.utmZone),
                                     o.south ? 1 : 0);
}

void ChooseDepthField(formats::TShapefile &shp, const ShapefileOptions &o) {
    // Without --depth-field no column is joined, and the table is not searched.
    if (!o.depthField)
        return;
    std::string available;
    for (std::size_t i = 0; i < shp.DatabaseFields.size(); ++i) {
        const std::string name = shp.DatabaseFields[i].ShownName();
        // The first column whose shown name matches, ignoring case, is used; later columns with
        // the same name are never reached.
        if (support::EqualsNoCase(name, *o.depthField)) {
            support::TMessages shown;
            // The column index and the scale text go to the join, and its messages are added to
            // the error when the join fails.
            if (!formats::JoinDBFOK(shp, static_cast<int>(i), o.depthScale, shown)) {
                std::string why = "the depth column does not fit the shapes";
                for (const support::TMessage &m : shown)
                    why += "; " + m.Text;
                throw std::runtime_error(why);
            }
            return;
        }
        // The names of the columns already checked build up the list for the error below; a table
        // with no columns gives an empty list.
        available += (available.empty() ? "" : ", ") + name;
    }
    throw std::runtime_error("no column " + *o.depthField + " in the table (columns: " + available +
                             ")");
}

} // namespace

void PrepareShapefile(formats::TShapefile &shp, const ShapefileOptions &o) {
    ImportCoordinates(shp, o);
    ChooseDepthField(shp, o);
    // This is assigned even when --depth-from-z was not given, so the shapefile always gets this
    // run's choice.
    shp.DepthFromZScale = o.depthFromZ;
}

} // namespace batch
