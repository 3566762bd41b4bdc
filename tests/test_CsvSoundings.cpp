/*
 * Checks the CSV soundings reader. Each case feeds text (or a file on disk) into a fresh
 * model::TGPX and reads the results back through the track, segment and point tree as (longitude,
 * latitude, depth in cm) triples. It also looks for message fragments in the returned log. The
 * cases cover separators, headers, units and the depth's sign, lines skipped and counted, refused
 * files, reading from disk and cancelling, and how rows far apart are split into segments.
 */
#include "formats/CsvSoundings.h"

#include "TestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using formats::ReadCsvSoundings;
using formats::ReadCsvSoundingsBytes;
using formats::ReadResult;

namespace {

// Positions compare exactly, but depth compares within 1e-9, since unit conversions need not come
// out exact (10 ft gives 304.8 cm).
struct Sounding {
    double lon, lat, depthCm;
    bool operator==(const Sounding &o) const {
        return lon == o.lon && lat == o.lat && std::abs(depthCm - o.depthCm) < 1e-9;
    }
};

// gtest calls this overload to print a Sounding in failure messages.
void PrintTo(const Sounding &s, std::ostream *os) {
    *os << "{" << s.lon << ", " << s.lat << ", " << s.depthCm << "}";
}

// Parses once, when constructed, so each case starts from an empty document; the track name
// "survey" that the tests expect is the stem of the default path.
struct Read {
    model::TGPX doc;
    ReadResult r;
    explicit Read(const std::string &text, const std::string &path = "/data/survey.csv") {
        r = ReadCsvSoundingsBytes(text, path, doc);
    }
    // Flattens every track, segment and point in order; HBdepth is read as centimetres, as the
    // expected values show.
    std::vector<Sounding> Soundings() const {
        std::vector<Sounding> out;
        for (const auto &t : doc.trk.Items())
            for (const auto &s : t->Items())
                for (const auto &p : s->Items())
                    out.push_back({p->Longitude, p->Latitude, p->HBdepth});
        return out;
    }
    // True when any log line contains the fragment, so tests can check part of a message without
    // matching the whole line.
    bool Logged(const std::string &part) const {
        return std::any_of(r.log.begin(), r.log.end(),
                           [&](const std::string &l) { return l.find(part) != std::string::npos; });
    }
};

} // namespace

// Each case: the file's text and the soundings it gives (longitude, latitude, depth in cm).
TEST(CsvSoundings, SeparatorsHeadersAndUnits) {
    struct Case {
        const char *name;
        std::string text;
        std::vector<Sounding> soundings;
    };
    // Unnamed depth columns are metres: 3.5 gives 350. "_cm" keeps the value, so "4,5" with
    // semicolon separators is 4.5 cm. Feet convert at 30.48: 10 gives 304.8. Without a header the
    // order is lon, lat, depth. When all depths are below 0 they become positive; a single -1
    // among depths is dropped.
    const Case cases[] = {
        {"CommasWithHeader",
         "lat,lon,depth\n47.1,8.1,3.5\n47.1001,8.1001,4\n",
         {{8.1, 47.1, 350}, {8.1001, 47.1001, 400}}},
        {"SemicolonsAndDecimalCommas",
         "Latitude;Longitude;Depth_cm\r\n47,1;8,1;350\r\n47.1001;8.1001;4,5\r\n",
         {{8.1, 47.1, 350}, {8.1001, 47.1001, 4.5}}},
        {"TabsAndFeet", "x\ty\tDEPTH_FT\n8.1\t47.1\t10\n", {{8.1, 47.1, 304.8}}},
        {"BlanksWithoutHeader",
         "8.1 47.1 3.5\n  8.1001\t  47.1001  4.25 \n\n   \n8.1002 47.1002 0.001\n",
         {{8.1, 47.1, 350}, {8.1001, 47.1001, 425}, {8.1002, 47.1002, 0.1}}},
        {"CommasWithoutHeader", "8.1,47.1,3.5,extra,columns\n", {{8.1, 47.1, 350}}},
        {"ColumnsInAnyOrderAmongOthers",
         "id,name,time,depth_m,Lng,LAT\n1,\"Smith, J\",12:00,2.5,8.1,47.1\n2,\"a \"\"b\"\", "
         "c\",,3,8.1001,47.1001\n",
         {{8.1, 47.1, 250}, {8.1001, 47.1001, 300}}},
        {"QuotedNamesAndNumbers",
         "\"long\",\"latitude\",\"z\"\n\"8.1\", \"47.1\" ,\"+3\"\n",
         {{8.1, 47.1, 300}}},
        {"TitleLineBeforeTheHeader",
         "Survey of 2014-06-01\nlon;lat;depth\n8.1;47.1;1e1\n",
         {{8.1, 47.1, 1000}}},
        {"ByteOrderMarkAndLoneCarriageReturns",
         "\xEF\xBB\xBFlon lat depth\r8.1 47.1 1\r8.1001 47.1001 2",
         {{8.1, 47.1, 100}, {8.1001, 47.1001, 200}}},
        {"AllBelowZeroAreElevations",
         "8.1 47.1 -3.5\n8.1001 47.1001 -4\n",
         {{8.1, 47.1, 350}, {8.1001, 47.1001, 400}}},
        {"BelowZeroAmongDepthsIsAboveTheWater",
         "8.1 47.1 -1\n8.1001 47.1001 4\n8.1002 47.1002 0\n8.1003 47.1003 2\n",
         {{8.1001, 47.1001, 400}, {8.1002, 47.1002, 0}, {8.1003, 47.1003, 200}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Read r(c.text);
        EXPECT_TRUE(r.r.loaded);
        // gtest streams the message only when the check fails, that is, only when error is set, so
        // the dereference is reached only then.
        EXPECT_FALSE(r.r.error) << r.r.error->text;
        EXPECT_EQ(r.Soundings(), c.soundings);
        // Stops this case before trk[0] is indexed on an empty document.
        ASSERT_EQ(r.doc.trk.Count(), 1);
        EXPECT_EQ(r.doc.trk[0]->name, "survey");
        ASSERT_EQ(r.doc.trk[0]->Count(), 1); // one segment, in the file's order
        // The segment's maxdepth is the largest expected depth truncated to int32: for
        // TabsAndFeet, 304.8 gives 304.
        EXPECT_EQ(
            r.doc.trk[0]->First()->maxdepth,
            static_cast<std::int32_t>(std::max_element(c.soundings.begin(), c.soundings.end(),
                                                       [](const Sounding &a, const Sounding &b) {
                                                           return a.depthCm < b.depthCm;
                                                       })
                                          ->depthCm));
        EXPECT_TRUE(r.doc.trk.filled);
    }
}

TEST(CsvSoundings, LinesThatAreNoSoundingsAreSkippedAndCounted) {
    Read r("lat,lon,depth\n"
           "47.1,8.1,3\n"
           "# a comment\n"
           "47.2,8.2\n"       // no depth
           "47.3,8.3,n/a\n"   // not a number
           "47.35,8.35,inf\n" // no number either
           "95,8.4,3\n"       // no latitude
           "47.5,-181,3\n"    // no longitude
           "47.6,8.6,20000\n" // deeper than any sea
           "47.1001,8.1001,4\n"
           "lat,lon,depth\n"); // a second header is a line like any other
    EXPECT_TRUE(r.r.loaded);
    EXPECT_EQ(r.Soundings(), (std::vector<Sounding>{{8.1, 47.1, 300}, {8.1001, 47.1001, 400}}));
    EXPECT_TRUE(r.Logged("5 lines that are not numbers skipped (the first is line 3)"));
    EXPECT_TRUE(r.Logged("2 lines with a position beyond 90° of latitude or 180° of longitude "
                         "skipped (the first is line 7)"));
    EXPECT_TRUE(r.Logged("1 line with a depth beyond 12000 m skipped (the first is line 9)"));
    EXPECT_TRUE(r.Logged("2 soundings in 1 segment"));
    // The log names columns counting from 1, here as found from the header.
    EXPECT_TRUE(r.Logged("commas between the values; columns named in the header, longitude in "
                         "column 2, latitude in 1, depth in 3"));
}

// Whatever is refused adds nothing and says why.
TEST(CsvSoundings, FilesThatGiveNoSoundings) {
    struct Case {
        const char *name;
        // An empty error means the file loads but yields no soundings.
        std::string text, error; // error empty: loaded without soundings
    };
    // Binary is built with an explicit length of 18 (4 control bytes plus 14 text bytes), since
    // the embedded NUL would end a C string early. In ProjectedCoordinates, x and y are taken as
    // longitude and latitude, so metre values fall out of range.
    const Case cases[] = {
        {"Binary", std::string("\x03\x00\x01\x02lat,lon,depth\n", 18), "not a CSV file"},
        {"Empty", "", "not a CSV file"},
        {"OnlyBlankLines", "\n  \r\n", "not a CSV file"},
        {"ProseText", "This is not a table.\nNor is this, really.\n", "not a CSV file"},
        {"GPX", "<?xml version=\"1.0\"?>\n<gpx><trk/></gpx>\n", "not a CSV file"},
        {"HeaderWithoutDepth", "lat,lon,name\n47,8,x\n",
         "the header names no depth column (depth, depth_m, depth_cm, depth_ft, or an "
         "elevation: z, elevation, elev, ele, height, alt or altitude)"},
        {"HeaderWithoutLatitude", "lon;depth\n8;3\n",
         "the header names no latitude column (lat, latitude or y)"},
        {"ProjectedCoordinates", "x,y,z\n512345.5,5212345.5,3\n",
         "no line holds a sounding: positions must be longitude and latitude in degrees, "
         "depths at most 12000 m"},
        {"HeaderOnly", "lat,lon,depth\r\n", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Read r(c.text, "/d/a.csv");
        // A refused file leaves the document with no tracks and filled still false.
        EXPECT_EQ(r.doc.trk.Count(), 0);
        EXPECT_FALSE(r.doc.trk.filled);
        if (c.error.empty()) {
            EXPECT_TRUE(r.r.loaded);
            EXPECT_FALSE(r.r.error);
            EXPECT_TRUE(r.Logged("0 soundings in no segment"));
            continue;
        }
        EXPECT_FALSE(r.r.loaded);
        ASSERT_TRUE(r.r.error);
        EXPECT_EQ(r.r.error->text, c.error);
        // The refusal is also the first log line.
        EXPECT_EQ(r.r.log.front(), c.error);
    }
    // Besides the error, the projected file still logs its out-of-range count.
    Read projected("x,y,z\n512345.5,5212345.5,3\n", "/d/a.csv");
    EXPECT_TRUE(projected.Logged("1 line with a position beyond 90°"));
}

// Any extension is read, and the track is named after the file's stem, "lake".
TEST(CsvSoundings, ReadsTheFileAndCanBeCancelled) {
    testutil::TempDir dir;
    std::string text = "lon lat depth\n";
    for (int i = 0; i < 1000; ++i)
        text += std::to_string(8 + i * 1e-4) + " 47.5 " + std::to_string(i % 50 + 1) + "\n";
    const std::string path = dir.File("lake.xyz", text);
    model::TGPX doc;
    ReadResult r = ReadCsvSoundings(path, doc);
    ASSERT_TRUE(r.loaded);
    ASSERT_EQ(doc.trk.Count(), 1);
    EXPECT_EQ(doc.trk[0]->name, "lake");
    ASSERT_EQ(doc.trk[0]->First()->Count(), 1000);
    // std::to_string writes 8 + 999e-4 as "8.099900".
    EXPECT_DOUBLE_EQ(doc.trk[0]->First()->Get(999)->Longitude, 8.0999);
    EXPECT_EQ(doc.trk[0]->First()->maxdepth, 5000);

    model::TGPX cancelled;
    // A progress callback that returns false stops the read; both of its arguments are ignored
    // here.
    ReadResult c =
        ReadCsvSoundings(path, cancelled, [](std::uint64_t, std::uint64_t) { return false; });
    EXPECT_FALSE(c.loaded);
    ASSERT_TRUE(c.error);
    EXPECT_EQ(c.error->text, "reading cancelled");
    EXPECT_EQ(cancelled.trk.Count(), 0);

    model::TGPX none;
    ReadResult missing = ReadCsvSoundings(dir.Path("no-such.csv"), none);
    EXPECT_FALSE(missing.loaded);
    ASSERT_TRUE(missing.error);
    // rfind from position 0 tests only for the prefix; the path that follows may vary.
    EXPECT_EQ(missing.error->text.rfind("cannot be opened: ", 0), 0u) << missing.error->text;
}

// Rows are a track while each lies close to the one before: a jump breaks it, and a table
// whose rows jump most of the time (sorted or gridded) is a cloud of single soundings.
TEST(CsvSoundings, RowsFarApartAreNoTrack) {
    // std::to_string gives six decimals, enough for steps of 1e-4°.
    auto rows = [](const std::vector<std::pair<double, double>> &points) {
        std::string text = "lon,lat,depth\n";
        for (const auto &[lon, lat] : points)
            text += std::to_string(lon) + "," + std::to_string(lat) + ",3\n";
        return text;
    };
    std::vector<std::pair<double, double>> track, grid;
    // At 47°, 1e-4° of longitude is about 7.6 m, under the 50 m break. The extra 0.05° from row 3
    // onward is about 3.8 km, giving segments of 3 and 3.
    for (int i = 0; i < 6; ++i)
        track.push_back({8 + i * 1e-4 + (i >= 3 ? 0.05 : 0), 47}); // 4 km on after row 3
    // 0.0013° of longitude and 0.0009° of latitude are each about 100 m. Every pair of consecutive
    // rows, including each jump back to the bottom of a column, is over 50 m apart: 15 jumps in
    // 15.
    for (int x = 0; x < 4; ++x)                                    // a 100 m grid, column by column
        for (int y = 0; y < 4; ++y)
            grid.push_back({8 + x * 0.0013, 47 + y * 0.0009});
    struct Case {
        const char *name;
        std::string text;
        std::vector<int> segments;
        const char *logged;
    };
    const Case cases[] = {
        {"a track with one jump",
         rows(track),
         {3, 3},
         "The rows in file order are the track; 1 break where consecutive rows lie more than "
         "50 m apart"},
        {"a gridded table", rows(grid), std::vector<int>(16, 1),
         "Consecutive rows lie more than 50 m apart 15 times in 15: the rows are not in recorded "
         "order, each is a sounding of its own"},
        {"two rows far apart", rows({{8, 47}, {8.1, 47}}), {1, 1}, "2 soundings in 2 segments"},
        {"one row", rows({{8, 47}}), {1}, "1 sounding in 1 segment"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Read r(c.text);
        ASSERT_TRUE(r.r.loaded);
        ASSERT_EQ(r.doc.trk.Count(), 1);
        std::vector<int> segments;
        for (const auto &s : r.doc.trk[0]->Items()) {
            segments.push_back(s->Count());
            // Every row holds 3 m, so each segment's maxdepth is 300 cm.
            EXPECT_EQ(s->maxdepth, 300);
        }
        EXPECT_EQ(segments, c.segments);
        EXPECT_TRUE(r.Logged(c.logged)) << r.r.log.back();
    }
}

// The depth's sign: from the column's name where it has one (depth counts down; z,
// elevation and the like count up), else from most of the values. Values on the wrong side
// of the surface are dropped and counted, never turned round.
TEST(CsvSoundings, SignFromTheColumnsNameOrMostValues) {
    struct Case {
        const char *name;
        std::string text;
        std::vector<double> depths;
        std::vector<const char *> logged;
    };
    // V1 to V3 stand in for each case's depths; with() swaps them in after the header.
    const std::string rows = "8,47,V1\n8.0001,47,V2\n8.0002,47,V3\n";
    auto with = [&](const std::string &header, const char *a, const char *b, const char *c) {
        std::string t = header + rows;
        t.replace(t.find("V1"), 2, a);
        t.replace(t.find("V2"), 2, b);
        t.replace(t.find("V3"), 2, c);
        return t;
    };
    const Case cases[] = {
        {"elevations with a point on land",
         with("lon,lat,elevation\n", "-3", "1", "-4"),
         {300, 400},
         {"Column \"elevation\" holds elevations (below 0 under water), by its name",
          "1 value above the water surface dropped (the first is line 3)"}},
        {"z counts up",
         with("x,y,Z\n", "-3", "-4", "2.5"),
         {300, 400},
         {"Column \"Z\" holds elevations", "1 value above the water surface dropped"}},
        {"depths with one above the water",
         with("lon,lat,depth\n", "3", "-0.5", "4"),
         {300, 400},
         {"Column \"depth\" holds depths (positive down), by its name",
          "1 value above the water surface dropped (the first is line 3)"}},
        {"a name every value contradicts",
         with("lon,lat,depth_m\n", "-3", "-4", "-5"),
         {300, 400, 500},
         {"Column \"depth_m\" holds elevations (below 0 under water): every value is below 0, "
          "against its name"}},
        {"no header, mostly below 0",
         with("", "-3", "1", "-4"),
         {300, 400},
         {"The third column holds elevations (below 0 under water): 2 of 3 values are below 0",
          "1 value above the water surface dropped (the first is line 2)"}},
        {"no header, mostly above 0",
         with("", "3", "-1", "4"),
         {300, 400},
         {"The third column holds depths (positive down): 2 of 3 values are above 0"}},
        {"alt counts up",
         with("lon,lat,alt\n", "-1", "-2", "0"),
         {100, 200, 0},
         {"Column \"alt\" holds elevations"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Read r(c.text);
        // The error text is printed only when loading failed.
        ASSERT_TRUE(r.r.loaded) << (r.r.error ? r.r.error->text : "");
        std::vector<double> depths;
        for (const Sounding &s : r.Soundings())
            depths.push_back(s.depthCm);
        EXPECT_EQ(depths, c.depths);
        for (const char *line : c.logged)
            EXPECT_TRUE(r.Logged(line)) << line;
    }
}
