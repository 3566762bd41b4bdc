// Interpolation of the sample lake at 20,000, 100,000 and 500,000 soundings on the default
// 840 x 600 view (Extrapolation Radius 50, style 5, 2 threads): the linear scan against the
// bucket index, side by side: the whole run, and the grid part of it (the interpolator
// and its stripes, without redrawing the view's masks); beside them the (cell, sample) pairs
// the sums add up, the cells a near sample answers, and the grid part's wall time per pair
// and per cell. With --files, the same row (index only) for the lake those files make, as
// `depthwright-batch chart FILES` charts it.
//
// usage: bench_interpolation [--index-only]
//        bench_interpolation --files FILE...
#include "PairCount.h"
#include "SampleLake.h"

#include "pipeline/Project.h"
#include "pipeline/ProjectLoader.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

double Seconds(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

struct Lake {
    pipeline::TProject project;
    mapview::TImageControl image{840, 600};
    depth::TInterpolationSettings settings;
    explicit Lake(int soundings) {
        bench::MakeSampleLake(project.GPXdata, soundings);
        Fit();
    }
    explicit Lake(const std::vector<std::string> &files) {
        pipeline::TProjectLoader loader(project.GPXdata, [](const std::string &) {});
        for (const std::string &file : files)
            if (loader.LoadFile(file) != 0)
                throw std::runtime_error(file + ": file not found");
        Fit();
    }
    void Fit() {
        project.MaxDepth = soundings::GetMaxDepth(project.GPXdata);
        project.GPXView.Image = &image;
        project.GPXView.SetWidth(840);
        project.GPXView.SetHeight(600);
        project.SetMaskSize(840, 600);
        project.Fit();
        double pixel = 0;
        settings.ThreadsRun = 2;
        depth::UpdateInterpolatorSettings(project.GPXView.Viewport(), settings, 50, pixel);
    }
    // Seconds of the whole run; `grid` gets those from the first log line about the
    // samples on (building the interpolator, the stripes, the smoothing), that is the run
    // without the masks, the band and the samples.
    double Run(depth::TShepardInterp::Scan scan, depth::TMatSingle &grid, std::size_t &samples,
               double &gridSeconds) {
        settings.Scan = scan;
        auto t0 = std::chrono::steady_clock::now();
        auto tGrid = t0;
        auto log = [&](const std::string &line) {
            if (line.rfind("Interpolate: Working on", 0) == 0)
                tGrid = std::chrono::steady_clock::now();
        };
        pipeline::RunInterpolation(project, settings, log);
        gridSeconds = Seconds(tGrid);
        grid = project.InterpResultArray;
        samples = project.InCoord.size();
        return Seconds(t0);
    }
    // The pairs of the last run: its samples against the cells its mask let it compute.
    bench::TPairCount Pairs() const {
        std::vector<depth::TPointF> cells;
        const depth::TMaskArray &mask = project.ChartMask;
        for (std::int32_t x = 0; x < mask.array_width; ++x)
            for (std::int32_t y = 0; y < mask.array_height; ++y)
                if (mask.Get(x, y))
                    cells.push_back(
                        {project.ChartFrame.CellPlaneX(x), project.ChartFrame.CellPlaneY(y)});
        return bench::CountPairs(project.InCoord, cells, settings.maxDontCareRadius,
                                 settings.minDontCareRadius);
    }
};

} // namespace

void PrintHeader() {
    std::printf("%-10s %10s %12s %12s %8s %14s %10s %10s %9s %9s %9s\n", "soundings", "samples",
                "linear s", "index s", "ratio", "index grid s", "identical", "pairs", "near",
                "ns/pair", "ns/cell");
}

void PrintRow(const std::string &name, Lake &lake, bool skipLinear) {
    depth::TMatSingle indexed, linear;
    std::size_t samples = 0;
    double gi = 0, gl = 0;
    double ti = lake.Run(depth::TShepardInterp::Scan::Indexed, indexed, samples, gi);
    double tl = skipLinear ? 0 : lake.Run(depth::TShepardInterp::Scan::Linear, linear, samples, gl);
    bool same = skipLinear || indexed.Cells() == linear.Cells();
    // Wall nanoseconds of the grid part (2 threads) per pair and per cell.
    const bench::TPairCount count = lake.Pairs();
    std::printf("%-10s %10zu %12.3f %12.3f %8.1f %14.3f %10s %10.3g %9lld %9.2f %9.1f\n",
                name.c_str(), samples, tl, ti, skipLinear ? 0.0 : tl / ti, gi, same ? "yes" : "NO",
                static_cast<double>(count.pairs), static_cast<long long>(count.near),
                gi * 1e9 / static_cast<double>(std::max<std::int64_t>(count.pairs, 1)),
                gi * 1e9 / static_cast<double>(std::max<std::int64_t>(count.cells, 1)));
}

int main(int argc, char **argv) {
    if (argc > 1 && std::strcmp(argv[1], "--files") == 0) {
        Lake lake(std::vector<std::string>(argv + 2, argv + argc));
        PrintHeader();
        PrintRow("files", lake, true);
        return 0;
    }
    const bool skipLinear = argc > 1 && std::strcmp(argv[1], "--index-only") == 0;
    PrintHeader();
    for (int n : {20000, 100000, 500000}) {
        Lake lake(n);
        PrintRow(std::to_string(n), lake, skipLinear);
    }
    return 0;
}
