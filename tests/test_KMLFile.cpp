/*
 * Tests for the KML importer. Most tests build a Read from KML text, then check the tracks,
 * segments, waypoints and log lines left in its document. A line string or ring becomes a segment
 * of a track named after the enclosing folder or document. A lone tuple or a Point becomes a
 * waypoint. ShapeOf reduces a track to exact longitude and latitude pairs per segment, so that
 * tracks from KML can be compared with the same rings read through the GPX reader.
 */
#include "formats/KMLFile.h"

#include "TestUtil.h"

#include <gtest/gtest.h>

#include <chrono>
#include <utility>
#include <vector>

using formats::TKMLFile;

namespace {
using Shape = std::vector<std::vector<std::pair<double, double>>>; // per segment: lon, lat

// Keeps segment order and point order, longitude first; the pairs are compared with ==, so any
// shape match is bit for bit, not approximate.
Shape ShapeOf(const model::TGPXtrk &t) {
    Shape out;
    for (const auto &s : t.Items()) {
        out.emplace_back();
        for (const auto &p : s->Items())
            out.back().emplace_back(p->Longitude, p->Latitude);
    }
    return out;
}

// Runs one import in its constructor on a fresh document; the TKMLFile is local, so only the
// document, a copy of its log and its Loaded flag remain for the assertions.
struct Read {
    model::TGPX doc;
    std::vector<std::string> log;
    bool loaded;
    explicit Read(const std::string &text) {
        TKMLFile k;
        // The importer writes into the document it is pointed at, so GPXd is set before any text
        // is imported.
        k.GPXd = &doc;
        k.ImportKMLText(text);
        log = k.mLog;
        loaded = k.Loaded;
    }
};
} // namespace

// Three placemarks in one folder: a four-tuple line, a one-tuple line and a line whose coordinates
// are only white space.
TEST(KMLFile, LineStringsBecomeTracksNamedAfterTheirFolder) {
    Read r(R"(<?xml version="1.0"?><kml xmlns="http://www.opengis.net/kml/2.2"><Document>
      <Folder><name>Shore</name>
        <Placemark><name>own name</name><LineString><coordinates>
          8.1,47.1,0 8.2,47.2,0	8.3,47.3,5
          8.4,47.4
        </coordinates></LineString></Placemark>
        <Placemark><LineString><coordinates>9,48,0</coordinates></LineString></Placemark>
        <Placemark><LineString><coordinates>   </coordinates></LineString></Placemark>
      </Folder></Document></kml>)");
    ASSERT_TRUE(r.loaded);
    ASSERT_EQ(r.doc.trk.Count(), 1);
    const model::TGPXtrk &t = *r.doc.trk[0];
    // The folder's name wins over the placemark's own name "own name".
    EXPECT_EQ(t.name, "Shore");
    ASSERT_EQ(t.First()->Count(), 4); // tuples split at any white space
    // The third value of a tuple is the altitude; the two-value tuple gets none.
    EXPECT_EQ(t.First()->Get(2)->Altitude, 5);
    EXPECT_EQ(t.First()->Get(3)->Latitude, 47.4);
    // No tuple sets a depth, so HBdepth stays 0 on points read from KML.
    EXPECT_EQ(t.First()->Get(3)->HBdepth, 0);
    ASSERT_EQ(r.doc.wpt.Count(), 1); // the single-tuple line string
    // The waypoint made from a one-tuple line is named after the folder, as the track is.
    EXPECT_EQ(r.doc.wpt[0]->Details().name, "Shore");
    EXPECT_EQ(r.doc.wpt[0]->Longitude, 9);
}

// Four placemarks give three waypoints: "x,2" yields no position and no waypoint, but its
// impossible date is still logged.
TEST(KMLFile, PointPlacemarks) {
    Read r(R"(<kml><Placemark><name>Buoy</name><Snippet><![CDATA[a<BR/>b]]></Snippet>
      <TimeStamp><when>2014-06-01T12:00:00Z</when></TimeStamp>
      <Point><coordinates> 8.5 , 47.25 </coordinates></Point></Placemark>
      <Placemark><Point><coordinates>1,2,3,4</coordinates></Point></Placemark>
      <Placemark><Point><coordinates>12</coordinates></Point></Placemark>
      <Placemark><name>bad time</name><TimeStamp><when>2014-02-30T00:00:00Z</when></TimeStamp>
      <Point><coordinates>x,2</coordinates></Point></Placemark></kml>)");
    ASSERT_EQ(r.doc.wpt.Count(), 3); // a placemark directly under the root counts
    const model::TGPXwpt &w = *r.doc.wpt[0];
    // Spaces around the numbers and the comma in " 8.5 , 47.25 " are accepted.
    EXPECT_EQ(w.Longitude, 8.5);
    EXPECT_EQ(w.Latitude, 47.25);
    EXPECT_EQ(w.Altitude, 0);
    // The <BR/> in the snippet becomes a CR LF line break in the description.
    EXPECT_EQ(w.Details().desc, "a\r\nb");
    EXPECT_DOUBLE_EQ(w.DateTime, TKMLFile::ISO8601ToDateTime("2014-06-01T12:00:00Z"));
    EXPECT_EQ(r.doc.wpt[1]->Altitude, 0); // "3,4" is not a number
    // The lone "12" still gives a waypoint, with longitude left at 0; with no TimeStamp its time
    // is 0 too.
    EXPECT_EQ(r.doc.wpt[2]->Longitude, 0);
    EXPECT_EQ(r.doc.wpt[2]->DateTime, 0);
    // Only the impossible date is logged, and the line begins with the placemark's name.
    ASSERT_EQ(r.log.size(), 1u);
    EXPECT_EQ(r.log[0].rfind("ImportKML: bad time: ", 0), 0u);
}

// A position off the globe is skipped, in a line as in a point, and the log counts them.
TEST(KMLFile, PositionsOffTheGlobeAreSkipped) {
    // Off the globe are 8,95 and 200,47 in the first line, both points of the second line, and the
    // point at -90.5: five in all.
    Read r(R"(<kml><Folder><name>Shore</name>
      <Placemark><LineString><coordinates>8,47 8,95 200,47 8.1,47.1</coordinates></LineString>
      </Placemark>
      <Placemark><LineString><coordinates>8,-95 8,-96</coordinates></LineString></Placemark>
      <Placemark><Point><coordinates>8,-90.5</coordinates></Point></Placemark></Folder></kml>)");
    ASSERT_TRUE(r.loaded);
    ASSERT_EQ(r.doc.trk.Count(), 1); // the line with no point left adds nothing
    // The two kept points stay in one segment, in order; the skipped ones between them do not
    // split it.
    EXPECT_EQ(ShapeOf(*r.doc.trk[0]), (Shape{{{8, 47}, {8.1, 47.1}}}));
    EXPECT_EQ(r.doc.wpt.Count(), 0);
    // One summary line for all five, not one per point.
    EXPECT_EQ(r.log, std::vector<std::string>{"5 points with a position beyond 90° of latitude "
                                              "or 180° of longitude skipped"});
}

// Some producers qualify every element with a prefix of the KML namespace.
TEST(KMLFile, PrefixedElementsReadAsPlainOnes) {
    // Every element carries a kml: prefix of an older namespace; the expected result matches an
    // unprefixed file with the same content.
    Read r(R"(<?xml version="1.0"?><kml:kml xmlns:kml="http://earth.google.com/kml/2.1">
      <kml:Folder><kml:name>Shore</kml:name><kml:Placemark><kml:LineString>
        <kml:coordinates>8.1,47.1 8.2,47.2</kml:coordinates></kml:LineString></kml:Placemark>
      </kml:Folder>
      <kml:Placemark><kml:name>Buoy</kml:name><kml:Point><kml:coordinates>2,49,0</kml:coordinates>
      </kml:Point></kml:Placemark></kml:kml>)");
    ASSERT_TRUE(r.loaded);
    ASSERT_EQ(r.doc.trk.Count(), 1);
    EXPECT_EQ(r.doc.trk[0]->name, "Shore");
    EXPECT_EQ(r.doc.trk[0]->First()->Count(), 2);
    ASSERT_EQ(r.doc.wpt.Count(), 1);
    EXPECT_EQ(r.doc.wpt[0]->Details().name, "Buoy");
    EXPECT_EQ(r.doc.wpt[0]->Latitude, 49);
}

TEST(KMLFile, LongRunsWithoutCommasTakeLinearTime) {
    // A million tuples without a comma before two real ones: a search for a comma from
    // every tuple would take far longer than the bound.
    std::string coordinates;
    for (int i = 0; i < 1'000'000; ++i)
        coordinates += "x ";
    coordinates += "8.1,47.1 8.2,47.2";
    const auto start = std::chrono::steady_clock::now();
    // No "x" tuple has a comma, so none yields a point; only the last two tuples do.
    Read r("<kml><Placemark><LineString><coordinates>" + coordinates +
           "</coordinates></LineString></Placemark></kml>");
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    ASSERT_EQ(r.doc.trk.Count(), 1);
    ASSERT_EQ(r.doc.trk[0]->First()->Count(), 2);
    EXPECT_EQ(r.doc.trk[0]->First()->Get(1)->Latitude, 47.2);
    // A wall-clock bound on steady_clock for about two million characters, loose enough for a slow
    // machine but far below what a quadratic search would take.
    EXPECT_LT(took.count(), 3.0);
}

// Three inputs the importer does not load: truncated XML, well-formed XML whose root is not kml,
// and a path that does not exist.
TEST(KMLFile, FilesThatAreNotKML) {
    Read broken("<kml><Document><Placemark><LineString><coordinates>1,2 3,4");
    EXPECT_FALSE(broken.loaded);
    ASSERT_EQ(broken.log.size(), 1u);
    // The parser's message is passed on in one log line, ending with a full stop; nothing is added
    // to the document.
    EXPECT_NE(broken.log[0].find("Unexpected end of file"), std::string::npos);
    EXPECT_EQ(broken.log[0].back(), '.');
    EXPECT_EQ(broken.doc.trk.Count(), 0);

    Read gpx("<gpx><wpt lat='1' lon='2'/></gpx>");
    // A GPX root is refused outright: its wpt is never read.
    EXPECT_EQ(gpx.log, std::vector<std::string>{"File not loaded"});
    EXPECT_EQ(gpx.doc.wpt.Count(), 0);

    TKMLFile k;
    model::TGPX doc;
    k.GPXd = &doc;
    k.ImportKML("/no/such/file.kml");
    ASSERT_EQ(k.mLog.size(), 1u);
    // Only the "(0)." part of the message for the missing file is checked.
    EXPECT_NE(k.mLog[0].find("(0)."), std::string::npos);
}

// A polygon with islands as ogr2ogr writes it (one LinearRing per innerBoundaryIs), and a
// multi-polygon: the rings are the segments a GPX track of the same rings gives.
TEST(KMLFile, PolygonRingsReadLikeTheSameRingsInGPX) {
    // One polygon with two inner rings, then a MultiGeometry of two polygons: each ring becomes a
    // segment, in order, and each placemark one track.
    Read kml(R"(<?xml version="1.0" encoding="utf-8" ?>
<kml xmlns="http://www.opengis.net/kml/2.2">
<Document id="root_doc">
<Folder><name>lake</name>
  <Placemark>
	<name>Lake</name>
	<Style><LineStyle><color>ff0000ff</color></LineStyle><PolyStyle><fill>0</fill></PolyStyle></Style>
      <Polygon><outerBoundaryIs><LinearRing><coordinates>8,47 8.1,47.0 8.1,47.1 8.0,47.1 8,47</coordinates></LinearRing></outerBoundaryIs><innerBoundaryIs><LinearRing><coordinates>8.02,47.02 8.03,47.02 8.03,47.03 8.02,47.02</coordinates></LinearRing></innerBoundaryIs><innerBoundaryIs><LinearRing><coordinates>8.06,47.06 8.07,47.06 8.07,47.07 8.06,47.06</coordinates></LinearRing></innerBoundaryIs></Polygon>
  </Placemark>
  <Placemark>
	<name>Two</name>
      <MultiGeometry><Polygon><outerBoundaryIs><LinearRing><coordinates>9,47 9.1,47.0 9.1,47.1 9,47</coordinates></LinearRing></outerBoundaryIs></Polygon><Polygon><outerBoundaryIs><LinearRing><coordinates>9.5,47.0 9.6,47.0 9.6,47.1 9.5,47.0</coordinates></LinearRing></outerBoundaryIs></Polygon></MultiGeometry>
  </Placemark>
</Folder>
</Document></kml>)");
    testutil::TempDir dir;
    // The same rings are written as a GPX file and read with the GPX reader, so both readers are
    // compared on the same coordinates.
    const std::string gpxPath = dir.File("lake.gpx", R"(<?xml version="1.0"?>
<gpx version="1.1" creator="GDAL 3.6.2" xmlns="http://www.topografix.com/GPX/1/1">
<trk><name>Lake</name>
  <trkseg><trkpt lat="47.0" lon="8.0"/><trkpt lat="47.0" lon="8.1"/><trkpt lat="47.1" lon="8.1"/>
    <trkpt lat="47.1" lon="8.0"/><trkpt lat="47.0" lon="8.0"/></trkseg>
  <trkseg><trkpt lat="47.02" lon="8.02"/><trkpt lat="47.02" lon="8.03"/><trkpt lat="47.03" lon="8.03"/>
    <trkpt lat="47.02" lon="8.02"/></trkseg>
  <trkseg><trkpt lat="47.06" lon="8.06"/><trkpt lat="47.06" lon="8.07"/><trkpt lat="47.07" lon="8.07"/>
    <trkpt lat="47.06" lon="8.06"/></trkseg>
</trk>
<trk><name>Two</name>
  <trkseg><trkpt lat="47.0" lon="9.0"/><trkpt lat="47.0" lon="9.1"/><trkpt lat="47.1" lon="9.1"/>
    <trkpt lat="47.0" lon="9.0"/></trkseg>
  <trkseg><trkpt lat="47.0" lon="9.5"/><trkpt lat="47.0" lon="9.6"/><trkpt lat="47.1" lon="9.6"/>
    <trkpt lat="47.0" lon="9.5"/></trkseg>
</trk></gpx>)");
    model::TGPX gpx;
    formats::TGPXFile reader;
    reader.GPXd = &gpx;
    reader.ImportGPXFile(gpxPath);
    ASSERT_TRUE(reader.Loaded);

    ASSERT_TRUE(kml.loaded);
    EXPECT_TRUE(kml.log.empty());
    ASSERT_EQ(kml.doc.trk.Count(), 2);
    ASSERT_EQ(gpx.trk.Count(), 2);
    for (int t = 0; t < 2; ++t) {
        SCOPED_TRACE(t);
        EXPECT_EQ(kml.doc.trk[t]->name, "lake"); // named after the folder, as line strings are
        // "8.1,47.0" in KML and lat="47.0" lon="8.1" in GPX must parse to the same doubles for
        // this exact match.
        EXPECT_EQ(ShapeOf(*kml.doc.trk[t]), ShapeOf(*gpx.trk[t]));
        for (const auto &s : kml.doc.trk[t]->Items())
            EXPECT_EQ(s->First()->HBdepth, 0);
    }
    EXPECT_EQ(kml.doc.wpt.Count(), 0);
}

// Each case: the placemark's geometry, the points of each segment of its track (none:
// no track), and the waypoints it leaves.
TEST(KMLFile, GeometriesAndTheSegmentsTheyGive) {
    // segments lists the point count of each segment of the one expected track; an empty list
    // means no track at all.
    struct Case {
        const char *name, *geometry;
        std::vector<int> segments;
        int waypoints;
    };
    // Open rings get their first point appended to close them, so three tuples give four points.
    // Nested MultiGeometry is read in document order. A Point or a one-tuple line inside it gives
    // a waypoint. A MultiPolygon, though not KML, is still read. Model gives nothing.
    const Case cases[] = {
        {"RingClosedWhenItIsNot",
         "<Polygon><outerBoundaryIs><LinearRing><coordinates>0,0 1,0 1,1</coordinates></LinearRing>"
         "</outerBoundaryIs></Polygon>",
         {4},
         0},
        {"SeveralRingsInOneInnerBoundary",
         "<Polygon><outerBoundaryIs><LinearRing><coordinates>0,0 9,0 9,9 0,0</coordinates>"
         "</LinearRing></outerBoundaryIs><innerBoundaryIs><LinearRing><coordinates>1,1 2,1 2,2"
         "</coordinates></LinearRing><LinearRing><coordinates>5,5 6,5 6,6 5,5</coordinates>"
         "</LinearRing></innerBoundaryIs></Polygon>",
         {4, 4, 4},
         0},
        {"MultiGeometryOfEveryKind",
         "<MultiGeometry><Point><coordinates>3,3</coordinates></Point>"
         "<LineString><coordinates>0,0 1,1</coordinates></LineString>"
         "<MultiGeometry><LineString><coordinates>2,2 3,3 4,4</coordinates></LineString>"
         "<Polygon><outerBoundaryIs><LinearRing><coordinates>0,0 1,0 1,1 0,0</coordinates>"
         "</LinearRing></outerBoundaryIs></Polygon></MultiGeometry></MultiGeometry>",
         {2, 3, 4},
         1},
        {"LoneLinePointInAMultiGeometryIsAWaypoint",
         "<MultiGeometry><LineString><coordinates>0,0</coordinates></LineString>"
         "<LineString><coordinates>0,0 1,1</coordinates></LineString></MultiGeometry>",
         {2},
         1},
        {"LinearRingOnItsOwn",
         "<LinearRing><coordinates>0,0 1,0 1,1</coordinates></LinearRing>",
         {4},
         0},
        {"NotConformantMultiPolygon",
         "<MultiPolygon><Polygon><outerBoundaryIs><LinearRing><coordinates>0,0 0,1 1,1 0,0"
         "</coordinates></LinearRing></outerBoundaryIs></Polygon></MultiPolygon>",
         {4},
         0},
        {"EmptyPolygon",
         "<Polygon><outerBoundaryIs><LinearRing><coordinates> </coordinates>"
         "</LinearRing></outerBoundaryIs></Polygon>",
         {},
         0},
        {"Model", "<Model><Location><longitude>1</longitude></Location></Model>", {}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each geometry is wrapped in folder F and placemark P, so any track must be named F.
        Read r(std::string("<kml><Folder><name>F</name><Placemark><name>P</name>") + c.geometry +
               "</Placemark></Folder></kml>");
        ASSERT_TRUE(r.loaded);
        EXPECT_EQ(r.doc.wpt.Count(), c.waypoints);
        // An empty polygon or a Model must not leave an empty track behind.
        if (c.segments.empty()) {
            EXPECT_EQ(r.doc.trk.Count(), 0);
            continue;
        }
        ASSERT_EQ(r.doc.trk.Count(), 1);
        EXPECT_EQ(r.doc.trk[0]->name, "F");
        std::vector<int> counts;
        for (const auto &s : r.doc.trk[0]->Items())
            counts.push_back(s->Count());
        EXPECT_EQ(counts, c.segments);
        // Every ring ends where it begins.
        for (const auto &s : r.doc.trk[0]->Items())
            if (s->Count() == 4) {
                // Only segments of four points are checked; in these cases those are exactly the
                // rings, and the two- and three-point lines are skipped.
                EXPECT_EQ(s->First()->Longitude, s->Get(3)->Longitude);
                EXPECT_EQ(s->First()->Latitude, s->Get(3)->Latitude);
            }
    }
}

TEST(KMLFile, RecordedTracksKeepTheirTimes) {
    // A gx:Track pairs each when with the coord in the same position; a MultiTrack gives one track
    // with a segment per inner gx:Track.
    Read r(R"(<kml xmlns:gx="http://www.google.com/kml/ext/2.2"><Document><name>Trip</name>
      <Placemark><name>Track</name><gx:Track><altitudeMode>absolute</altitudeMode>
        <when>2014-05-25T18:30:59Z</when><when>2014-05-25T18:31:11Z</when>
        <when>2014-05-25T18:32:12Z</when>
        <gx:coord>8.5 47.25 402.5</gx:coord><gx:coord/><gx:coord>8.6	47.3</gx:coord>
        <gx:angles>0 0 0</gx:angles></gx:Track></Placemark>
      <Placemark><gx:MultiTrack><gx:interpolate>0</gx:interpolate>
        <gx:Track><when>2014-02-30T00:00:00Z</when><when>2014-02-31T00:00:00Z</when>
          <gx:coord>1 2 3</gx:coord><gx:coord>1.5 2.5 3</gx:coord></gx:Track>
        <gx:Track><gx:coord>4 5</gx:coord><gx:coord>6 7</gx:coord><gx:coord>x 7</gx:coord>
        </gx:Track></gx:MultiTrack></Placemark>
      </Document></kml>)");
    ASSERT_TRUE(r.loaded);
    ASSERT_EQ(r.doc.trk.Count(), 2);
    const model::TGPXtrk &one = *r.doc.trk[0];
    // The track is named after the document "Trip", not the placemark "Track".
    EXPECT_EQ(one.name, "Trip");
    ASSERT_EQ(one.Count(), 1);
    const model::TGPXtrkseg &s = *one.First();
    ASSERT_EQ(s.Count(), 2); // the empty coord is left out with its time
    EXPECT_EQ(s.Get(0)->Longitude, 8.5);
    EXPECT_EQ(s.Get(0)->Latitude, 47.25);
    EXPECT_EQ(s.Get(0)->Altitude, 402.5);
    EXPECT_DOUBLE_EQ(s.Get(0)->DateTime, TKMLFile::ISO8601ToDateTime("2014-05-25T18:30:59Z"));
    EXPECT_EQ(s.Get(1)->Latitude, 47.3);
    // "8.6\t47.3" has two values split by a tab, so its altitude is 0.
    EXPECT_EQ(s.Get(1)->Altitude, 0);
    EXPECT_DOUBLE_EQ(s.Get(1)->DateTime, TKMLFile::ISO8601ToDateTime("2014-05-25T18:32:12Z"));
    // A recorded track gives no depth either.
    EXPECT_EQ(s.Get(1)->HBdepth, 0);

    const model::TGPXtrk &multi = *r.doc.trk[1];
    ASSERT_EQ(multi.Count(), 2);
    EXPECT_EQ(multi.Get(0)->Count(), 2);
    EXPECT_EQ(multi.Get(0)->Get(1)->DateTime, 0); // not a date: no time, logged once
    EXPECT_EQ(multi.Get(1)->Count(), 2);          // "x 7" is no position
    EXPECT_EQ(multi.Get(1)->Get(1)->Longitude, 6);
    // The second inner track has no when at all, so its points get time 0.
    EXPECT_EQ(multi.Get(1)->Get(1)->DateTime, 0);
    // Both impossible dates gave a single log line, starting with the document's name.
    ASSERT_EQ(r.log.size(), 1u);
    EXPECT_EQ(r.log[0].rfind("ImportKML: Trip: ", 0), 0u) << r.log[0];

    // KML 2.3 names the same elements without the extension prefix.
    Read plain(R"(<kml xmlns="http://www.opengis.net/kml/2.2" version="2.3"><Placemark><Track>
      <when>2010-05-28T02:02:09Z</when><when>2010-05-28T02:02:35Z</when>
      <coord>-122.207881 37.371915 156.000000</coord><coord>-122.205712 37.373288 152.0</coord>
      </Track></Placemark></kml>)");
    // The unprefixed Track and coord of KML 2.3 read the same as gx:Track and gx:coord.
    ASSERT_EQ(plain.doc.trk.Count(), 1);
    ASSERT_EQ(plain.doc.trk[0]->First()->Count(), 2);
    EXPECT_EQ(plain.doc.trk[0]->First()->Get(1)->Longitude, -122.205712);
    EXPECT_DOUBLE_EQ(plain.doc.trk[0]->First()->Get(1)->DateTime,
                     TKMLFile::ISO8601ToDateTime("2010-05-28T02:02:35Z"));
}
