// Contour documents and HT files for the tests of the HT export and its dialogs: tracks of
// numbered points, the files decoded, and an export into a folder of its own.
#pragma once

#include "model/GPX.h"
#include "output/ContourExport.h"
#include "support/AtomicFile.h"

#include "DocBuilder.h"
#include "TestUtil.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace contourtest {

// Point i of a line lies about a metre from the one before and has depth i, so that the
// depth of every record tells which point it is.
inline double Lon(int i) {
    return 10 + i * 1e-5;
}
inline double Lat(int i) {
    return 50 + i * 1e-5;
}

// Appends a track of segments with the given point counts, numbering points from `first`.
inline model::TGPXtrk &AddTrack(model::TGPX &doc, const std::string &name, std::vector<int> counts,
                                int first = 0, double depth = -1) {
    testdoc::TTrack trk = testdoc::Track(doc, name);
    int i = first;
    for (int count : counts) {
        testdoc::Pts line;
        for (int k = 0; k < count; ++k, ++i)
            line.push_back({Lat(i), Lon(i), depth < 0 ? i : depth});
        trk.Segment(line);
    }
    return *trk.trk;
}

// Shoreline, two lines of 100 cm and one of 200 cm, with depths telling them apart.
inline void Contours(model::TGPX &doc) {
    AddTrack(doc, "Shoreline", {4}, 0, 0);
    AddTrack(doc, "ISO 100 cm", {5}, 10, 100);
    AddTrack(doc, "ISO 200 cm", {6}, 20, 200);
    AddTrack(doc, "ISO 100 cm", {7}, 30, 100);
}

// An HT file decoded: positions without the separators; the first has no depth (-1).
struct HTFile {
    std::size_t size = 0;
    unsigned n = 0;
    std::string name;
    int segments = 0;
    struct Pos {
        std::int32_t E, N;
        int depth;
    };
    std::vector<Pos> pos;
    std::vector<int> Depths() const {
        std::vector<int> d;
        for (std::size_t i = 1; i < pos.size(); ++i)
            d.push_back(pos[i].depth);
        return d;
    }
};

inline HTFile ReadHTFile(const std::string &path) {
    using testutil::S32;
    using testutil::U16;
    const std::string b = support::ReadWholeFile(path);
    HTFile f;
    f.size = b.size();
    f.n = U16(b, 8);
    for (std::size_t i = 48; i < 68 && b[i]; ++i)
        f.name += b[i];
    std::int32_t E = S32(b, 16), N = S32(b, 20);
    f.pos.push_back({E, N, -1});
    for (unsigned r = 0; r + 1 < f.n; ++r) {
        const std::size_t at = 68 + r * 6;
        const auto dE = static_cast<std::int16_t>(U16(b, at));
        const auto dN = static_cast<std::int16_t>(U16(b, at + 2));
        if (dE == 0x7FFF && dN == 0x7FFF) { // separator: three records
            ++f.segments;
            r += 2;
            continue;
        }
        E += dE;
        N += dN;
        f.pos.push_back({E, N, static_cast<int>(U16(b, at + 4))});
    }
    return f;
}

inline std::vector<int> DepthsIn(const std::string &path) {
    return ReadHTFile(path).Depths();
}

inline int CountOf(const std::vector<int> &v, int x) {
    return static_cast<int>(std::count(v.begin(), v.end(), x));
}

inline bool Contains(const std::vector<std::string> &lines, const std::string &line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// An export writing into a folder of its own, with the log kept.
struct Folder {
    testutil::TempDir dir;
    std::vector<std::string> log;
    output::THTFolderExport ex{dir.path.string(),
                               [this](const std::string &l) { log.push_back(l); }};
    Folder() {
        ex.Now = [] { return 1401626096u; };
    }
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        for (const auto &e : std::filesystem::directory_iterator(dir.path))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

} // namespace contourtest
