#include "gridding/Triangulation.h"

#include "support/Error.h"

#include <cpl_error.h>
#include <gdal_alg.h>

#include <limits>
#include <string>
#include <vector>

namespace gridding {

namespace {

// GDAL asks between rows whether to go on.
int CPL_STDCALL Progress(double, const char *, void *input) {
    const auto *in = static_cast<const TGridInput *>(input);
    return in->Stopped && in->Stopped() ? FALSE : TRUE;
}

} // namespace

depth::TMatSingle Triangulate(const TGridInput &input) {
    const std::int32_t W = input.Frame.Width, H = input.Frame.Height;
    const TCellSamples samples = CellSamples(input);
    auto fail = [](const std::string &what) {
        throw support::Error("Triangulation failed: " + what);
    };
    if (samples.X.size() < 3)
        fail("fewer than three samples");
    // Outside every triangle: no depth (radius 0), not the nearest sample's.
    const GDALGridLinearOptions options{sizeof(GDALGridLinearOptions), 0.0,
                                        std::numeric_limits<double>::quiet_NaN()};
    std::vector<float> rows(static_cast<std::size_t>(W) * static_cast<std::size_t>(H));
    // GDAL's node (i, j) lies at (xMin + (i + 0.5) dx, yMin + (j + 0.5) dy): columns at 0 ..
    // W - 1, rows (north up) at 1 .. H, row j being ours H - 1 - j.
    CPLErrorReset();
    const CPLErr err =
        GDALGridCreate(GGA_Linear, &options, static_cast<GUInt32>(samples.X.size()),
                       samples.X.data(), samples.Y.data(), samples.Z.data(), -0.5, W - 0.5, 0.5,
                       H + 0.5, static_cast<GUInt32>(W), static_cast<GUInt32>(H), GDT_Float32,
                       rows.data(), Progress, const_cast<TGridInput *>(&input));
    if (input.Stopped && input.Stopped())
        throw TStopped();
    if (err != CE_None)
        fail(CPLGetLastErrorMsg());
    return FromNorthRows(input, [&](std::int32_t x, std::int32_t y) {
        return rows[static_cast<std::size_t>(H - 1 - y) * static_cast<std::size_t>(W) +
                    static_cast<std::size_t>(x)];
    });
}

} // namespace gridding
