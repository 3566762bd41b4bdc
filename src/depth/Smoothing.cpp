#include "depth/Smoothing.h"

#include "support/Workers.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace depth {

namespace {

// Rows [from, to) of one column whose neighbourhoods are all water.
struct TRowRun {
    std::int32_t from, to;
};
using TColumnRuns = std::vector<std::vector<TRowRun>>;

// The same for every column: the mask does not change between passes.
TColumnRuns SmoothableRuns(const TMaskArray &mask, std::int32_t W, std::int32_t H) {
    TColumnRuns runs(static_cast<std::size_t>(std::max(W, 0)));
    for (std::int32_t i = 1; i <= W - 2; ++i) {
        const std::uint8_t *l = mask.MaskArray[i - 1], *m = mask.MaskArray[i],
                           *r = mask.MaskArray[i + 1];
        std::vector<TRowRun> &column = runs[static_cast<std::size_t>(i)];
        for (std::int32_t j = 1; j <= H - 2; ++j) {
            const bool water = l[j - 1] && l[j] && l[j + 1] && m[j - 1] && m[j] && m[j + 1] &&
                               r[j - 1] && r[j] && r[j + 1];
            if (!water)
                continue;
            if (!column.empty() && column.back().to == j)
                ++column.back().to;
            else
                column.push_back({j, j + 1});
        }
    }
    return runs;
}

void SmoothRows(TMatSingle &grid, std::int32_t i, std::int32_t from, std::int32_t to) {
    const float *l = grid[i - 1], *r = grid[i + 1];
    float *m = grid[i];
    for (std::int32_t j = from; j < to; ++j) {
        // Summed in this order in extended precision: the chart's bits depend on it.
        long double sum = 0;
        sum += l[j - 1], sum += l[j], sum += l[j + 1];
        sum += m[j - 1], sum += m[j], sum += m[j + 1];
        sum += r[j - 1], sum += r[j], sum += r[j + 1];
        m[j] = static_cast<float>(sum / 9);
    }
}

// One pass as a wavefront: worker t takes columns t + 1, t + 1 + threads, ... A cell reads
// the new values of the column before it up to one row above its own, and the old values
// of the column after it from one row below; so a column may be smoothed up to a row once
// the column before it is done one row further, and then never overtakes it.
void SmoothPass(TMatSingle &grid, const TColumnRuns &runs, std::int32_t W, std::int32_t H,
                std::int32_t threads) {
    constexpr std::int32_t kChunk = 256;
    // done[i]: the rows of column i below this one hold their values for this pass.
    std::vector<std::atomic<std::int32_t>> done(static_cast<std::size_t>(W));
    for (std::int32_t i = 0; i < W; ++i)
        done[static_cast<std::size_t>(i)].store(i == 0 ? H : 0, std::memory_order_relaxed);
    auto work = [&](std::int32_t first) {
        for (std::int32_t i = first; i <= W - 2; i += threads) {
            const std::vector<TRowRun> &column = runs[static_cast<std::size_t>(i)];
            std::atomic<std::int32_t> &before = done[static_cast<std::size_t>(i - 1)];
            std::size_t k = 0;
            for (std::int32_t a = 0; a < H; a += kChunk) {
                const std::int32_t b = std::min(a + kChunk, H);
                // Rows up to b (one above the chunk) of the column before must be final.
                const std::int32_t need = std::min(b + 1, H);
                while (before.load(std::memory_order_acquire) < need)
                    std::this_thread::yield();
                for (; k < column.size() && column[k].from < b; ++k) {
                    const std::int32_t to = std::min(column[k].to, b);
                    SmoothRows(grid, i, std::max(column[k].from, a), to);
                    if (column[k].to > b)
                        break; // the rest of this run belongs to the next chunk
                }
                done[static_cast<std::size_t>(i)].store(b, std::memory_order_release);
            }
        }
    };
    support::RunWorkers(threads, [&](int t) { work(1 + t); });
}

} // namespace

void SmoothArray(TMatSingle &grid, const TMaskArray &mask, std::int32_t runs,
                 std::int32_t threads) {
    const std::int32_t W = std::min(grid.Width(), mask.array_width);
    const std::int32_t H = std::min(grid.Height(), mask.array_height);
    if (runs <= 0 || W < 3 || H < 3)
        return;
    if (threads <= 0)
        threads = support::WorkersFor(std::int64_t{W} * H, 1 << 18, 64);
    threads = std::min(threads, W - 2);
    const TColumnRuns rows = SmoothableRuns(mask, W, H);
    for (std::int32_t k = 0; k < runs; ++k)
        SmoothPass(grid, rows, W, H, threads);
}

} // namespace depth
