#include "output/ContourExport.h"

#include "formats/HTConvert.h"
#include "support/AtomicFile.h"

#include "ContourFixtures.h"
#include "DocBuilder.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <numeric>

using namespace contourtest;
using formats::THTConvert;
using output::kNewFileMarker;
using output::TChangeSaveOrder;
using testutil::TempDir;
namespace fs = std::filesystem;

namespace {

std::int32_t EastingOf(int i) {
    return THTConvert::LongitudeToEasting(Lon(i));
}

// The point whose easting this is (eastings grow with the index).
int IndexOfEasting(std::int32_t E, int count) {
    for (int i = 0; i < count; ++i)
        if (EastingOf(i) == E)
            return i;
    return -1;
}

std::vector<int> Range(int from, int to) { // from .. to, both included
    std::vector<int> v;
    for (int i = from; i <= to; ++i)
        v.push_back(i);
    return v;
}

} // namespace

// ---------------------------------------------------------------------------------------

TEST(CreateHTExport, FiftyThousandPointsSplitIntoThreeFilesSharingPoints) {
    Folder f;
    model::TGPX doc;
    AddTrack(doc, "ISO 100 cm", {50000});

    EXPECT_EQ(f.ex.CreateHT(doc, 0), 3);
    EXPECT_EQ(f.Files(), (std::vector<std::string>{"000.ht", "001.ht", "002.ht"}));

    const HTFile a = ReadHTFile(f.dir.Path("000.ht"));
    const HTFile b = ReadHTFile(f.dir.Path("001.ht"));
    const HTFile c = ReadHTFile(f.dir.Path("002.ht"));
    // Points 0..19995, 19995..39990, 39990..49999: each file starts with the last point
    // of the one before.
    const std::array<std::pair<int, int>, 3> spans{{{0, 19995}, {19995, 39990}, {39990, 49999}}};
    const std::array<const HTFile *, 3> files{&a, &b, &c};
    const std::array<unsigned, 3> n{19999, 19999, 10013};
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        const HTFile &h = *files[k];
        EXPECT_EQ(h.size, THTConvert::kFileSize);
        EXPECT_EQ(h.n, n[k]);
        EXPECT_EQ(h.segments, 1);
        EXPECT_EQ(h.name, "NewTrack00" + std::to_string(k));
        EXPECT_EQ(h.pos.front().E, EastingOf(spans[k].first));
        EXPECT_EQ(h.pos.back().E, EastingOf(spans[k].second));
        EXPECT_EQ(h.Depths(), Range(spans[k].first + 1, spans[k].second));
    }
    EXPECT_EQ(a.pos.size(), 19996u);
    EXPECT_EQ(c.pos.size(), 10010u);
    EXPECT_EQ(f.ex.PointsWritten, 19996 + 19996 + 10010); // the shared points in both files

    EXPECT_TRUE(Contains(f.log, "CreateHT: splitting dataset"));
    EXPECT_TRUE(Contains(f.log, "CreateHT: #Points (total): 50000"));
    EXPECT_TRUE(Contains(f.log, "Save Track: ISO 100 cm"));
    EXPECT_TRUE(Contains(f.log, "CreateHT: iterate ===== 002 ======"));
    EXPECT_TRUE(Contains(f.log, "CreateHT: n_wpt_total is 19999"));
    EXPECT_TRUE(Contains(f.log, "CreateHT: n of IsoDataWrite 10010"));
    EXPECT_TRUE(Contains(f.log, "WriteHTFile" + f.dir.Path("001.ht")));
    // The document itself is left as it was.
    ASSERT_EQ(doc.trk.Count(), 1);
    EXPECT_EQ(doc.trk[0]->First()->Count(), 50000);
}

TEST(CreateHTExport, BudgetCases) {
    struct Case {
        const char *what;
        std::vector<std::vector<int>> tracks; // point counts of the segments of each track
        std::vector<unsigned> n;              // positions of every file written
    };
    const std::vector<Case> cases = {
        {"fits", {{19995}}, {19998}},
        {"budget ends at the last point: one more file with that point", {{19996}}, {19999, 4}},
        {"across tracks, ending at the last point", {{10000}, {9993}}, {19999, 4}},
        {"several segments", {{100, 200}, {300}}, {609}},
        // A new segment whose separator would not fit starts the next file; written as
        // one, the file would hold 20001 positions and be refused.
        {"segment that would overfill the file", {{19994, 5}}, {19997, 8}},
        {"segment whose first point would pass the budget", {{19993, 5}}, {19996, 8}},
        {"segment whose first point just fits", {{19992, 4}}, {19999, 7}},
        {"empty segment only", {{0}}, {}},
        {"no tracks", {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Folder f;
        model::TGPX doc;
        int first = 0;
        for (const auto &counts : c.tracks) {
            AddTrack(doc, "T", counts, first);
            for (int k : counts)
                first += k;
        }
        EXPECT_EQ(f.ex.CreateHT(doc, 5), 5 + static_cast<int>(c.n.size()));
        EXPECT_EQ(f.ex.Written.size(), c.n.size());
        std::vector<unsigned> n;
        std::vector<int> seen; // point indexes in file order
        for (std::size_t k = 0; k < c.n.size(); ++k) {
            const HTFile h =
                ReadHTFile(f.dir.Path(output::HTDefaultFileName(5 + static_cast<int>(k))));
            n.push_back(h.n);
            seen.push_back(IndexOfEasting(h.pos.front().E, first));
            const std::vector<int> d = h.Depths();
            seen.insert(seen.end(), d.begin(), d.end());
        }
        EXPECT_EQ(n, c.n);
        // Every point reaches a file, in order; only a shared point appears twice.
        seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
        EXPECT_EQ(seen, Range(0, first - 1));
    }
}

TEST(CreateHTExport, TrackAndFileNames) {
    struct Case {
        std::string base;
        int number;
        std::string name;
    };
    const std::string s17 = "ABCDEFGHIJKLMNOPQ";
    const std::vector<Case> cases = {
        {"NewTrack", 0, "NewTrack000"},
        {"NewTrack", 12, "NewTrack012"},
        {s17, 1, s17 + "001"},
        // Longer than the field allows: cut so that the number survives.
        {s17 + "RST", 2, s17 + "002"},
        {"", 7, "007"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(output::HTTrackName(c.base, c.number), c.name) << c.base;
    // Characters, not bytes: each is one byte in the file.
    std::string accents;
    for (int i = 0; i < 18; ++i)
        accents += "\xC3\xA9";
    EXPECT_EQ(output::HTTrackName(accents, 3), accents.substr(0, 34) + "003");
    EXPECT_EQ(output::HTDefaultFileName(0), "000.ht");
    EXPECT_EQ(output::HTDefaultFileName(42), "042.ht");

    // A 17-character base plus the number fills the 20-byte field exactly.
    Folder f;
    f.ex.TrackName = s17;
    model::TGPX doc;
    AddTrack(doc, "T", {3});
    EXPECT_EQ(f.ex.CreateHT(doc, 4), 5);
    EXPECT_EQ(ReadHTFile(f.dir.Path("004.ht")).name, s17 + "004");
}

// ---------------------------------------------------------------------------------------
// Contours far apart

namespace {

using Seg = testdoc::Pts;

// A closed ring of `count` points around (lat, lon).
Seg Ring(double lat, double lon, double radius, int count, double depth) {
    Seg s;
    for (int i = 0; i <= count; ++i) {
        const double a = 2 * 3.141592653589793 * (i % count) / count;
        s.push_back({lat + radius * std::sin(a), lon + 1.5 * radius * std::cos(a), depth});
    }
    return s;
}

// A straight line of `count` points.
Seg Line(double lat1, double lon1, double lat2, double lon2, int count, double depth) {
    Seg s;
    for (int i = 0; i < count; ++i)
        s.push_back({lat1 + (lat2 - lat1) * i / (count - 1), lon1 + (lon2 - lon1) * i / (count - 1),
                     depth});
    return s;
}

void AddSegments(model::TGPX &doc, const std::string &name, const std::vector<Seg> &segments) {
    testdoc::TTrack trk = testdoc::Track(doc, name);
    for (const Seg &seg : segments)
        trk.Segment(seg);
}

} // namespace

TEST(CreateHTExport, ContoursFarApartGoIntoFilesOfTheirOwn) {
    // Two lakes at 47 deg N, about 40 km apart: 59000 Mercator units in easting, more than
    // one record can bridge between segments.
    const double lat = 47.0, lonA = 8.0, lonB = 8.53;
    const Seg shoreA = Ring(lat, lonA, 0.02, 60, 0), shoreB = Ring(lat, lonB, 0.015, 50, 0);
    const Seg isoA = Ring(lat, lonA, 0.01, 40, 100), isoB = Ring(lat, lonB, 0.008, 30, 100);
    const Seg deepA = Ring(lat, lonA, 0.004, 20, 200), deepB = Ring(lat, lonB, 0.003, 12, 200);
    // Starts in lake A and ends in lake B; inside a segment the writer bridges the gap itself.
    const Seg across = Line(lat, lonA, lat, lonB, 200, 150);
    struct Case {
        const char *what;
        std::vector<std::pair<std::string, std::vector<Seg>>> tracks;
        std::vector<int> segmentsPerFile;
    };
    const std::vector<Case> cases = {
        {"the lakes alternate",
         {{"Shoreline", {shoreA, shoreB}},
          {"ISO 100 cm", {isoA}},
          {"ISO 100 cm", {isoB}},
          {"ISO 200 cm", {deepA, deepB}}},
         {1, 1, 1, 1, 1, 1}},
        {"one lake after the other",
         {{"Shoreline", {shoreA}},
          {"ISO 100 cm", {isoA}},
          {"ISO 100 cm", {isoB}},
          {"ISO 200 cm", {deepB}}},
         {2, 2}},
        // The writer puts a later track's segments last first: the line across would sit
        // between the first shore and the ring before it, its end 40 km from that ring.
        {"a later segment ends far from the one written after it",
         {{"Shoreline", {shoreA}}, {"ISO 150 cm", {isoA, across}}},
         {2, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        model::TGPX doc;
        std::vector<std::pair<std::int32_t, std::int32_t>> expected;
        int segments = 0;
        for (const auto &[name, segs] : c.tracks) {
            AddSegments(doc, name, segs);
            for (const Seg &s : segs) {
                ++segments;
                for (const auto &p : s)
                    expected.push_back({THTConvert::LongitudeToEasting(p.lon),
                                        THTConvert::LatitudeToNorthing(p.lat)});
            }
        }
        // The batch tool's way, as the desktop's: every file of the document is written.
        TempDir dir;
        const output::THTFolderResult r =
            output::SaveHTFilesToFolder(doc, dir.path.string(), "Lakes");
        ASSERT_EQ(r.Written.size(), c.segmentsPerFile.size());
        EXPECT_EQ(r.NextNumber, static_cast<int>(c.segmentsPerFile.size()));

        std::vector<std::pair<std::int32_t, std::int32_t>> written;
        std::vector<int> segmentsPerFile;
        int points = 0;
        for (std::size_t k = 0; k < r.Written.size(); ++k) {
            EXPECT_EQ(r.Written[k], dir.Path(output::HTDefaultFileName(static_cast<int>(k))));
            const HTFile h = ReadHTFile(r.Written[k]);
            segmentsPerFile.push_back(h.segments);
            for (const HTFile::Pos &p : h.pos)
                written.push_back({p.E, p.N});
            // Our own reader takes every file back, segment by segment.
            model::TGPX back;
            THTConvert reader(&back, "", r.Written[k]);
            ASSERT_TRUE(reader.ReadHT());
            EXPECT_EQ(reader.sTrackName, output::HTTrackName("Lakes", static_cast<int>(k)));
            EXPECT_EQ(back.trk[0]->Count(), h.segments);
            for (const auto &s : back.trk[0]->Items())
                points += s->Count();
        }
        EXPECT_EQ(segmentsPerFile, c.segmentsPerFile);
        EXPECT_EQ(std::accumulate(segmentsPerFile.begin(), segmentsPerFile.end(), 0), segments);
        EXPECT_EQ(points, static_cast<int>(expected.size()));
        std::sort(expected.begin(), expected.end());
        std::sort(written.begin(), written.end());
        EXPECT_EQ(written, expected); // every point once, none made up
    }
}

TEST(SaveAsHTExport, IntoAFolderForTheBatchTool) {
    TempDir dir;
    dir.File("000.ht", "keep");
    model::TGPX doc;
    AddTrack(doc, "ISO 100 cm", {25000});

    // Files of those names are replaced; nobody is asked.
    auto replaced = output::SaveHTFilesToFolder(doc, dir.path.string(), "Lake");
    EXPECT_EQ(replaced.NextNumber, 2);
    EXPECT_EQ(replaced.Written, (std::vector<std::string>{dir.Path("000.ht"), dir.Path("001.ht")}));
    EXPECT_EQ(ReadHTFile(dir.Path("000.ht")).name, "Lake000");
    EXPECT_EQ(ReadHTFile(dir.Path("001.ht")).n, 5005u + 3u);

    // A save-order list groups the files; unlisted tracks are left out.
    model::TGPX contours;
    Contours(contours);
    const std::vector<std::string> order = {"ISO 200 cm", kNewFileMarker, "Shoreline"};
    auto grouped = output::SaveHTFilesToFolder(contours, dir.path.string(), "Lake", &order);
    EXPECT_EQ(grouped.NextNumber, 2);
    EXPECT_EQ(DepthsIn(dir.Path("000.ht")), std::vector<int>(5, 200));
    EXPECT_EQ(DepthsIn(dir.Path("001.ht")), std::vector<int>(3, 0));

    // Nothing to write: no file, no error.
    model::TGPX empty;
    AddTrack(empty, "Shoreline", {0});
    EXPECT_TRUE(output::SaveHTFilesToFolder(empty, dir.Path("none"), "Lake").Written.empty());
    EXPECT_FALSE(fs::exists(dir.Path("none")));
}

// A file not written ends the action with an error that names the file and why: the
// system's reason, or the writer's own when it refused the data.
TEST(SaveAsHTExport, FolderFailuresNameTheFileAndWhy) {
    TempDir dir;
    model::TGPX doc;
    AddTrack(doc, "ISO 100 cm", {25000});
    try {
        output::SaveHTFilesToFolder(doc, dir.Path("missing"), "Lake");
        ADD_FAILURE() << "no error";
    } catch (const output::THTFileError &e) {
        EXPECT_STREQ(e.what(), "Error while writing 000.ht: No such file or directory");
        EXPECT_EQ(e.File, "000.ht");
        EXPECT_EQ(e.reason, "No such file or directory");
        EXPECT_TRUE(e.Refused.empty());
    }

    // The second file's position is out of reach: the first stays written, the error
    // carries the writer's text.
    doc.trk[0]->First()->Last()->Longitude = 1e5;
    output::THTFolderExport ex(dir.path.string());
    try {
        output::CreateHTFiles(doc, ex);
        ADD_FAILURE() << "no error";
    } catch (const output::THTFileError &e) {
        EXPECT_STREQ(e.what(), "Error while writing 001.ht: Position out of range for an HT file.");
        EXPECT_EQ(e.File, "001.ht");
        EXPECT_TRUE(e.reason.empty());
        EXPECT_EQ(e.Refused, "Position out of range for an HT file.");
    }
    EXPECT_EQ(ex.Written, std::vector<std::string>{dir.Path("000.ht")});
    EXPECT_EQ(ex.PointsWritten, 19996);
    EXPECT_FALSE(fs::exists(dir.Path("001.ht")));
}

// ---------------------------------------------------------------------------------------
// The save-order list

TEST(ChangeSaveOrder, StartsWithMarkerThenEachNameOnce) {
    model::TGPX doc;
    Contours(doc);
    TChangeSaveOrder form;
    EXPECT_EQ(form.Items, std::vector<std::string>{kNewFileMarker});
    form.AddTrackNames(doc);
    EXPECT_EQ(form.Items,
              (std::vector<std::string>{kNewFileMarker, "Shoreline", "ISO 100 cm", "ISO 200 cm"}));
}

TEST(ChangeSaveOrder, OKMergesRunsAndDropsTrailingMarker) {
    const std::string M = kNewFileMarker;
    using L = std::vector<std::string>;
    const std::vector<std::pair<L, L>> cases = {
        {{"A", M, M, "B", M}, {"A", M, "B"}},
        {{M, M, M}, {}},
        {{"A", "A", "A", "B", "B"}, {"A", "B"}},
        {{M, "A", M, M, M, "B"}, {M, "A", M, "B"}},
        {{M}, {}},
        {{"A"}, {"A"}},
        {{}, {}},
    };
    for (const auto &[before, after] : cases) {
        TChangeSaveOrder form;
        form.Items = before;
        form.ItemIndex = static_cast<int>(before.size()) - 1;
        form.btnOKClick();
        EXPECT_EQ(form.Items, after);
    }
}

TEST(ChangeSaveOrder, EditingMovesTheSelection) {
    const std::string M = kNewFileMarker;
    using L = std::vector<std::string>;
    TChangeSaveOrder form;
    form.Items = {M, "A", "B"};

    // Nothing selected: only "Add New File" acts, at the end.
    form.btnUpClick();
    form.btnDownClick();
    form.btnRemoveClick();
    EXPECT_EQ(form.Items, (L{M, "A", "B"}));
    form.btnAddFileClick();
    EXPECT_EQ(form.Items, (L{M, "A", "B", M}));

    form.ItemIndex = 2; // B
    form.btnUpClick();
    form.btnUpClick();
    form.btnUpClick(); // already first
    EXPECT_EQ(form.Items, (L{"B", M, "A", M}));
    EXPECT_EQ(form.ItemIndex, 0);

    form.ItemIndex = 2; // A
    form.btnDownClick();
    form.btnDownClick(); // already last
    EXPECT_EQ(form.Items, (L{"B", M, M, "A"}));
    EXPECT_EQ(form.ItemIndex, 3);

    form.btnAddFileClick(); // before A, which stays selected
    EXPECT_EQ(form.Items, (L{"B", M, M, M, "A"}));
    EXPECT_EQ(form.Items[form.ItemIndex], "A");

    form.ItemIndex = 0;
    form.btnRemoveClick();
    EXPECT_EQ(form.Items, (L{M, M, M, "A"}));
    EXPECT_EQ(form.ItemIndex, -1);

    // A stale selection past the end is ignored rather than trusted.
    form.ItemIndex = 9;
    form.btnUpClick();
    form.btnDownClick();
    form.btnRemoveClick();
    EXPECT_EQ(form.Items, (L{M, M, M, "A"}));
}

// ---------------------------------------------------------------------------------------
// "Save Tracks..." and "Make HT File..."

TEST(ActionHTFileExport, AppendsCopiesOfTheProjectTracks) {
    model::TGPX project, iso;
    AddTrack(project, "A", {3, 2});
    AddTrack(project, "B", {4});
    AddTrack(iso, "Shoreline", {5});

    output::btnActionHTFileClick(project, iso);
    output::btnActionHTFileClick(project, iso);
    ASSERT_EQ(iso.trk.Count(), 5);
    EXPECT_EQ(iso.trk[1]->name, "A");
    EXPECT_EQ(iso.trk[3]->name, "A");
    EXPECT_EQ(iso.trk[4]->First()->Count(), 4);
    EXPECT_TRUE(iso.trk.filled);
    // Copies, not the project's own tracks.
    project.trk[0]->First()->First()->HBdepth = 999;
    EXPECT_NE(iso.trk[1]->First()->First()->HBdepth, 999);

    output::btnActionHTFileClick(iso, iso); // onto itself: doubles, nothing worse
    EXPECT_EQ(iso.trk.Count(), 10);
}
