// The crossing search of the level estimate: the soundings of every survey in one metric
// frame with the slope of the bottom under each, a grid index over them, and the pairs of
// soundings of two surveys near enough to compare. Only Levels.cpp uses it.
#pragma once

#include "model/GPX.h"
#include "model/Soundings.h"
#include "soundings/Levels.h"
#include "support/Geodesy.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <unordered_map>
#include <vector>

namespace soundings::crossings {

inline constexpr double kInf = std::numeric_limits<double>::infinity();

// The levels are estimated from the soundings that are not flagged as spikes.
inline constexpr model::TSoundingRule kBottom{.Placeable = true};

struct TSounding {
    double X, Y;
    double Gradient; // cm/m along its track; infinite when it cannot be told
    float Depth;     // cm as recorded
    std::uint32_t Survey;
};

// The segment's soundings with the slope of a straight line fitted to depth over the
// distance along the track, within `window` metres each side (at least one neighbour each
// side where there is one).
void AddSegment(const model::TGPXtrkseg &segment, const support::TLocalPlane &proj,
                std::uint32_t survey, double window, std::vector<TSounding> &out);

inline std::int64_t CellCoord(double v, double cell) {
    return static_cast<std::int64_t>(std::floor(v / cell));
}

// Soundings whose track tells no slope (single points of a point file, a boat lying still)
// take it from the soundings of their own survey within `window` metres (at most
// 2 * kMaxWindowSide of them from each cell of that size): a least-squares plane where they
// spread both ways, else, where they lie along a line (a track exported as points), the
// slope along it, which is what a track tells. Too few, or too close together, tell none.
void PlaneGradients(std::vector<TSounding> &pts, double window);

inline std::uint64_t CellKey(std::int64_t ix, std::int64_t iy) {
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(ix)) << 32 |
           static_cast<std::uint32_t>(iy);
}

// Uniform grid over the soundings, cells found through an open hash table. A cell keeps at
// most kCellCap soundings of each survey as partners: enough for any survey line, and a boat
// lying still for hours cannot make the search quadratic.
inline constexpr std::size_t kCellCap = 64;

class TCellIndex {
  public:
    struct TCell {
        std::uint64_t Key = 0;
        std::uint32_t Begin = 0, End = 0; // into Points(); End 0: an empty slot
    };

    // Sorts `all` by cell and survey (the order along the tracks kept within them).
    TCellIndex(std::vector<TSounding> &all, double cell) : cell_(cell) {
        struct TKey {
            std::uint64_t Cell, Order; // Order: survey, then the sounding's index
            bool operator<(const TKey &o) const {
                return Cell != o.Cell ? Cell < o.Cell : Order < o.Order;
            }
        };
        std::vector<TKey> keys(all.size());
        for (std::size_t i = 0; i < all.size(); ++i)
            keys[i] = {CellKey(CellCoord(all[i].X, cell), CellCoord(all[i].Y, cell)),
                       std::uint64_t{all[i].Survey} << 32 | i};
        std::sort(keys.begin(), keys.end());
        std::vector<TSounding> sorted(all.size());
        points_.reserve(all.size());
        std::size_t cells = 0;
        for (std::size_t i = 0, run = 0; i < keys.size(); ++i) {
            sorted[i] = all[keys[i].Order & 0xffffffffU];
            const bool newCell = i == 0 || keys[i].Cell != keys[i - 1].Cell;
            cells += newCell;
            run = newCell || sorted[i].Survey != sorted[i - 1].Survey ? 1 : run + 1;
            if (run <= kCellCap)
                points_.push_back(sorted[i]);
            keys[i].Order = points_.size(); // the kept soundings up to here
        }
        all.swap(sorted);
        std::size_t size = 16;
        while (size < 2 * cells)
            size *= 2;
        slots_.resize(size);
        mask_ = size - 1;
        for (std::size_t i = 0, j, begin = 0; i < keys.size(); i = j, begin = keys[j - 1].Order) {
            for (j = i + 1; j < keys.size() && keys[j].Cell == keys[i].Cell;)
                ++j;
            std::size_t h = Mix(keys[i].Cell) & mask_;
            while (slots_[h].End != 0)
                h = (h + 1) & mask_;
            slots_[h] = {keys[i].Cell, static_cast<std::uint32_t>(begin),
                         static_cast<std::uint32_t>(keys[j - 1].Order)};
        }
    }

    const std::vector<TSounding> &Points() const { return points_; }

    const TCell *Find(std::int64_t ix, std::int64_t iy) const {
        const std::uint64_t key = CellKey(ix, iy);
        for (std::size_t h = Mix(key) & mask_;; h = (h + 1) & mask_) {
            if (slots_[h].End == 0)
                return nullptr;
            if (slots_[h].Key == key)
                return &slots_[h];
        }
    }

    double Cell() const { return cell_; }

  private:
    static std::uint64_t Mix(std::uint64_t k) { // splitmix64's finaliser
        k = (k ^ (k >> 30)) * 0xbf58476d1ce4e5b9ULL;
        k = (k ^ (k >> 27)) * 0x94d049bb133111ebULL;
        return k ^ (k >> 31);
    }
    double cell_;
    std::vector<TSounding> points_;
    std::vector<TCell> slots_;
    std::size_t mask_ = 0;
};

// The crossings of surveys A < B: per sounding of A, its nearest sounding of B within reach.
struct TPairs {
    std::vector<float> Diff;             // depth of A - depth of B, both flat
    std::vector<std::uint32_t> PartnerB; // which sounding of B
    std::int64_t Steep = 0;              // pairs left out for the slope
    std::int64_t NoSlope = 0;            // and where the slope could not be told
};

using TLinks = std::unordered_map<std::uint64_t, TPairs>;

// FindPairs over parts of the soundings on threads of their own, the parts' pairs joined
// in order: the same pairs in the same order as on one thread.
TLinks FindAllPairs(const std::vector<TSounding> &pts, const TCellIndex &index, std::size_t surveys,
                    const TLevelSettings &settings);

} // namespace soundings::crossings
