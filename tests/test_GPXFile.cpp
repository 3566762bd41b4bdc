/*
 * Tests reading GPX files into a model::TGPX and writing them back out, through TGPXFile and
 * formats::ReadGPXFile. The Read and Write helpers each make a fresh TGPXFile and point its GPXd
 * at the caller's document. Reading therefore adds to whatever the document already holds, and
 * reports a loaded flag, log lines and, through ReadGPXFile, an error with a byte position.
 * Writing honours the Compress and GPX_Style options, and the test then reads the written file
 * back as plain text. The cases cover parsed fields and their defaults, points and depths left
 * out, damaged input, long segments converted on a second thread, the exact written form,
 * namespace prefixes, depth rounding, round trips and the spike flag.
 */
#include "formats/GPXFile.h"
#include "support/AtomicFile.h"

#include "DocBuilder.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

using formats::TGPXFile;
using model::TGPX;
using testutil::TempDir;

namespace {

// Holds both results of one import, so a test can check the loaded flag and the whole log
// together.
struct ReadResult {
    bool loaded;
    std::vector<std::string> log;
};

// The document outlives the TGPXFile, so calling this twice on one document appends the second
// file, as ReadingTwiceAppends shows. Loaded and mLog are read only after ImportGPXFile returns;
// if it throws, this helper throws too.
ReadResult Read(const std::string &path, TGPX &doc) {
    TGPXFile f;
    f.GPXd = &doc;
    f.ImportGPXFile(path);
    return {f.Loaded, f.mLog};
}

// Options are set before ExportGPX because the export reads them. The expectation checks that
// exporting leaves Modified false. The returned text is the file as written on disk, not an
// in-memory string.
std::string Write(TGPX &doc, const std::string &path, bool compress = false, bool style = false) {
    TGPXFile f;
    f.GPXd = &doc;
    f.GPXOptions.Compress = compress;
    f.GPXOptions.GPX_Style = style;
    f.ExportGPX(path);
    EXPECT_FALSE(f.Modified);
    return support::ReadWholeFile(path);
}

// The exact prolog and root element the writer puts before any content. The creator attribute is
// empty, and the root declares the h and xsi prefixes that written extensions and the schema
// location use. Tests compare written output with it byte for byte.
const std::string kHeader =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n"
    "<gpx version=\"1.1\" creator=\"\" xmlns=\"http://www.topografix.com/GPX/1/1\" "
    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns:h=\"http://humminbird.com\" "
    "xsi:schemaLocation=\"http://www.topografix.com/GPX/1/1 "
    "http://www.topografix.com/GPX/1/1/gpx.xsd\">\n";
// The fixed run of h: elements the writer appends after each depth inside a point's extensions;
// expected texts splice it in after the depth.
const std::string kMarkers = "<h:id>1</h:id><h:visible>true</h:visible><h:share>false</h:share>"
                             "<h:status>1</h:status><h:delta>false</h:delta>";

// One input that mixes many features: upper-case GPX and TRKSEG element names, escaped text, a
// repeated name element, a metadata time with a zone offset, a wpt with no attributes, a wpt with
// a non-numeric latitude and a depth under another prefix, a route with only a desc, a track with
// a style line and an extra extension, and a point with two depth elements.
const char *kRich = R"(<?xml version="1.0"?>
<GPX version="1.1" creator="x">
 <metadata>
  <name>Lake</name><desc>d</desc>
  <author><name>Ann</name><email><id>ann</id><domain>example.org</domain></email></author>
  <copyright author="Ann"><year>2014</year><license>CC0</license></copyright>
  <link href="http://a?b&amp;c"><text>site</text><type>text/html</type></link>
  <time>2014-06-01T12:00:00+02:00</time><keywords>k</keywords>
  <bounds minlat="1" minlon="2" maxlat="3" maxlon="4"/>
 </metadata>
 <wpt lat="47.5" lon="8.25"><ele>402.5</ele><name>first</name><name>a&lt;b &amp; c</name>
  <sym>Flag</sym><type>T</type><fix>3D</fix><sat>7</sat><hdop>1.5</hdop><dgpsid>12</dgpsid>
  <magvar>0.5</magvar><geoidheight>48</geoidheight><ageofdgpsdata>2</ageofdgpsdata>
  <extensions><h:depth>120.5</h:depth><other>o</other></extensions></wpt>
 <wpt/>
 <wpt lat="north" lon="8"><extensions><x:depth>99</x:depth></extensions></wpt>
 <rte><desc>only a description</desc><number>3</number><rtept lat="1" lon="2"/><rtept lat="1.5" lon="2.5"/></rte>
 <trk><name>Survey</name>
  <extensions><line xmlns="http://www.topografix.com/GPX/gpx_style/0/2"><color>FF0000</color><opacity>0.5</opacity></line><keep>me</keep></extensions>
  <TRKSEG>
   <trkpt lat="47.1" lon="8.1"><time>2014-06-01T12:34:56Z</time><extensions><h:depth>1.23E3</h:depth><h:depth>350</h:depth></extensions></trkpt>
   <trkpt lat="47.2" lon="8.2"><extensions><h:depth>45.67</h:depth></extensions></trkpt>
   <extensions><seg>1</seg></extensions>
  </TRKSEG>
 </trk>
</GPX>)";

} // namespace

TEST(GPXFileRead, FieldsDefaultsAndLogLines) {
    TempDir dir;
    TGPX doc;
    ReadResult r = Read(dir.File("rich.gpx", kRich), doc);
    ASSERT_TRUE(r.loaded);
    // The log gives counts in the order waypoints, routes, tracks. The bare wpt and the one with a
    // bad latitude still count, which gives three waypoints.
    EXPECT_EQ(r.log, (std::vector<std::string>{"3 waypoints", "1 routes (2 points))",
                                               "1 tracks (2 points in 1 track segments)"}));
    const model::TGPXmetadata &m = doc.metadata;
    EXPECT_TRUE(m.filled);
    EXPECT_EQ(m.name, "Lake");
    EXPECT_EQ(m.author.email.domain, "example.org");
    EXPECT_EQ(m.copyright.year, 2014);
    EXPECT_EQ(m.link.href, "http://a?b&c");
    // A time of 12:00 at +02:00 is 10:00 UTC, so the stored value equals the one parsed from the Z
    // form.
    EXPECT_DOUBLE_EQ(m.mtime, TGPXFile::ISO8601ToDateTime("2014-06-01T10:00:00Z"));
    EXPECT_TRUE(m.bounds.filled);
    EXPECT_EQ(m.bounds.maxlon, 4);

    const model::TGPXwpt &w = *doc.wpt[0];
    EXPECT_EQ(w.Latitude, 47.5);
    EXPECT_EQ(w.Altitude, 402.5);
    EXPECT_EQ(w.Details().name, "a<b & c"); // the last child counts
    // The fix is read as 3D and stored in lower case.
    EXPECT_EQ(w.Details().fix, "3d");
    EXPECT_EQ(w.Details().sat, 7);
    EXPECT_EQ(w.Details().dgpsid, 12);
    EXPECT_EQ(w.HBdepth, 120.5);
    // The extensions text keeps every child as written, including the h:depth already parsed into
    // HBdepth. This lets unknown children be written out again.
    EXPECT_EQ(w.Details().extensions, "<h:depth>120.5</h:depth><other>o</other>");

    const model::TGPXwpt &bare = *doc.wpt[1];
    EXPECT_EQ(bare.Latitude, 0);
    EXPECT_EQ(bare.Details().sat, 255); // no count given: none, not zero
    // A missing hdop or dgpsid is stored as -1, so "not given" differs from a real zero.
    EXPECT_EQ(bare.Details().hdop, -1);
    EXPECT_EQ(bare.Details().dgpsid, -1);
    // The unreadable latitude "north" becomes 0, but the point stays and keeps its valid
    // longitude.
    EXPECT_EQ(doc.wpt[2]->Latitude, 0);
    EXPECT_EQ(doc.wpt[2]->Longitude, 8);
    EXPECT_EQ(doc.wpt[2]->HBdepth, 0); // another prefix is not the depth

    // With no name element, the route takes its desc as its name.
    EXPECT_EQ(doc.rte[0]->name, "only a description");
    EXPECT_EQ(doc.rte[0]->number, 3);

    const model::TGPXtrk &t = *doc.trk[0];
    // The gpx_style line element is parsed into LineStyle: the colour FF0000 comes back in lower
    // case and the opacity as 0.5. The line element is then removed from the track's extensions,
    // leaving only the unknown child.
    EXPECT_EQ(t.LineStyle.ColorStr(), "ff0000");
    EXPECT_EQ(t.LineStyle.Opacity(), 0.5);
    EXPECT_EQ(t.extensions, "<keep>me</keep>");
    const model::TGPXtrkseg &s = *t[0];
    EXPECT_EQ(s.extensions, "<seg>1</seg>");
    // Reading does not derive maxdepth from the points; the segment keeps 0.
    EXPECT_EQ(s.maxdepth, 0);
    // Of the two h:depth elements, the later one (350) replaces 1.23E3.
    EXPECT_EQ(s[0]->HBdepth, 350);
    EXPECT_DOUBLE_EQ(s[0]->DateTime, TGPXFile::ISO8601ToDateTime("2014-06-01T12:34:56Z"));
    EXPECT_EQ(s[1]->HBdepth, 45.67);
    // Soundings with nothing but the program's own markers carry no details at all.
    EXPECT_FALSE(s[0]->HasDetails() || s[1]->HasDetails());
    // The first waypoint carries a name, sym, fix and other fields, so unlike the soundings it has
    // details.
    EXPECT_TRUE(doc.wpt[0]->HasDetails());
    // Each list is marked filled because the file contained at least one element of that kind.
    EXPECT_TRUE(doc.wpt.filled && doc.rte.filled && doc.trk.filled);
}

// A point off the globe never joins the document and a depth deeper than any sea is no
// reading; the log says how many of each.
TEST(GPXFileRead, PointsOffTheGlobeAndImpossibleDepthsAreLeftOut) {
    TempDir dir;
    TGPX written;
    // Of five points, one has latitude 95 and one longitude -181, both off the globe. One has
    // depth 1e300, and two are valid.
    testdoc::Track(written, "Survey")
        .Segment({{47, 8, 350},
                  {95, 8, 360},
                  {47.001, -181, 370},
                  {47.002, 8.002, 1e300},
                  {47.003, 8.003, 380}});
    // The waypoint at latitude -91 is off the globe too, so three positions are skipped in all.
    testdoc::AddPoints(written.wpt, {{-91, 8}, {47, 8.5}});
    const std::string path = dir.File("odd.gpx", testdoc::GpxText(written));

    TGPX doc;
    const formats::ReadResult r = formats::ReadGPXFile(path, doc, {});
    ASSERT_TRUE(r.loaded);
    EXPECT_FALSE(r.error);
    // Skipped positions are logged before left-out depths, and both come before the usual counts.
    // The counts include only points that were kept.
    EXPECT_EQ(r.log, (std::vector<std::string>{
                         "3 points with a position beyond 90° of latitude or 180° of longitude "
                         "skipped",
                         "1 depth beyond 12000 m or not a number left out: its point is kept "
                         "without depth",
                         "1 waypoints", "0 routes (0 points))",
                         "1 tracks (3 points in 1 track segments)"}));
    ASSERT_EQ(doc.wpt.Count(), 1);
    EXPECT_EQ(doc.wpt[0]->Longitude, 8.5);
    const model::TGPXtrkseg &s = *doc.trk[0]->First();
    ASSERT_EQ(s.Count(), 3);
    EXPECT_EQ(s[0]->HBdepth, 350);
    // The point with depth 1e300 keeps its position, so it sits second at 47.002, with its depth
    // reset to 0.
    EXPECT_EQ(s[1]->Latitude, 47.002);
    EXPECT_EQ(s[1]->HBdepth, 0);
    EXPECT_EQ(s[2]->HBdepth, 380);
}

TEST(GPXFileRead, ReadingTwiceAppends) {
    TempDir dir;
    TGPX doc;
    std::string a = dir.File("a.gpx", kRich);
    Read(a, doc);
    std::string b = dir.File(
        "b.gpx", "<gpx><metadata><name>Second</name></metadata><wpt lat='1' lon='1'/></gpx>");
    ReadResult r = Read(b, doc);
    // The count is the document's total after this file, 3 from kRich plus 1, not just the second
    // file's count.
    EXPECT_EQ(r.log[0], "4 waypoints");
    // Metadata from the later file replaces the earlier metadata rather than merging with it.
    EXPECT_EQ(doc.metadata.name, "Second");
    Read(a, doc);
    // Waypoints come to 3 + 1 + 3; the tracks are two copies of kRich's one, since the second file
    // has none.
    EXPECT_EQ(doc.wpt.Count(), 7);
    EXPECT_EQ(doc.trk.Count(), 2);
}

TEST(GPXFileRead, FilesThatAreNotGpxAddNothing) {
    TempDir dir;
    struct Case {
        const char *name, *text, *logStart;
    } cases[] = {
        {"trunc.gpx", "<gpx><trk><trkseg><trkpt lat='1' lon='2'>", "Unexpected end of file"},
        {"mismatch.gpx", "<gpx><wpt lat='1' lon='2'></trk></gpx>", "End tag </trk>"},
        {"empty.gpx", "", "No root element"},
        {"kml.gpx", "<kml><Placemark/></kml>", "File not loaded"},
    };
    for (const Case &c : cases) {
        TGPX doc;
        // Every case starts from a document that already holds one waypoint, to show that a failed
        // read leaves it untouched.
        Read(dir.File("keep.gpx", "<gpx><wpt lat='5' lon='6'/></gpx>"), doc);
        ReadResult r = Read(dir.File(c.name, c.text), doc);
        EXPECT_FALSE(r.loaded) << c.name;
        ASSERT_FALSE(r.log.empty()) << c.name;
        // rfind with position 0 matches only at the start, so this checks that the last log line
        // begins with logStart.
        EXPECT_EQ(r.log.back().rfind(c.logStart, 0), 0u) << r.log.back();
        EXPECT_EQ(doc.wpt.Count(), 1) << c.name; // what the project had stays
        EXPECT_EQ(doc.trk.Count(), 0) << c.name;
    }
    TGPX doc;
    // A path that does not exist fails to load and names where opening failed in its last log
    // line.
    ReadResult r = Read(dir.Path("missing.gpx"), doc);
    EXPECT_FALSE(r.loaded);
    EXPECT_NE(r.log.back().find("(LoadDataSource0)."), std::string::npos);
}

// A file cut off or damaged keeps the points complete before the damage, as a cut sonar
// log keeps its pings; the reader says where it stopped, in words without the file's name
// or the parser's internals.
TEST(GPXFileRead, DamageKeepsThePointsBeforeIt) {
    TempDir dir;
    // Builds one point element under the given tag, at latitude 47.i and longitude 8, with depth
    // 100 + i, so each kept point can be told apart.
    auto pt = [](const char *tag, int i) {
        return std::string("<") + tag + " lat='47." + std::to_string(i) +
               "' lon='8'><extensions><h:depth>" + std::to_string(100 + i) +
               "</h:depth></extensions></" + tag + ">";
    };
    const std::string head = "\xEF\xBB\xBF<gpx>";
    struct Case {
        const char *name;
        std::string text;
        std::size_t damageAt; // where the damage begins
        std::vector<int> segments;
        int routePoints, waypoints;
    };
    // The segment and the track are never closed, so reading runs into the end of the text.
    const std::string oneSegment =
        head + "<trk><name>T</name><trkseg>" + pt("trkpt", 1) + pt("trkpt", 2);
    const std::string twoSegments = oneSegment + "</trkseg><trkseg>" + pt("trkpt", 3);
    const std::string route = head + "<rte><name>R</name>" + pt("rtept", 1) + pt("rtept", 2);
    const std::string waypoint = head + pt("wpt", 1);
    const Case cases[] = {
        {"cut inside a point", oneSegment + "<trkpt lat='47.3' lon", oneSegment.size(), {2}, 0, 0},
        {"cut between segments", twoSegments, twoSegments.size(), {2, 1}, 0, 0},
        {"cut inside a route", route + "<rtept lat=", route.size(), {}, 2, 0},
        {"a broken tag before more points",
         waypoint + "<wpt lat='2' lon='2'></trk>" + pt("wpt", 3) + "</gpx>",
         waypoint.size(),
         {},
         0,
         1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TGPX doc;
        const formats::ReadResult r = formats::ReadGPXFile(dir.File("cut.gpx", c.text), doc, {});
        // A read that kept at least one complete point counts as loaded even though it also
        // reports an error.
        ASSERT_TRUE(r.loaded);
        ASSERT_TRUE(r.error);
        // error->where is a byte offset into the text. It must fall between the start of the
        // damage and the end of the input.
        EXPECT_GE(r.error->where, c.damageAt);
        EXPECT_LE(r.error->where, c.text.size());
        EXPECT_NE(r.error->text.find(", line 1, column "), std::string::npos) << r.error->text;
        EXPECT_NE(r.error->text.find("reading stopped there"), std::string::npos);
        EXPECT_EQ(r.error->text.find("cut.gpx"), std::string::npos) << r.error->text;
        for (const std::string &line : r.log)
            EXPECT_EQ(line.find("LoadDataSource"), std::string::npos) << line;
        std::vector<int> segments;
        for (const auto &t : doc.trk.Items()) {
            EXPECT_EQ(t->name, "T");
            for (const auto &seg : t->Items())
                segments.push_back(seg->Count());
        }
        EXPECT_EQ(segments, c.segments);
        EXPECT_EQ(doc.rte.Empty() ? 0 : doc.rte[0]->Count(), c.routePoints);
        if (c.routePoints) {
            EXPECT_EQ(doc.rte[0]->name, "R");
        }
        EXPECT_EQ(doc.wpt.Count(), c.waypoints);
    }
    // Damage before the first complete point: nothing, and the reason without internals.
    TGPX none;
    // With no complete point before the damage, nothing loads. The error text is only the parser's
    // reason plus a position, and it also ends the log.
    const formats::ReadResult r =
        formats::ReadGPXFile(dir.File("none.gpx", head + "<trk><trkseg><trkpt lat="), none, {});
    EXPECT_FALSE(r.loaded);
    ASSERT_TRUE(r.error);
    EXPECT_EQ(r.error->text, "Quoted value expected for attribute lat, line 1, column 30");
    EXPECT_EQ(r.log.back(), r.error->text);
    EXPECT_TRUE(none.trk.Empty());
    // A folder is refused with its own reason rather than a generic open failure.
    const formats::ReadResult folder = formats::ReadGPXFile(dir.path.string(), none, {});
    ASSERT_TRUE(folder.error);
    EXPECT_EQ(folder.error->text, "cannot be opened: it is a folder");
}

TEST(GPXFileRead, ContentErrorsKeepWhatWasReadAndReachTheCaller) {
    TempDir dir;
    const std::string sat300 =
        "<gpx><wpt lat='1' lon='1'/><trk><trkseg>"
        "<trkpt lat='2' lon='2'/><trkpt lat='3' lon='3'><sat>300</sat></trkpt>"
        "<trkpt lat='4' lon='4'/></trkseg><name>late name</name></trk>"
        "<wpt lat='9' lon='9'/></gpx>";
    TGPX doc;
    TGPXFile f;
    f.GPXd = &doc;
    // A sat of 300 throws support::Error from inside the track. Loaded stays false, but everything
    // read up to that point remains in the document.
    EXPECT_THROW(f.ImportGPXFile(dir.File("sat.gpx", sat300)), support::Error);
    EXPECT_FALSE(f.Loaded);
    // The second waypoint comes after the failing point, so it is never read.
    EXPECT_EQ(doc.wpt.Count(), 1);
    ASSERT_EQ(doc.trk.Count(), 1);
    EXPECT_EQ(doc.trk[0]->name, "late name"); // the track's own fields come before its points
    ASSERT_EQ(doc.trk[0]->Count(), 1);
    EXPECT_EQ(doc.trk[0]->First()->Count(), 2); // the failing point is kept

    TGPX dates;
    TGPXFile g;
    g.GPXd = &dates;
    // A day that does not exist in its month throws DateTimeError rather than being normalised to
    // another day.
    EXPECT_THROW(g.ImportGPXFile(dir.File("date.gpx", "<gpx><metadata><name>m</name>"
                                                      "<time>2014-02-30T00:00:00Z</time></metadata>"
                                                      "</gpx>")),
                 support::DateTimeError);
    EXPECT_EQ(dates.metadata.name, "m"); // replaced even though reading failed half-way

    // A content error in a file that is not XML further on: nothing is added.
    TGPX broken;
    ReadResult r =
        Read(dir.File("both.gpx", "<gpx><wpt lat='1' lon='1'><sat>-1</sat></wpt><wpt>"), broken);
    EXPECT_FALSE(r.loaded);
    EXPECT_EQ(broken.wpt.Count(), 0);
}

// Segments longer than the reader's batches go through its second thread: the points keep
// their order, a content error keeps the points up to the failing one, a file cut short
// adds nothing.
TEST(GPXFileRead, LongSegmentsKeepOrderAndErrors) {
    TempDir dir;
    // Builds one segment whose point i has latitude i e-4 and depth i % 97. The point at badSat
    // carries a sat of 300; -1 means no bad point.
    auto segment = [](int points, int badSat) {
        std::string text = "<gpx><trk><trkseg>";
        for (int i = 0; i < points; ++i)
            text += "<trkpt lat='" + std::to_string(i) + "e-4' lon='8'>" +
                    (i == badSat ? "<sat>300</sat>" : "") + "<extensions><h:depth>" +
                    std::to_string(i % 97) + "</h:depth></extensions></trkpt>";
        return text + "</trkseg></trk></gpx>";
    };
    // Sizes either side of 1024 and one far beyond check that no point is lost or reordered
    // wherever a batch boundary falls.
    for (int points : {1023, 1024, 1025, 5000}) {
        TGPX doc;
        ASSERT_TRUE(Read(dir.File("long.gpx", segment(points, -1)), doc).loaded);
        const model::TGPXtrkseg &s = *doc.trk[0]->First();
        ASSERT_EQ(s.Count(), points);
        for (int i = 0; i < points; ++i) {
            // Comparing with stod of the same text makes exact equality of doubles valid.
            ASSERT_EQ(s[i]->Latitude, std::stod(std::to_string(i) + "e-4")) << i;
            ASSERT_EQ(s[i]->HBdepth, i % 97) << i;
        }
    }

    TGPX doc;
    TGPXFile f;
    f.GPXd = &doc;
    EXPECT_THROW(f.ImportGPXFile(dir.File("sat.gpx", segment(5000, 3500))), support::Error);
    // The bad point is at index 3500, so indexes 0 to 3500 make 3501 kept points.
    EXPECT_EQ(doc.trk[0]->First()->Count(), 3501); // the failing point is kept

    // Cut off: the points before the cut, in order, converted on either thread.
    const std::string whole = segment(5000, -1);
    // Cutting at three quarters of the bytes usually lands inside a point, so a partial point must
    // be dropped.
    const std::string cutText = whole.substr(0, whole.size() * 3 / 4);
    std::size_t complete = 0;
    // Each closing trkpt tag in the cut text marks one complete point, so this counts how many
    // should be kept.
    for (std::size_t at = 0; (at = cutText.find("</trkpt>", at)) != std::string::npos; ++at)
        ++complete;
    TGPX cut;
    ASSERT_TRUE(Read(dir.File("cut.gpx", cutText), cut).loaded);
    ASSERT_EQ(cut.trk.Count(), 1);
    const model::TGPXtrkseg &kept = *cut.trk[0]->First();
    ASSERT_EQ(kept.Count(), static_cast<int>(complete));
    // The last kept depth equals (complete - 1) % 97 only if every earlier point arrived in order.
    EXPECT_EQ(kept[kept.Count() - 1]->HBdepth, (complete - 1) % 97);
}

TEST(GPXFileRead, HostileInputNeverCrashes) {
    TempDir dir;
    const std::string valid = kRich;
    // Every cut says where reading stopped; it loads only the points complete before it.
    const std::size_t firstPoint = valid.find("</wpt>");
    // The loop steps through prefixes 7 bytes apart. None of them is the whole text, so every one
    // is damaged and must set Failure.
    for (std::size_t len = 0; len < valid.size(); len += 7) {
        TGPX doc;
        TGPXFile f;
        f.GPXd = &doc;
        try {
            f.ImportGPXFile(dir.File("cut.gpx", valid.substr(0, len)));
        } catch (const std::exception &) {
        }
        EXPECT_TRUE(f.Failure) << len;
        EXPECT_EQ(f.Loaded, len > firstPoint) << len;
    }
    // A latitude of five million digits, an overflowing exponent, a malformed ele and 100000 stray
    // '<' characters together must fail to load without crashing.
    std::string huge = "<gpx><wpt lat=\"" + std::string(5000000, '9') + "\" lon=\"1e99999\">" +
                       "<ele>--1</ele><extensions>" + std::string(100000, '<') + "</wpt></gpx>";
    TGPX doc;
    EXPECT_FALSE(Read(dir.File("huge.gpx", huge), doc).loaded);
    // Nesting 100000 levels deep inside extensions must still load, and the coordinates read
    // before the nesting must be kept.
    std::string deep = "<gpx><wpt lat='1' lon='2'><extensions>";
    for (int i = 0; i < 100000; ++i)
        deep += "<x>";
    for (int i = 0; i < 100000; ++i)
        deep += "</x>";
    deep += "</extensions></wpt></gpx>";
    TGPX deepDoc;
    EXPECT_TRUE(Read(dir.File("deep.gpx", deep), deepDoc).loaded);
    EXPECT_EQ(deepDoc.wpt[0]->Longitude, 2);
}

TEST(GPXFileWrite, EmptyDocumentAndAtomicReplace) {
    TempDir dir;
    TGPX doc;
    // An empty document writes only the header and the closing root tag.
    EXPECT_EQ(Write(doc, dir.Path("empty.gpx")), kHeader + "</gpx>");

    std::string target = dir.File("keep.gpx", "old content");
    TGPXFile f;
    f.GPXd = &doc;
    // A missing folder makes ExportGPX throw FileError.
    EXPECT_THROW(f.ExportGPX(dir.Path("no/such/folder.gpx")), support::FileError);
    // An empty name resolves to the folder itself, which cannot be written as a file.
    EXPECT_THROW(f.ExportGPX(dir.Path("")), support::FileError); // the folder itself
    // Neither failed export touches the existing file.
    EXPECT_EQ(support::ReadWholeFile(target), "old content");
    EXPECT_EQ(dir.Entries(), 2u); // empty.gpx and keep.gpx, no temporary left
}

TEST(GPXFileWrite, ExactTextForm) {
    TempDir dir;
    TGPX doc;
    testdoc::AddPoints(doc.wpt, {{47.125, -8.5, 0}});
    // EditDetails gives writable details; the < and & in the name must come out escaped.
    model::TGPXwptDetails &w = doc.wpt[0]->EditDetails();
    w.name = "a<b & c";
    w.link.href = "http://x?a&b";
    // The link is written only because filled is set.
    w.link.filled = true;

    model::TGPXtrk &trk = *testdoc::Track(doc, "ISO 350 cm").trk;
    trk.extensions = "<keep>me</keep>";
    trk.LineStyle.SetColorStr("ff0000");
    model::TGPXtrkseg &seg = *testdoc::AddSegment(
        trk, {{.lat = 1,
               .lon = 2,
               .depth = 1234,
               .time = TGPXFile::ISO8601ToDateTime("2014-06-01T12:34:56.999Z")}});
    seg.extensions = "<seg/>";
    seg[0]->Altitude = 3.5;
    // Sat 0 is a real count, unlike 255, so it is written.
    seg[0]->EditDetails().sat = 0;

    // The waypoint gets h:depth 0.0 even though it has no depth, and the track carries its unknown
    // extension. Tabs indent the track parts, while the waypoint lines mostly start at the left
    // margin.
    const std::string expected = kHeader +
                                 "<wpt lat=\"47.125\" lon=\"-8.5\">\n"
                                 "\t<name>a&lt;b &amp; c</name>\n"
                                 "<link href=\"http://x?a&amp;b\">\n"
                                 "</link>\n"
                                 "<extensions><h:depth>0.0</h:depth>" +
                                 kMarkers +
                                 "</extensions>\n"
                                 "</wpt>\n"
                                 "\n"
                                 "<trk>\n"
                                 "\t<name>ISO 350 cm</name>\n"
                                 "\t<extensions>\n"
                                 "<keep>me</keep>\t</extensions>\n"
                                 "\t<trkseg>\n"
                                 "\t\t<trkpt lat=\"1\" lon=\"2\">\n"
                                 "\t\t\t<ele>3.5</ele>\n"
                                 "\t\t\t<time>2014-06-01T12:34:56Z</time>\n"
                                 "\t\t\t<sat>0</sat>\n"
                                 "\t\t\t\t<extensions><h:depth>1234.0</h:depth>" +
                                 kMarkers +
                                 "</extensions>\n"
                                 "\t\t</trkpt>\n"
                                 "\t<extensions><seg/></extensions>\n"
                                 "\t</trkseg>\n"
                                 "</trk>\n"
                                 "\n"
                                 "</gpx>";
    EXPECT_EQ(Write(doc, dir.Path("out.gpx")), expected);

    // With the style switch the colour is written; compressed text has no line ends.
    std::string styled = Write(doc, dir.Path("styled.gpx"), false, true);
    EXPECT_NE(styled.find("\t\t<line xmlns=\"http://www.topografix.com/GPX/gpx_style/0/2\">\n"
                          "\t\t\t<color>ff0000</color>\n\t\t</line>\n"),
              std::string::npos);
    std::string compressed = Write(doc, dir.Path("small.gpx"), true);
    EXPECT_EQ(compressed.find('\n'), std::string::npos);
    EXPECT_EQ(compressed.find('\t'), std::string::npos); // no link levels in this document
}

TEST(GPXFileWrite, EveryPrefixIsDeclaredOnTheRoot) {
    // Namespace-aware readers refuse a file using an undeclared prefix.
    TempDir dir;
    TGPX doc;
    Read(dir.File("rich.gpx", kRich), doc);
    for (bool compress : {false, true}) {
        // Every prefix must be declared whether or not the output is compressed.
        const std::string text = Write(doc, dir.Path("out.gpx"), compress, true);
        const std::size_t rootStart = text.find("<gpx ");
        ASSERT_NE(rootStart, std::string::npos);
        const std::string root = text.substr(rootStart, text.find('>', rootStart) - rootStart);
        // Group 2 captures a prefix on an element name, open or close; group 3 captures a prefix
        // on an attribute name.
        const std::regex prefixed(R"(<(/?)([A-Za-z_][\w.-]*):|\s([A-Za-z_][\w.-]*):[\w.-]+=)");
        std::set<std::string> used;
        for (auto it = std::sregex_iterator(text.begin(), text.end(), prefixed);
             it != std::sregex_iterator(); ++it)
            used.insert((*it)[2].matched ? (*it)[2].str() : (*it)[3].str());
        // The root's own xmlns:h and xmlns:xsi attributes match group 3 as xmlns, so that entry is
        // removed.
        used.erase("xmlns");
        // The style line uses a default xmlns rather than a prefix, so only h and xsi remain.
        EXPECT_EQ(used, (std::set<std::string>{"h", "xsi"}));
        for (const std::string &prefix : used)
            EXPECT_NE(root.find(" xmlns:" + prefix + "=\""), std::string::npos) << prefix;
    }
    // A file written so reads back with its depths, as one without the declaration does.
    TGPX back;
    ASSERT_TRUE(Read(dir.Path("out.gpx"), back).loaded);
    // The depth 45.67 comes back as 45.7 because the writer keeps one decimal.
    EXPECT_EQ(back.trk[0]->First()->Get(1)->HBdepth, 45.7);
}

TEST(GPXFileWrite, DepthForms) {
    struct Case {
        double depth;
        const char *text;
    } cases[] = {{350, "350.0"}, {1234, "1234.0"}, {45.67, "45.7"},   {-12.34, "-12.3"},
                 {0, "0.0"},     {999.5, "999.5"}, {123.45, "123.5"}, {21234.56, "21234.6"}};
    for (const Case &c : cases)
        EXPECT_EQ(TGPXFile::DepthText(c.depth), c.text) << c.depth;
}

TEST(GPXFileWrite, RoundTripKeepsContent) {
    TempDir dir;
    TGPX doc;
    Read(dir.File("rich.gpx", kRich), doc);
    Write(doc, dir.Path("again.gpx"));
    TGPX back;
    ASSERT_TRUE(Read(dir.Path("again.gpx"), back).loaded);
    EXPECT_EQ(back.wpt.Count(), 3);
    EXPECT_EQ(back.wpt[0]->Details().name, "a<b & c");
    EXPECT_EQ(back.wpt[0]->HBdepth, 120.5);
    EXPECT_EQ(back.wpt[0]->Details().magvar, 0.5);
    EXPECT_EQ(back.wpt[0]->Details().ageofdgpsdata, 2);
    // A missing sat is still 255 after writing and reading, so "none" survives the round trip.
    EXPECT_EQ(back.wpt[1]->Details().sat, 255);
    EXPECT_EQ(back.metadata.link.href, "http://a?b&c");
    EXPECT_EQ(back.metadata.author.email.id, "ann");
    EXPECT_EQ(back.metadata.copyright.license, "CC0");
    // Bounds are recomputed when written. The waypoints' box touches latitude 0, so it
    // never counts as complete and the track segment's box replaces it.
    EXPECT_EQ(back.metadata.bounds.maxlat, 47.2);
    EXPECT_EQ(back.trk[0]->extensions, "<keep>me</keep>");
    EXPECT_TRUE(back.trk[0]->LineStyle.IsDefaultColor()); // the style is not written by default
    EXPECT_EQ(back.trk[0]->First()->extensions, "<seg>1</seg>");
    EXPECT_EQ(back.trk[0]->First()->Get(0)->HBdepth, 350);
    EXPECT_EQ(back.trk[0]->First()->Get(1)->HBdepth, 45.7);
    EXPECT_EQ(back.rte[0]->Count(), 2);
}

TEST(GPXFileWrite, SpikeFlagTravelsWithThePoint) {
    TempDir dir;
    TGPX doc;
    // Only the middle point is flagged; its neighbours check that the flag does not spread along
    // the segment.
    testdoc::Track(doc).Segment(
        {{47, 8, 350}, {.lat = 47, .lon = 8, .depth = 40, .flagged = true}, {47, 8, 362.5}});

    const std::string text = Write(doc, dir.Path("flagged.gpx"));
    // The flag sits between the depth and the fixed markers in the point's extensions.
    EXPECT_NE(text.find("<extensions><h:depth>40.0</h:depth><h:flag>spike</h:flag>" + kMarkers +
                        "</extensions>"),
              std::string::npos);
    // The first and last occurrences are at the same offset only if the flag appears exactly once.
    EXPECT_EQ(text.find("<h:flag>"), text.rfind("<h:flag>")); // only the flagged point

    TGPX back;
    ASSERT_TRUE(Read(dir.Path("flagged.gpx"), back).loaded);
    const model::TGPXtrkseg &s = *back.trk[0]->First();
    ASSERT_EQ(s.Count(), 3);
    EXPECT_FALSE(s.Get(0)->Flagged);
    EXPECT_TRUE(s.Get(1)->Flagged);
    EXPECT_EQ(s.Get(1)->HBdepth, 40);
    EXPECT_FALSE(s.Get(2)->Flagged);
    // Writing the read-back document gives the same text, so the flag survives a round trip
    // unchanged.
    EXPECT_EQ(Write(back, dir.Path("again.gpx")), text);

    // Unflagged, the file is what it was before flags existed.
    doc.trk[0]->First()->Get(1)->Flagged = false;
    EXPECT_EQ(Write(doc, dir.Path("clear.gpx")).find("h:flag"), std::string::npos);
}

TEST(GPXFileRead, SpikeFlagForms) {
    struct Case {
        const char *extensions;
        bool flagged;
    } cases[] = {
        {"<h:depth>40</h:depth><h:flag>spike</h:flag>", true},
        {"<H:FLAG> Spike </H:FLAG><h:depth>40</h:depth>", true},
        {"<h:flag>reviewed</h:flag>", false},
        {"<h:flag/>", false},
        {"<h:flag>spike</h:flag><h:flag>no</h:flag>", false}, // the last one counts
        {"<flag>spike</flag>", false},
        {"", false},
    };
    TempDir dir;
    for (const Case &c : cases) {
        TGPX doc;
        const std::string gpx =
            std::string("<gpx><trk><trkseg><trkpt lat='1' lon='2'><extensions>") + c.extensions +
            "</extensions></trkpt></trkseg></trk></gpx>";
        ASSERT_TRUE(Read(dir.File("f.gpx", gpx), doc).loaded) << c.extensions;
        EXPECT_EQ(doc.trk[0]->First()->Get(0)->Flagged, c.flagged) << c.extensions;
    }
    // A second extensions element of the point is read too.
    TGPX doc;
    // The point has two extensions elements: the depth comes from the first and the flag from the
    // second, so both are parsed.
    Read(dir.File("two.gpx", "<gpx><wpt lat='1' lon='2'><extensions><h:depth>5</h:depth>"
                             "</extensions><extensions><h:flag>spike</h:flag></extensions></wpt>"
                             "</gpx>"),
         doc);
    EXPECT_TRUE(doc.wpt[0]->Flagged);
    EXPECT_EQ(doc.wpt[0]->HBdepth, 5);
}
