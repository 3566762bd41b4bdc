/*
 * Writes the depth results as GIS files: a two-band GeoTIFF of depth and distance to the nearest
 * sounding, contour lines as GeoPackage, Shapefile, KML or GeoJSON, the chart image as MBTiles,
 * and a KMZ that zips a KML with the chart PNG. Each GDAL writer follows the same order: register
 * GDAL once, open a GdalErrorTrap, look up the driver, create a TempOutput, write into its hidden
 * folder, close the dataset, check the trap, then Commit, which renames the result over the
 * target. A DatasetCloser closes each dataset on every exit, including the exceptions that
 * WriteFailed throws. A k-d tree over the soundings gives the distance raster, from which
 * UncoveredCells and DrawUncoveredCells mark water cells too far from any sounding.
 */
#include "output/GisExport.h"

#include "formats/GPXFile.h"
#include "support/FilePath.h"

#include "support/AtomicFile.h"
#include "support/Geodesy.h"
#include "support/NumText.h"

#include <QBuffer>
#include <QByteArray>

#include <cpl_conv.h>
#include <cpl_error.h>
#include <cpl_string.h>
#include <gdal_priv.h>
#include <ogr_feature.h>
#include <ogr_geometry.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace output {

namespace {

// ---------------------------------------------------------------------------------------
// GDAL plumbing

void EnsureGdal() {
    // std::call_once runs GDALAllRegister a single time per process, even when several threads
    // export at once.
    static std::once_flag once;
    std::call_once(once, [] { GDALAllRegister(); });
}

// Collects GDAL's failure messages of this thread instead of letting GDAL print them.
class GdalErrorTrap {
  public:
    // The trap's own address travels as the handler's user data. The destructor pops the handler
    // again, so traps nest: an inner trap shadows the outer one until it goes out of scope.
    GdalErrorTrap() { CPLPushErrorHandlerEx(&Handler, this); }
    ~GdalErrorTrap() { CPLPopErrorHandler(); }
    GdalErrorTrap(const GdalErrorTrap &) = delete;
    GdalErrorTrap &operator=(const GdalErrorTrap &) = delete;

    // Failed turns true with the first message of CE_Failure or worse. Text still gives a reason
    // when GDAL failed without a message, such as a null dataset returned silently.
    bool Failed() const { return !messages_.empty(); }
    std::string Text() const { return messages_.empty() ? "unknown GDAL error" : messages_; }

  private:
    // Warnings and debug messages (below CE_Failure) are dropped, and failures are joined with ";
    // ", so failures "A" then "B" read "A; B".
    static void CPL_STDCALL Handler(CPLErr cls, CPLErrorNum, const char *message) {
        auto *self = static_cast<GdalErrorTrap *>(CPLGetErrorHandlerUserData());
        if (self == nullptr || cls < CE_Failure)
            return;
        if (!self->messages_.empty())
            self->messages_ += "; ";
        self->messages_ += message != nullptr ? message : "unknown GDAL error";
    }
    std::string messages_;
};

// Every write failure ends here as a support::FileError reading: Cannot write file "PATH": REASON.
[[noreturn]] void WriteFailed(const std::string &path, const std::string &reason) {
    throw support::FileError("Cannot write file \"" + path + "\": " + reason);
}

// Owns one dataset handle so that it is closed on every path out, including exceptions thrown
// halfway through a write.
struct DatasetCloser {
    GDALDataset *ds = nullptr;
    // Close sets ds to null through std::exchange, so the destructor does not close the same
    // dataset a second time.
    ~DatasetCloser() {
        if (ds != nullptr)
            GDALClose(ds);
    }
    // Closing flushes: failures show up in the trap.
    void Close() { GDALClose(std::exchange(ds, nullptr)); }
};

// When the EPSG lookup fails, the well-known WGS84 geographic system is used instead, so the
// caller always gets a spatial reference.
OGRSpatialReference Wgs84() {
    OGRSpatialReference srs;
    if (srs.importFromEPSG(4326) != OGRERR_NONE)
        srs.SetWellKnownGeogCS("WGS84");
    // Longitude first, whatever the EPSG axis order says.
    srs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    return srs;
}

// Returns the named driver, or throws with a message naming the target path; path is used only for
// that message.
GDALDriver *Driver(const std::string &path, const char *name) {
    GDALDriver *driver = GetGDALDriverManager()->GetDriverByName(name);
    if (driver == nullptr)
        WriteFailed(path, std::string("GDAL has no ") + name + " driver");
    return driver;
}

// ---------------------------------------------------------------------------------------
// Atomic replacement: GDAL writes into a hidden folder beside the target, under the target's
// own name (drivers take layer names and sidecar names from it); the files then move over
// the old ones by rename, and the folder goes away whatever happens.

std::string FolderOf(const std::string &path) {
    // Splits at the last '/' only: "a/b.tif" gives "a", "/b.tif" gives "/" and "b.tif" gives ".".
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// "a/b.tif" gives "b.tif"; a path ending in '/' gives an empty name, which TempOutput refuses.
std::string NameOf(const std::string &path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Owns the hidden folder that one write goes into. The constructor creates it, Commit moves the
// results out, and the destructor deletes whatever is still inside.
class TempOutput {
  public:
    explicit TempOutput(std::string target)
        : target_(std::move(target)), dir_(FolderOf(target_)), name_(NameOf(target_)) {
        struct stat st {};
        if (name_.empty())
            WriteFailed(target_, "no file name");
        // A folder in the target's place is refused at the start, because otherwise the final
        // rename would fail after the whole write had been done.
        if (::stat(target_.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            throw support::FileError("Cannot create file \"" + target_ + "\": it is a folder");
        // For "/data/lake.gpkg" the template is "/data/.lake.gpkg.tmp-XXXXXX", and mkdtemp
        // replaces the X's. Keeping the folder beside the target keeps the final renames on one
        // file system.
        std::string tmpl = dir_ + "/." + name_ + ".tmp-XXXXXX";
        if (::mkdtemp(tmpl.data()) == nullptr)
            throw support::FileError("Cannot create file \"" + target_ +
                                     "\": " + std::strerror(errno));
        // folder_ is set only once mkdtemp has succeeded, so the destructor never removes a folder
        // that this object did not create.
        folder_ = std::move(tmpl);
    }
    // After a successful Commit the folder is empty. After a failure it still holds the partial
    // output, which goes with it; errors during removal are ignored.
    ~TempOutput() {
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }
    TempOutput(const TempOutput &) = delete;
    TempOutput &operator=(const TempOutput &) = delete;

    // Where the writer puts the target.
    std::string Inner() const { return folder_ + "/" + name_; }

    // Moves every file written next to the target, the target itself last; each replaced
    // file keeps its permissions. Then removes the given companions of the target (names in
    // its folder) that this write did not produce.
    void Commit(const std::vector<std::string> &companions = {}) {
        // Sidecars are the entries other than the target itself, for example the .dbf and .shx
        // that a Shapefile write leaves next to the .shp.
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto &entry : std::filesystem::directory_iterator(folder_, ec))
            if (entry.path().filename() != name_)
                names.push_back(entry.path().filename().string());
        if (ec)
            WriteFailed(target_, ec.message());
        // A driver that reported no error but also wrote no target file still counts as a failed
        // write.
        if (::access(Inner().c_str(), F_OK) != 0)
            WriteFailed(target_, "GDAL wrote no file");
        // Sidecars move in sorted order and the target last, so the main file appears only once
        // its companions are in place.
        std::sort(names.begin(), names.end());
        names.push_back(name_);
        for (const std::string &name : names) {
            const std::string from = folder_ + "/" + name, to = dir_ + "/" + name;
            struct stat st {};
            // A file being replaced passes its permission bits to the new file; a name that is new
            // keeps the mode the writer gave it.
            if (::stat(to.c_str(), &st) == 0)
                ::chmod(from.c_str(), st.st_mode & 07777);
            // Renames are not undone: when one fails, the files moved before it stay at their new
            // place.
            if (::rename(from.c_str(), to.c_str()) != 0)
                throw support::FileError("Cannot replace file \"" + to +
                                         "\": " + std::strerror(errno));
        }
        // Stale companions of an earlier write are deleted, such as an old .qix index beside a new
        // .shp. Unlink errors, such as the file not existing, are ignored.
        for (const std::string &name : companions)
            if (std::find(names.begin(), names.end(), name) == names.end())
                ::unlink((dir_ + "/" + name).c_str());
    }

  private:
    std::string target_, dir_, name_, folder_;
};

// ---------------------------------------------------------------------------------------
// Checks

void CheckFrame(const mapview::TViewport &frame) {
    // Written as !(Rm > 0) so that a NaN scale is refused too, since every comparison with NaN is
    // false.
    if (!(frame.BBox.Rm > 0) || !std::isfinite(frame.BBox.Rm) || frame.Width < 1 ||
        frame.Height < 1)
        throw std::invalid_argument("The view has no scale or no cells");
}

// The mask may be larger than the view but never smaller, because cells are read at view
// coordinates.
void CheckCovers(const depth::TMaskArray &mask, std::int32_t width, std::int32_t height) {
    if (mask.array_width < width || mask.array_height < height)
        throw std::invalid_argument("The water mask does not cover the view");
}

void CheckSameSize(const depth::TMatSingle &m, const mapview::TViewport &frame, const char *what) {
    if (m.Width() != frame.Width || m.Height() != frame.Height)
        throw std::invalid_argument(std::string("The ") + what + " (" + std::to_string(m.Width()) +
                                    " x " + std::to_string(m.Height()) +
                                    ") does not match the view (" + std::to_string(frame.Width) +
                                    " x " + std::to_string(frame.Height) + ")");
}

// ---------------------------------------------------------------------------------------
// Nearest sounding: a k-d tree over the soundings in metres, split at the median along the
// wider side of each node. The tree is implicit in the point order; axis_[mid] keeps the
// axis of the node split at mid.

struct PlanePoint {
    // A sounding position in metres on a local plane.
    double x, y;
};

class KdTree {
  public:
    // axis_ has one entry per point, but only the entries at node medians are ever set or read.
    explicit KdTree(std::vector<PlanePoint> points) : p_(std::move(points)), axis_(p_.size(), 0) {
        Build(0, p_.size());
    }

    // The squared distance to the nearest point when it is below best2, else best2.
    double Nearest2(double qx, double qy, double best2) const {
        // A pending subrange of points together with a lower bound on the squared distance from
        // the query to any point in it.
        struct Item {
            std::size_t lo, hi;
            double min2;
        };
        // One pending sibling per level of a median-split tree: 64 levels hold 2^64 points.
        Item stack[64];
        int top = 0;
        stack[top++] = {0, p_.size(), 0.0};
        while (top > 0) {
            Item item = stack[--top];
            // A subrange whose lower bound cannot beat the best distance so far is skipped.
            if (item.min2 >= best2)
                continue;
            std::size_t lo = item.lo, hi = item.hi;
            // The median point is tested directly and is in neither half. The search descends to
            // the query's side of the split and pushes the other side only when the split line is
            // nearer than the best so far. For example, a query at x=5 against a median at x=8
            // gives d=-3: the search goes left, and the right half is pushed with bound 9.
            while (hi - lo > kLeaf) {
                const std::size_t mid = lo + (hi - lo) / 2;
                const PlanePoint &m = p_[mid];
                const double dx = qx - m.x, dy = qy - m.y;
                best2 = std::min(best2, dx * dx + dy * dy);
                const double d = axis_[mid] != 0 ? dy : dx;
                const bool left = d < 0;
                if (d * d < best2)
                    stack[top++] = left ? Item{mid + 1, hi, d * d} : Item{lo, mid, d * d};
                if (left)
                    hi = mid;
                else
                    lo = mid + 1;
            }
            // A leaf of at most kLeaf points is scanned point by point.
            for (std::size_t i = lo; i < hi; ++i) {
                const double dx = qx - p_[i].x, dy = qy - p_[i].y;
                best2 = std::min(best2, dx * dx + dy * dy);
            }
        }
        return best2;
    }

  private:
    // Build and Nearest2 must use the same leaf size and the same midpoint formula, or they would
    // disagree on where each node's median lies.
    static constexpr std::size_t kLeaf = 8;

    // Recurses into the left half and loops on the right half, so the recursion goes about log2(n)
    // levels deep.
    void Build(std::size_t lo, std::size_t hi) {
        while (hi - lo > kLeaf) {
            double x0 = p_[lo].x, x1 = x0, y0 = p_[lo].y, y1 = y0;
            for (std::size_t i = lo + 1; i < hi; ++i) {
                x0 = std::min(x0, p_[i].x), x1 = std::max(x1, p_[i].x);
                y0 = std::min(y0, p_[i].y), y1 = std::max(y1, p_[i].y);
            }
            // Splits across the wider extent of the range; a tie goes to x. Points spanning x
            // 0..10 and y 0..4 split on x.
            const std::uint8_t axis = y1 - y0 > x1 - x0 ? 1 : 0;
            const std::size_t mid = lo + (hi - lo) / 2;
            // Places the median at mid along the chosen axis, with no larger point before it and
            // no smaller point after it; that is the order Nearest2 relies on.
            std::nth_element(p_.begin() + static_cast<std::ptrdiff_t>(lo),
                             p_.begin() + static_cast<std::ptrdiff_t>(mid),
                             p_.begin() + static_cast<std::ptrdiff_t>(hi),
                             [axis](const PlanePoint &a, const PlanePoint &b) {
                                 return axis != 0 ? a.y < b.y : a.x < b.x;
                             });
            axis_[mid] = axis;
            Build(lo, mid);
            lo = mid + 1;
        }
    }

    std::vector<PlanePoint> p_;
    std::vector<std::uint8_t> axis_;
};

// ---------------------------------------------------------------------------------------
// Text

// Element text of the KML: the GPX writer's escaping serves.
std::string XmlEscaped(std::string_view s) {
    return formats::TGPXFile::XMLise(s);
}

// Nine decimals of a degree are about a millimetre.
std::string Degrees(double v) {
    // Fixed notation, so coordinates never come out in exponent form in the KML.
    return support::FloatToStrFixed(v, 9);
}

// The contour depth of a segment in centimetres.
double SegmentDepthCm(const model::TGPXtrk &track, const model::TGPXtrkseg &seg) {
    // The shoreline and empty segments get depth 0. Otherwise the depth of the first point stands
    // for the whole segment.
    if (track.name == "Shoreline" || seg.Count() == 0)
        return 0;
    return seg.Get(0)->HBdepth;
}

} // namespace

// ---------------------------------------------------------------------------------------

TRasterBounds RasterBounds(const mapview::TViewport &frame) {
    // The half-cell shift treats XToLo(0) and YToLa(0) as the centre of the first cell, so West
    // and North are cell edges. CellLat is negative because rows run southward. For example, Rm =
    // 1000 and LonFactor = 0.5 give CellLon 0.002 and CellLat -0.001.
    CheckFrame(frame);
    TRasterBounds b;
    // The step of XToLo and YToLa from one cell to the next, taken from the scale rather than
    // as a difference of two positions, which would lose the last digits to cancellation.
    b.CellLon = static_cast<double>(1.0L / frame.BBox.Rm / frame.LonFactor);
    b.CellLat = -static_cast<double>(1.0L / frame.BBox.Rm);
    b.West = frame.XToLo(0) - b.CellLon / 2;
    b.North = frame.YToLa(0) - b.CellLat / 2;
    b.East = b.West + frame.Width * b.CellLon;
    b.South = b.North + frame.Height * b.CellLat;
    return b;
}

std::array<double, 6> GeoTransform(const mapview::TViewport &frame) {
    const TRasterBounds b = RasterBounds(frame);
    // In GDAL's order: west edge, cell width, row rotation, north edge, column rotation, cell
    // height (negative for north-up).
    return {b.West, b.CellLon, 0.0, b.North, 0.0, b.CellLat};
}

// The distance in metres from each cell to the nearest sounding, stored column by column like the
// depth grid.
depth::TMatSingle SoundingDistance(const mapview::TViewport &frame,
                                   std::span<const depth::TPointF> soundings) {
    CheckFrame(frame);
    const std::int32_t W = frame.Width, H = frame.Height;
    depth::TMatSingle out(W, H);
    // A metric grid's samples and cells are in metres already; the window grid's in degrees.
    const support::TLocalPlane plane(frame.YToLa(H / 2), frame.XToLo(0));
    auto planeX = [&](double lon) { return frame.Metric() ? lon : plane.X(lon); };
    auto planeY = [&](double lat) { return frame.Metric() ? lat : plane.Y(lat); };

    std::vector<PlanePoint> points;
    points.reserve(soundings.size());
    // Soundings with a non-finite coordinate are skipped.
    for (const depth::TPointF &s : soundings)
        if (std::isfinite(s.x) && std::isfinite(s.y))
            points.push_back({planeX(s.x), planeY(s.y)});
    // Without soundings every cell is infinitely far. The GeoTIFF writes such cells as no-data,
    // and UncoveredCells counts them all as uncovered.
    if (points.empty()) {
        out.Fill(std::numeric_limits<float>::infinity());
        return out;
    }
    const KdTree tree(std::move(points));

    // Column positions are computed once and shared by every row.
    std::vector<double> cx(static_cast<std::size_t>(W));
    for (std::int32_t x = 0; x < W; ++x)
        cx[static_cast<std::size_t>(x)] =
            frame.Metric() ? x * frame.CellMetres : plane.X(frame.XToLo(x));
    constexpr double kInf = std::numeric_limits<double>::infinity();
    // A neighbour's distance plus the step between the two cells bounds this cell's
    // distance (triangle inequality), which prunes most of the tree.
    auto nearest = [&](double qx, double qy, double bound) {
        // The bound is widened slightly, both relative and absolute, so rounding cannot exclude
        // the true nearest point. When nothing lies below the bound, an unbounded search follows.
        const double bound2 = bound * bound * (1 + 1e-9) + 1e-9;
        double d2 = tree.Nearest2(qx, qy, bound2);
        if (!(d2 < bound2))
            d2 = tree.Nearest2(qx, qy, kInf);
        return std::sqrt(d2);
    };
    // rowStart is the distance of the previous row's first cell. The first row starts unbounded;
    // after that, a first cell 12 m from a sounding with rows 3 m apart gives a bound of 15 m.
    double rowStart = kInf, prevY = 0;
    for (std::int32_t y = 0; y < H; ++y) {
        // Metric rows are placed (H - y) cells up, so y = 0 lies furthest north.
        const double qy =
            frame.Metric() ? (std::int64_t{H} - y) * frame.CellMetres : plane.Y(frame.YToLa(y));
        double d = nearest(cx[0], qy, rowStart + std::fabs(qy - prevY));
        rowStart = d;
        prevY = qy;
        out[0][y] = static_cast<float>(d);
        for (std::int32_t x = 1; x < W; ++x) {
            const std::size_t i = static_cast<std::size_t>(x);
            // The left neighbour's distance plus the step between the two columns bounds this
            // cell's distance.
            d = nearest(cx[i], qy, d + std::fabs(cx[i] - cx[i - 1]));
            out[x][y] = static_cast<float>(d);
        }
    }
    return out;
}

// Checks every size before anything is written, so a mismatch throws std::invalid_argument and no
// file or temp folder is created.
void WriteGridGeoTIFF(const std::string &path, const depth::TMatSingle &grid,
                      const depth::TMaskArray &mask, const mapview::TViewport &frame,
                      std::int32_t MaxDepth, const depth::TMatSingle &distance) {
    CheckFrame(frame);
    CheckSameSize(grid, frame, "depth grid");
    CheckSameSize(distance, frame, "distance raster");
    CheckCovers(mask, frame.Width, frame.Height);
    const std::int32_t W = frame.Width, H = frame.Height;

    // Rows from the top, as GDAL wants them.
    const float noData = static_cast<float>(kGeoTIFFNoData);
    std::vector<float> depthBand(static_cast<std::size_t>(W) * static_cast<std::size_t>(H));
    std::vector<float> distanceBand(depthBand.size());
    for (std::int32_t y = 0; y < H; ++y)
        for (std::int32_t x = 0; x < W; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * static_cast<std::size_t>(W) +
                                  static_cast<std::size_t>(x);
            const bool water = mask.Get(x, y);
            const float v = grid[x][y], d = distance[x][y];
            // Only water cells with a finite, non-zero value carry a depth, scaled as v * MaxDepth
            // / 100: a value of 50 with MaxDepth 20 gives 10. Everything else is no-data.
            depthBand[i] = water && std::isfinite(v) && v != 0
                               ? static_cast<float>(static_cast<double>(v) * MaxDepth / 100.0)
                               : noData;
            // Distances are kept for water cells only, as finite values.
            distanceBand[i] = water && std::isfinite(d) ? d : noData;
        }

    EnsureGdal();
    // The trap is opened before the driver lookup and creation, so every GDAL failure from here on
    // ends up in its text.
    GdalErrorTrap trap;
    GDALDriver *driver = Driver(path, "GTiff");
    TempOutput out(path);
    CPLStringList options;
    options.SetNameValue("COMPRESS", "DEFLATE");
    options.SetNameValue("PREDICTOR", "3"); // floating-point predictor
    // Two Float32 bands, deflate-compressed with the floating-point predictor; the dataset lives
    // in the temp folder under the target's name.
    DatasetCloser ds{driver->Create(out.Inner().c_str(), W, H, 2, GDT_Float32, options.List())};
    if (ds.ds == nullptr)
        WriteFailed(path, trap.Text());
    std::array<double, 6> gt = GeoTransform(frame);
    const OGRSpatialReference srs = Wgs84();
    // The results of these setters are not checked here; any failure they report goes to the trap,
    // which is read after Close.
    ds.ds->SetGeoTransform(gt.data());
    ds.ds->SetSpatialRef(&srs);
    struct Band {
        std::vector<float> *data;
        const char *description;
    };
    const Band bands[2] = {{&depthBand, "Depth (m, positive down)"},
                           {&distanceBand, "Distance to the nearest sounding (m)"}};
    for (int b = 0; b < 2; ++b) {
        // GDAL numbers bands from 1: band 1 is depth, band 2 is distance.
        GDALRasterBand *band = ds.ds->GetRasterBand(b + 1);
        band->SetDescription(bands[b].description);
        band->SetNoDataValue(kGeoTIFFNoData);
        band->SetUnitType("m");
        // Writes the whole band in one call; pixel and line spacing 0 mean the buffer is packed
        // row by row.
        if (band->RasterIO(GF_Write, 0, 0, W, H, bands[b].data->data(), W, H, GDT_Float32, 0, 0,
                           nullptr) != CE_None)
            WriteFailed(path, trap.Text());
    }
    // Closing flushes the file, so the trap is checked only afterwards, and the target is replaced
    // only when nothing failed.
    ds.Close();
    if (trap.Failed())
        WriteFailed(path, trap.Text());
    out.Commit();
}

void WriteGridGeoTIFF(const std::string &path, const depth::TMatSingle &grid,
                      const depth::TMaskArray &mask, const mapview::TViewport &frame,
                      std::int32_t MaxDepth, std::span<const depth::TPointF> soundings) {
    // Checked here as well, so that a bad frame or grid throws before the costly distance raster
    // is computed.
    CheckFrame(frame);
    CheckSameSize(grid, frame, "depth grid");
    WriteGridGeoTIFF(path, grid, mask, frame, MaxDepth, SoundingDistance(frame, soundings));
}

// Chooses the format from the file extension alone; any other extension gives nullopt.
std::optional<TVectorFormat> VectorFormatOf(const std::string &path) {
    const std::string ext = support::LowerExtension(path);
    if (ext == ".gpkg")
        return TVectorFormat::GeoPackage;
    if (ext == ".shp")
        return TVectorFormat::Shapefile;
    if (ext == ".kml")
        return TVectorFormat::KML;
    if (ext == ".geojson")
        return TVectorFormat::GeoJSON;
    return std::nullopt;
}

void WriteContours(const std::string &path, const model::TGPX &IsoData, depth::TDepthUnit unit) {
    const std::optional<TVectorFormat> format = VectorFormatOf(path);
    if (!format)
        throw support::FileError("File extension not supported: " + path +
                                 " (contours are written as .gpkg, .shp, .kml or .geojson)");
    const char *driverName = *format == TVectorFormat::GeoPackage  ? "GPKG"
                             : *format == TVectorFormat::Shapefile ? "ESRI Shapefile"
                             : *format == TVectorFormat::KML       ? "KML"
                                                                   : "GeoJSON";
    CPLStringList datasetOptions, layerOptions;
    // For KML, the "name" field becomes the placemark name. For Shapefile, the ENCODING option
    // declares the attribute text as UTF-8.
    if (*format == TVectorFormat::KML)
        datasetOptions.SetNameValue("NameField", "name");
    if (*format == TVectorFormat::Shapefile)
        layerOptions.SetNameValue("ENCODING", "UTF-8");

    EnsureGdal();
    GdalErrorTrap trap;
    GDALDriver *driver = Driver(path, driverName);
    TempOutput out(path);
    DatasetCloser ds{
        driver->Create(out.Inner().c_str(), 0, 0, 0, GDT_Unknown, datasetOptions.List())};
    if (ds.ds == nullptr)
        WriteFailed(path, trap.Text());
    OGRSpatialReference srs = Wgs84();
    // One layer of WGS84 line strings, with longitude first because of the axis mapping in Wgs84.
    OGRLayer *layer = ds.ds->CreateLayer("contours", &srs, wkbLineString, layerOptions.List());
    if (layer == nullptr)
        WriteFailed(path, trap.Text());
    // depth_cm keeps the stored centimetres and depth holds the same value in the chosen unit. The
    // name width of 254 is the largest text field dBase allows.
    OGRFieldDefn depthCm("depth_cm", OFTReal), depthField("depth", OFTReal),
        nameField("name", OFTString);
    nameField.SetWidth(254);
    for (OGRFieldDefn *field : {&depthCm, &depthField, &nameField})
        if (layer->CreateField(field) != OGRERR_NONE)
            WriteFailed(path, trap.Text());

    // One transaction: a GeoPackage otherwise commits every feature on its own.
    const bool transaction =
        ds.ds->TestCapability(ODsCTransactions) && ds.ds->StartTransaction() == OGRERR_NONE;
    GIntBig features = 0;
    for (const auto &track : IsoData.trk.Items())
        for (const auto &seg : track->Items()) {
            // A segment of fewer than two points cannot form a line, so it is left out, and the
            // KMZ leaves it out the same way.
            if (seg->Count() < 2)
                continue;
            OGRFeature feature(layer->GetLayerDefn());
            const double cm = SegmentDepthCm(*track, *seg);
            feature.SetField("depth_cm", cm);
            feature.SetField("depth", depth::CmToUnit(cm, unit));
            feature.SetField("name", track->name.c_str());
            OGRLineString line;
            // FALSE skips zeroing the new points, since the loop below sets every one of them.
            line.setNumPoints(seg->Count(), FALSE);
            for (int i = 0; i < seg->Count(); ++i)
                line.setPoint(i, seg->Get(i)->Longitude, seg->Get(i)->Latitude);
            feature.SetGeometry(&line);
            if (layer->CreateFeature(&feature) != OGRERR_NONE)
                WriteFailed(path, trap.Text());
            // Counted so that the read-back check can compare the number of features written with
            // the number read.
            ++features;
        }
    if (transaction && ds.ds->CommitTransaction() != OGRERR_NONE)
        WriteFailed(path, trap.Text());
    ds.Close();
    if (trap.Failed())
        WriteFailed(path, trap.Text());
    // The KML and GeoJSON drivers write through a stream whose failures (a full disk) they
    // do not report, so a cut file would pass for a whole one: reading it back tells.
    if (*format == TVectorFormat::KML || *format == TVectorFormat::GeoJSON) {
        // The read-back may open the file with the KML, LIBKML or GeoJSON driver only.
        const char *const readers[] = {"KML", "LIBKML", "GeoJSON", nullptr};
        // Stays at -1 when the file cannot be opened at all, which never matches a count of
        // features written.
        GIntBig found = -1;
        {
            GdalErrorTrap parse; // a cut file's parse errors are not the reason to give
            DatasetCloser back{GDALDataset::FromHandle(GDALOpenEx(out.Inner().c_str(),
                                                                  GDAL_OF_VECTOR | GDAL_OF_READONLY,
                                                                  readers, nullptr, nullptr))};
            if (back.ds != nullptr) {
                found = 0;
                for (OGRLayer *l : back.ds->GetLayers())
                    found += l->GetFeatureCount();
            }
        }
        if (found != features)
            WriteFailed(path, "the file was cut short (is the disk full?)");
    }

    std::vector<std::string> companions;
    if (*format == TVectorFormat::Shapefile) {
        // Sidecars spelt in the case of the .shp's extension, as the driver names them.
        const std::string name = NameOf(path);
        // The stem drops the ".shp" extension. Only an extension spelt exactly "SHP" gives
        // upper-case sidecars: "Lake.SHP" leads to "Lake.SHX", "Lake.DBF" and so on.
        const std::string stem = name.substr(0, name.size() - 4);
        const bool upper = name.substr(name.size() - 3) == "SHP";
        for (const char *ext : {".shx", ".dbf", ".prj", ".cpg", ".qix", ".sbn", ".sbx"}) {
            std::string e = ext;
            if (upper)
                for (char &c : e)
                    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            companions.push_back(stem + e);
        }
    }
    // Sidecars that this write did not produce are deleted, so none of them is left over from an
    // earlier file.
    out.Commit(companions);
}

// Builds the KML text of a KMZ: a ground overlay placed at the raster's edges, then one placemark
// per track that has a drawable segment.
std::string KMZDocument(const mapview::TViewport &frame, const model::TGPX &IsoData,
                        const std::string &imageHref, const std::string &title) {
    const TRasterBounds b = RasterBounds(frame);
    std::string kml;
    kml += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<kml xmlns=\"http://www.opengis.net/kml/2.2\">\n<Document>\n";
    kml += "<name>" + XmlEscaped(title) + "</name>\n";
    // KML colours are aabbggrr: ff000000 is opaque black and ff00ff00 opaque green.
    kml += "<Style id=\"contour\"><LineStyle><color>ff000000</color><width>1</width>"
           "</LineStyle></Style>\n"
           "<Style id=\"shoreline\"><LineStyle><color>ff00ff00</color><width>2</width>"
           "</LineStyle></Style>\n";
    kml += "<GroundOverlay>\n<name>Depth chart</name>\n<Icon><href>" + XmlEscaped(imageHref) +
           "</href></Icon>\n<LatLonBox><north>" + Degrees(b.North) + "</north><south>" +
           Degrees(b.South) + "</south><east>" + Degrees(b.East) + "</east><west>" +
           Degrees(b.West) + "</west></LatLonBox>\n</GroundOverlay>\n";
    kml += "<Folder>\n<name>Contours</name>\n";
    for (const auto &track : IsoData.trk.Items()) {
        std::vector<const model::TGPXtrkseg *> segs;
        for (const auto &seg : track->Items())
            if (seg->Count() >= 2)
                segs.push_back(seg.get());
        if (segs.empty())
            continue;
        kml += "<Placemark><name>" + XmlEscaped(track->name) + "</name><styleUrl>#" +
               (track->name == "Shoreline" ? "shoreline" : "contour") + "</styleUrl>";
        // A placemark with several segments wraps its lines in a MultiGeometry; a single segment
        // stays a plain LineString.
        if (segs.size() > 1)
            kml += "<MultiGeometry>";
        for (const model::TGPXtrkseg *seg : segs) {
            kml += "<LineString><coordinates>";
            for (int i = 0; i < seg->Count(); ++i) {
                if (i > 0)
                    kml += ' ';
                // Longitude then latitude, with no altitude, and pairs separated by spaces.
                kml += Degrees(seg->Get(i)->Longitude) + "," + Degrees(seg->Get(i)->Latitude);
            }
            kml += "</coordinates></LineString>";
        }
        if (segs.size() > 1)
            kml += "</MultiGeometry>";
        kml += "</Placemark>\n";
    }
    kml += "</Folder>\n</Document>\n</kml>\n";
    return kml;
}

namespace {

// The chart with its opaque black cells outside the water made transparent: the map beneath
// shows around the lake.
QImage LandTransparent(const QImage &chartImage, const depth::TMaskArray &mask) {
    // After the conversion, pixels compare as 0xAARRGGBB. Only opaque black pixels outside the
    // water become fully transparent; black inside the water stays.
    QImage image = chartImage.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (row[x] == 0xFF000000u && !mask.Get(x, y))
                row[x] = 0;
    }
    return image;
}

} // namespace

// Puts the chart into an in-memory RGBA dataset, copies it to MBTiles in the temp folder, then
// reopens that file to add the lower zoom levels.
void WriteMBTiles(const std::string &path, const QImage &chartImage, const depth::TMaskArray &mask,
                  const mapview::TViewport &frame, const std::string &name) {
    CheckFrame(frame);
    if (chartImage.width() != frame.Width || chartImage.height() != frame.Height)
        throw std::invalid_argument("The chart image does not match the view");
    CheckCovers(mask, frame.Width, frame.Height);
    const QImage image = LandTransparent(chartImage, mask);
    const int W = frame.Width, H = frame.Height;

    EnsureGdal();
    GdalErrorTrap trap;
    GDALDriver *mem = Driver(path, "MEM");
    GDALDriver *driver = Driver(path, "MBTiles");
    // The MEM driver needs no file, so its name is empty.
    DatasetCloser source{mem->Create("", W, H, 4, GDT_Byte, nullptr)};
    if (source.ds == nullptr)
        WriteFailed(path, trap.Text());
    std::array<double, 6> gt = GeoTransform(frame);
    const OGRSpatialReference srs = Wgs84();
    source.ds->SetGeoTransform(gt.data());
    source.ds->SetSpatialRef(&srs);
    std::vector<GByte> band(static_cast<std::size_t>(W) * static_cast<std::size_t>(H));
    for (int b = 0; b < 4; ++b) {
        // Band 0 takes shift 16 (red), band 1 shift 8 (green), band 2 shift 0 (blue) and band 3
        // shift 24 (alpha).
        const int shift = b == 3 ? 24 : 16 - 8 * b; // red, green, blue, alpha of 0xAARRGGBB
        for (int y = 0; y < H; ++y) {
            const auto *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
            for (int x = 0; x < W; ++x)
                band[static_cast<std::size_t>(y) * static_cast<std::size_t>(W) +
                     static_cast<std::size_t>(x)] = static_cast<GByte>((row[x] >> shift) & 0xFF);
        }
        GDALRasterBand *rb = source.ds->GetRasterBand(b + 1);
        // GDAL numbers the red, green and blue interpretations consecutively, so GCI_RedBand + b
        // covers the first three bands.
        rb->SetColorInterpretation(b == 3 ? GCI_AlphaBand
                                          : static_cast<GDALColorInterp>(GCI_RedBand + b));
        if (rb->RasterIO(GF_Write, 0, 0, W, H, band.data(), W, H, GDT_Byte, 0, 0, nullptr) !=
            CE_None)
            WriteFailed(path, trap.Text());
    }

    // The temp folder is created only after the in-memory source has been built.
    TempOutput out(path);
    CPLStringList options;
    options.SetNameValue("TILE_FORMAT", "PNG");
    options.SetNameValue("NAME", name.c_str());
    // The deepest zoom at least as fine as the chart's cells: no detail lost.
    options.SetNameValue("ZOOM_LEVEL_STRATEGY", "UPPER");
    {
        // The copy is closed at the end of this block, so the file is complete before it is
        // reopened for update.
        DatasetCloser copy{GDALDataset::FromHandle(GDALCreateCopy(
            driver, out.Inner().c_str(), source.ds, FALSE, options.List(), nullptr, nullptr))};
        // The trap is checked too, because the copy can report failures and still return a
        // dataset.
        if (copy.ds == nullptr || trap.Failed())
            WriteFailed(path, trap.Text());
    }
    {
        // Reopened for the overviews, which the created copy does not take.
        DatasetCloser tiles{GDALDataset::FromHandle(GDALOpenEx(
            out.Inner().c_str(), GDAL_OF_RASTER | GDAL_OF_UPDATE, nullptr, nullptr, nullptr))};
        if (tiles.ds == nullptr)
            WriteFailed(path, trap.Text());
        // The lower zooms down to the one whose single tile holds the whole lake.
        std::vector<int> factors;
        const int size = std::max(tiles.ds->GetRasterXSize(), tiles.ds->GetRasterYSize());
        // Halves the size until one 256-pixel tile holds it. A size of 1000 gives factors 2 and 4,
        // since 1000 / 4 = 250.
        for (int f = 2; size / (f / 2) > 256; f *= 2)
            factors.push_back(f);
        if (!factors.empty() &&
            tiles.ds->BuildOverviews("AVERAGE", static_cast<int>(factors.size()), factors.data(), 0,
                                     nullptr, nullptr, nullptr) != CE_None)
            WriteFailed(path, trap.Text());
        // Closed before the trap is read, since building the overviews may report failures on
        // close.
        tiles.Close();
    }
    if (trap.Failed())
        WriteFailed(path, trap.Text());
    out.Commit();
}

void WriteKMZ(const std::string &path, const QImage &chartImage, const depth::TMaskArray &mask,
              const mapview::TViewport &frame, const model::TGPX &IsoData) {
    CheckFrame(frame);
    if (chartImage.width() != frame.Width || chartImage.height() != frame.Height)
        throw std::invalid_argument("The chart image does not match the view");
    CheckCovers(mask, frame.Width, frame.Height);

    const QImage image = LandTransparent(chartImage, mask);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // The PNG is encoded in memory, so nothing touches the disk before WriteZip.
    if (!image.save(&buffer, "PNG"))
        WriteFailed(path, "the chart could not be encoded as PNG");
    const std::string name = NameOf(path);
    // The title is the file name without its last extension: "lake.kmz" gives "lake". A name
    // without a dot is used whole.
    const std::string kml =
        KMZDocument(frame, IsoData, "files/chart.png", name.substr(0, name.rfind('.')));

    // doc.kml first: readers take the first .kml entry.
    WriteZip(path, {{"doc.kml", kml}, {"files/chart.png", png.toStdString()}});
}

// Writes the entries, in the order given, into one zip in the temp folder, and replaces the target
// only when every step succeeded.
void WriteZip(const std::string &path,
              const std::vector<std::pair<std::string, std::string>> &entries) {
    EnsureGdal();
    GdalErrorTrap trap;
    TempOutput out(path);
    void *zip = CPLCreateZip(out.Inner().c_str(), nullptr);
    if (zip == nullptr)
        WriteFailed(path, trap.Text());
    bool ok = true;
    auto add = [&](const std::string &entry, const std::string &data) {
        // After the first failure the remaining entries are skipped, but the archive is still
        // closed below.
        if (!ok || CPLCreateFileInZip(zip, entry.c_str(), nullptr) != CE_None) {
            ok = false;
            return;
        }
        for (std::size_t done = 0; ok && done < data.size();) {
            // Writes at most 1 MiB per call, so the length fits the int that CPLWriteFileInZip
            // takes.
            const int chunk = static_cast<int>(std::min<std::size_t>(data.size() - done, 1 << 20));
            ok = CPLWriteFileInZip(zip, data.data() + done, chunk) == CE_None;
            done += static_cast<std::size_t>(chunk);
        }
        // Each entry is closed even after a failed write; ok stays false in that case.
        ok = CPLCloseFileInZip(zip) == CE_None && ok;
    };
    for (const auto &[entry, data] : entries)
        add(entry, data);
    ok = CPLCloseZip(zip) == CE_None && ok;
    if (!ok || trap.Failed())
        WriteFailed(path, trap.Text());
    out.Commit();
}

// Marks water cells with no sounding within maxMetres. With a limit of 50, a distance of 80 gives
// 1, of 30 gives 0, and NaN or infinity gives 1. The result takes the size of the distance raster.
depth::TMaskArray UncoveredCells(const depth::TMatSingle &distance, const depth::TMaskArray &mask,
                                 double maxMetres) {
    const std::int32_t W = distance.Width(), H = distance.Height();
    CheckCovers(mask, W, H);
    depth::TMaskArray out(W, H);
    for (std::int32_t x = 0; x < W; ++x)
        for (std::int32_t y = 0; y < H; ++y)
            out.MaskArray[x][y] = mask.Get(x, y) && !(distance[x][y] <= maxMetres) ? 1 : 0;
    return out;
}

// Marks uncovered cells on the chart in place. A chart in another pixel format is first replaced
// by an ARGB32 copy.
void DrawUncoveredCells(QImage &chart, const depth::TMaskArray &uncovered, TCoverageStyle style) {
    if (chart.format() != QImage::Format_ARGB32 && chart.format() != QImage::Format_RGB32)
        chart = chart.convertToFormat(QImage::Format_ARGB32);
    const int w = std::min(chart.width(), uncovered.array_width);
    const int h = std::min(chart.height(), uncovered.array_height);
    constexpr int kHatchSpacing = 6;
    for (int y = 0; y < h; ++y) {
        auto *row = reinterpret_cast<QRgb *>(chart.scanLine(y));
        for (int x = 0; x < w; ++x) {
            if (!uncovered.Get(x, y))
                continue;
            QRgb &p = row[x];
            if (style == TCoverageStyle::Hatched) {
                // Hatching colours only the pixels where x + y is a multiple of 6, which draws
                // dark grey diagonals 6 pixels apart.
                if ((x + y) % kHatchSpacing == 0)
                    p = 0xFF404040u;
            } else {
                // Any style other than Hatched moves each colour channel halfway to white: 0
                // becomes 128, 200 becomes 228 and 255 stays 255. Alpha is kept.
                auto half = [](unsigned c) { return (c + 256u) / 2u; };
                p = qRgba(static_cast<int>(half(qRed(p))), static_cast<int>(half(qGreen(p))),
                          static_cast<int>(half(qBlue(p))), qAlpha(p));
            }
        }
    }
}

} // namespace output
