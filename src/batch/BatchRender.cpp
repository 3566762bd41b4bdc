// depthwright-batch render: the project map, the shadow band and the masks as image files.
#include "batch/BatchCommands.h"
#include "batch/BatchProject.h"
#include "batch/Options.h"

#include "depth/BandRaster.h"
#include "mapview/GPXDraw.h"

#include <optional>
#include <ostream>
#include <stdexcept>

namespace batch {

namespace {

// Filled by the handlers of RenderTable and ShapefileTable. The width and height size both the
// fitted project view and the mask rasters, and radius is the band width passed to Band when
// --shadow is given.
struct RenderOptions {
    std::vector<std::string> files;
    std::string out;
    int width = 840, height = 600;
    std::optional<std::string> colors, shadow, mask, shore;
    int radius = 50;
    ShapefileOptions shp;
};

const char *const kRenderUsage =
    "render [SHAPEFILE OPTIONS] FILE... --out MAP.bmp|MAP.jpg [OPTIONS]\n"
    "  Loads the files as \"Add Files...\" does and draws the project map.\n";

TOptionTable RenderTable(RenderOptions &o) {
    return {
        {"--out", "MAP.bmp|MAP.jpg", "the project map (required)", Image(o.out)},
        {"--size", "WxH", "width and height in pixels, 1..10000 (default 840x600)",
         Size(o.width, o.height)},
        {"--colors", "MODEL.cmt",
         "the colour model (default 0% Lime, 50% Yellow,\n"
         "100% Blue)",
         Text(o.colors)},
        {"--extrapolation-radius", "PX", "width of the shadow band, 1..999 (default 50)",
         Int(o.radius, 1, 999)},
        {"--shadow", "SHADOW.bmp",
         "also draws the shadow band of the soundings, the area\n"
         "the interpolation fills (default: not drawn)",
         Image(o.shadow)},
        {"--mask", "MASK.bmp",
         "the water mask built from the shorelines (default: not\n"
         "drawn)",
         Image(o.mask)},
        {"--shore", "SHORE.bmp",
         "the shore raster built from the shorelines (default: not\n"
         "drawn)",
         Image(o.shore)},
    };
}

// The tables are built on this same o, so what their handlers set is what comes back, and
// ReadArgs's result is taken as the files. Both checks run after every argument is read, so --out
// may stand anywhere among them.
RenderOptions ReadRenderOptions(const std::vector<std::string> &args) {
    RenderOptions o;
    o.files = ReadArgs(args, Join(RenderTable(o), ShapefileTable(o.shp)));
    if (o.files.empty())
        throw std::invalid_argument("no FILE given");
    if (o.out.empty())
        throw std::invalid_argument("--out MAP.bmp or --out MAP.jpg is required");
    return o;
}

} // namespace

// The table is built on a throwaway object only for its names and help texts; nothing is read from
// it.
std::string RenderHelp() {
    RenderOptions unused;
    return kRenderUsage + OptionsHelp(RenderTable(unused), 29);
}

// Returns 2 when the arguments are refused and 1 when loading, drawing or saving throws, each with
// one line on err. Returns 0 after the summary line on out.
int RunRender(const std::vector<std::string> &args, std::ostream &out, std::ostream &err) {
    RenderOptions o;
    try {
        o = ReadRenderOptions(args);
    } catch (const std::invalid_argument &e) {
        err << "depthwright-batch render: " << e.what() << "\n";
        return 2;
    }
    try {
        BatchProject p;
        // The colour model is set before Load, and the view is fitted to the requested size before
        // Redraw, so the bitmap saved next is drawn in those colours at width by height.
        p.Colors(o.colors);
        p.Load(o.files, {}, {}, o.shp);
        p.FitView(o.width, o.height);
        p.GPXView.Redraw();
        SaveQImage(o.out, p.image->Bitmap);
        if (o.shadow)
            SaveQImage(*o.shadow, depth::BandImage(p.project.Band(o.radius)));
        // The shoreline masks are built whether or not --mask or --shore is asked for.
        p.project.ShorelineMasks();
        if (o.mask || o.shore) {
            // One raster of the map's size is filled by each mask in turn. The --shore file is
            // saved after the mask file, from the same object.
            QImage raster(o.width, o.height, QImage::Format_ARGB32);
            if (o.mask) {
                p.project.Shorelines.Mask.MaskToImage(raster);
                SaveQImage(*o.mask, raster);
            }
            if (o.shore) {
                p.project.Shorelines.Shore.MaskToImage(raster);
                SaveQImage(*o.shore, raster);
            }
        }
        // The greatest depth is reported in cm.
        out << "render: " << p.GPXdata.trk.Count() << " tracks, greatest depth " << p.MaxDepth
            << " cm, " << p.project.Shorelines.Polygons.size() << " shoreline polygons\n";
    } catch (const std::exception &e) {
        err << "depthwright-batch render: " << e.what() << "\n";
        return 1;
    }
    return 0;
}

} // namespace batch
