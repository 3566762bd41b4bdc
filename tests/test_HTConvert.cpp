/*
 * Checks THTConvert, which writes a GPX document's tracks into one fixed-size HT file and reads
 * such files back. Writing puts the first position in the header and each later point in a 6-byte
 * record of big-endian 16-bit easting delta, northing delta and depth, starting at byte 68; each
 * segment ends with three separator records. The count at byte 8 includes the header position.
 * Tests pin the clock through Now so the timestamp bytes are fixed. ReadHTBytes parses an
 * in-memory buffer the way ReadHT parses a file, and every refusal sets ErrorText and leaves no
 * file behind.
 */
#include "formats/HTConvert.h"
#include "support/AtomicFile.h"

#include "DocBuilder.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace fs = std::filesystem;
using formats::THTConvert;
using testutil::S32;
using testutil::TempDir;
using testutil::U16;

namespace {

// Reads field 0 (easting delta), 1 (northing delta) or 2 (depth) of a record as a signed 16-bit
// value; Delta(b, 4, 0) reads the two bytes at offset 68 + 24 = 92.
std::int16_t Delta(const std::string &b, std::size_t record, int field) {
    return static_cast<std::int16_t>(U16(b, 68 + record * 6 + static_cast<std::size_t>(field) * 2));
}

// Fixes Now at a constant so bytes 12..15 are predictable, requires the write to succeed, and
// returns the file's bytes for offset checks.
std::string Written(model::TGPX &doc, const std::string &path, const std::string &name = "Lake") {
    THTConvert c(&doc, name, path);
    c.Now = [] { return 1401626096u; };
    EXPECT_TRUE(c.ConvertToHT());
    return support::ReadWholeFile(path);
}

} // namespace

// Easting is proportional to longitude, 20038297 units at 180°, so 10° gives 10 × 20038297 / 180 =
// 1113238.7, rounded to 1113239; the inverse of a rounded integer is off by a few millionths of a
// degree.
TEST(HTProjection, KnownPositions) {
    EXPECT_EQ(THTConvert::LongitudeToEasting(10), 1113239);
    EXPECT_EQ(THTConvert::LatitudeToNorthing(50), 6413635);
    EXPECT_NEAR(THTConvert::NorthingToLatitude(6413635), 49.9999976, 1e-7);
    EXPECT_NEAR(THTConvert::EastingToLongitude(1113239), 10.0000025, 1e-7);
    EXPECT_EQ(THTConvert::LongitudeToEasting(0), 0);
    EXPECT_EQ(THTConvert::LatitudeToNorthing(0), 0);
    EXPECT_EQ(THTConvert::LongitudeToEasting(-10), -1113239);
    EXPECT_EQ(THTConvert::LatitudeToNorthing(-50), -6413635);
}

TEST(HTWrite, LayoutOfOneSegment) {
    TempDir dir;
    model::TGPX doc;
    testdoc::Track(doc).Segment({{50, 10, 100},
                                 {50.0001, 10.0001, 200.9},
                                 {50.0002, 10.0002, 300},
                                 {50.0003, 10.0003, 400},
                                 {50.0004, 10.0004, 500}});
    // The name is cut to its first 20 bytes, "A track name of more".
    std::string b = Written(doc, dir.Path("a.ht"), "A track name of more than twenty");
    ASSERT_EQ(b.size(), THTConvert::kFileSize);
    EXPECT_EQ(b[0], 1);
    EXPECT_EQ(b[1], 3);
    // The header position plus records 0..3 for points two to five, plus three separator records,
    // gives 8.
    EXPECT_EQ(U16(b, 8), 8u); // 5 points + the separator
    EXPECT_EQ(static_cast<std::uint32_t>(S32(b, 12)), 1401626096u);
    EXPECT_EQ(S32(b, 16), 1113239);
    EXPECT_EQ(S32(b, 20), 6413635);
    EXPECT_EQ(S32(b, 24), THTConvert::LongitudeToEasting(10.0004));
    EXPECT_EQ(S32(b, 32), 1113239); // western bound
    EXPECT_EQ(b.substr(48, 20), "A track name of more");
    EXPECT_EQ(U16(b, 68 + 4), 200u); // depth truncated
    EXPECT_EQ(Delta(b, 0, 0), THTConvert::LongitudeToEasting(10.0001) - 1113239);
    // records 4..6 are the separator
    EXPECT_EQ(U16(b, 68 + 4 * 6), 0x7FFFu);
    EXPECT_EQ(U16(b, 68 + 5 * 6), 0x8000u);
    EXPECT_EQ(U16(b, 68 + 6 * 6), 0u);
    // Everything after the last separator record up to kFileSize stays zero.
    EXPECT_EQ(b.find_first_not_of('\0', 68 + 7 * 6), std::string::npos);
}

TEST(HTWrite, SegmentsTracksAndCounts) {
    TempDir dir;
    model::TGPX doc;
    testdoc::Track(doc).Segment({{50, 10, 1}, {50.001, 10.001, 2}});
    testdoc::Track(doc).Segment({{50.002, 10.002, 3}, {50.003, 10.003, 4}}).Segment({});
    std::string b = Written(doc, dir.Path("b.ht"), "x");
    // Header plus 1 record and 3 separators for the first segment, then 2 records and 3 separators
    // for the second: 10; the empty segment adds nothing.
    EXPECT_EQ(U16(b, 8), 10u);
    // the first record of the second segment is relative to the last point of the first
    EXPECT_EQ(Delta(b, 4, 0),
              THTConvert::LongitudeToEasting(10.002) - THTConvert::LongitudeToEasting(10.001));
    EXPECT_EQ(b.substr(48, 2), std::string("x\0", 2));
    // Writing changes the document: the second track's segments end up in the first.
    EXPECT_EQ(doc.trk[0]->Count(), 3); // all segments gathered into the first track
    EXPECT_EQ(doc.trk[1]->Count(), 0);

    // West of Greenwich and south of the equator, as units in the Americas record.
    model::TGPX south;
    testdoc::Track(south).Segment({{-33.5, -70.25, 5}, {-33.5001, -70.2501, 6}});
    std::string s = Written(south, dir.Path("s.ht"));
    EXPECT_EQ(S32(s, 16), THTConvert::LongitudeToEasting(-70.25));
    EXPECT_LT(S32(s, 20), 0);
}

TEST(HTWrite, WhatCannotBeWrittenWritesNothing) {
    TempDir dir;
    model::TGPX empty;
    testdoc::Track(empty).Segment({});
    THTConvert none(&empty, "x", dir.Path("none.ht"));
    EXPECT_FALSE(none.ConvertToHT());
    EXPECT_EQ(none.ErrorText, ""); // nothing to write is no error

    model::TGPX big;
    testdoc::Pts many;
    for (int i = 0; i < 19997; ++i)
        many.push_back({50 + i * 1e-6, 10, 100});
    testdoc::Track(big).Segment(many).Segment(
        {{50.1, 10, 1}}); // 19998 points + 6 separator records
    std::vector<std::string> log;
    THTConvert tooMany(&big, "x", dir.Path("big.ht"),
                       [&](const std::string &l) { log.push_back(l); });
    EXPECT_FALSE(tooMany.ConvertToHT());
    // The log callback receives the count before the refusal: 19998 points plus two separators of
    // three records each.
    EXPECT_EQ(log, std::vector<std::string>{"HTCOnvert: number of points to write: 20004"});
    EXPECT_EQ(tooMany.ErrorText, "Too much points to write.");

    model::TGPX apart;
    testdoc::Track(apart).Segment({{50, 10, 1}}).Segment({{51, 10, 1}});
    THTConvert far(&apart, "x", dir.Path("far.ht"));
    EXPECT_FALSE(far.ConvertToHT());
    // The limit in the file's own units: on the ground it shrinks toward the poles.
    EXPECT_EQ(far.ErrorText,
              "Tracks more than 32000 Mercator units (about 32 km at the equator, less toward "
              "the poles) apart cannot be written into one HT file.");
    // The two segments lie a degree of latitude apart, about 111 km, far past one record's reach.
    EXPECT_FALSE(
        THTConvert::SegmentsJoin(*apart.trk[0]->First()->Last(), *apart.trk[0]->Last()->First()));
    // None of the three refusals creates its target file.
    EXPECT_FALSE(fs::exists(dir.Path("none.ht")) || fs::exists(dir.Path("big.ht")) ||
                 fs::exists(dir.Path("far.ht")));
}

TEST(HTWrite, SegmentsJoinWithinOneRecordsReach) {
    auto at = [](double lat, double lon) {
        model::TGPXwpt w;
        w.Latitude = lat;
        w.Longitude = lon;
        return w;
    };
    // Inverse of the easting scale, so eastingLon(32000) is the longitude 32000 units east of 0°.
    auto eastingLon = [](double units) { return units * 180 / 20038297.0; };
    const model::TGPXwpt origin = at(47, 0);
    struct Case {
        model::TGPXwpt to;
        bool joins;
    } cases[] = {
        {at(47, 0), true},
        {at(47, eastingLon(32000)), true},
        {at(47, eastingLon(-32000)), true},
        {at(47, eastingLon(32001)), false},
        {at(47.19, 0), true}, // 21.1 km north on the ground, 30972 units
        {at(47.2, 0), false}, // 22.2 km north on the ground, but 32605 units
        {at(47, 1e5), true},  // no file holds it; the writer says so itself
    };
    // Joining is checked both ways; at 47° the limit is inclusive, 32000 units join and 32001 do
    // not, while the northing's Mercator stretch puts 47.2° past the limit although it is nearer
    // on the ground than 32000 m.
    for (const Case &c : cases) {
        EXPECT_EQ(THTConvert::SegmentsJoin(origin, c.to), c.joins)
            << c.to.Latitude << " " << c.to.Longitude;
        EXPECT_EQ(THTConvert::SegmentsJoin(c.to, origin), c.joins);
    }
}

// A single step of about 55 km is more than a 16-bit delta can hold, so the writer breaks it into
// several records.
TEST(HTWrite, LongStepsInsideASegmentAreSplit) {
    TempDir dir;
    model::TGPX doc;
    testdoc::Track(doc).Segment(
        {{50, 10, 100}, {50.5, 10.5, 300}}); // about 55 km in each direction
    std::string b = Written(doc, dir.Path("long.ht"));
    const unsigned n = U16(b, 8);
    EXPECT_GT(n, 5u);
    // r runs over every record except the last three, which are the separator markers whose values
    // need not be deltas.
    for (unsigned r = 0; r + 3 < n - 1; ++r) {
        EXPECT_LE(std::abs(Delta(b, r, 0)), 32000);
        EXPECT_LE(std::abs(Delta(b, r, 1)), 32000);
    }
    model::TGPX back;
    THTConvert reader(&back, "", dir.Path("long.ht"));
    ASSERT_TRUE(reader.ReadHT());
    const model::TGPXtrkseg &s = *back.trk[0]->First();
    EXPECT_NEAR(s.Last()->Latitude, 50.5, 1e-4);
    EXPECT_NEAR(s.Last()->Longitude, 10.5, 1e-4);
    EXPECT_EQ(s.Last()->HBdepth, 300);
}

TEST(HTRead, RoundTripGivesTheSegmentsBack) {
    TempDir dir;
    model::TGPX doc;
    testdoc::Track(doc)
        .Segment({{47.1, 8.1, 350.7}, {47.1001, 8.1002, 351.2}, {47.1003, 8.1001, 0}})
        .Segment({{47.2, 8.2, 12}});
    Written(doc, dir.Path("rt.ht"), "Survey");
    model::TGPX back;
    // The name passed to the reader is prepended to the name stored in the file.
    THTConvert reader(&back, "Name: ", dir.Path("rt.ht"));
    ASSERT_TRUE(reader.ReadHT());
    EXPECT_EQ(reader.sTrackName, "Name: Survey");
    ASSERT_EQ(back.trk.Count(), 1);
    const model::TGPXtrk &t = *back.trk[0];
    EXPECT_EQ(t.name, "Name: Survey");
    // The trailing separator ends the second segment without opening an empty third one.
    ASSERT_EQ(t.Count(), 2);
    ASSERT_EQ(t[0]->Count(), 3);
    ASSERT_EQ(t[1]->Count(), 1);
    EXPECT_NEAR(t[0]->Get(0)->Latitude, 47.1, 1e-5);
    // The header holds a position but no depth, so the 350.7 of the first point is lost; later
    // depths are truncated, 351.2 to 351.
    EXPECT_EQ(t[0]->Get(0)->HBdepth, 0); // the first position carries no depth
    EXPECT_EQ(t[0]->Get(1)->HBdepth, 351);
    EXPECT_NEAR(t[0]->Get(2)->Longitude, 8.1001, 1e-5);
    EXPECT_NEAR(t[1]->Get(0)->Latitude, 47.2, 1e-5);
    EXPECT_EQ(t[1]->Get(0)->HBdepth, 12);
    EXPECT_TRUE(back.trk.filled);
}

// A damaged file's easting can reach past 180° of longitude; such points are skipped and
// the ones back on the globe read on.
TEST(HTRead, PointsPastTheDateLineAreSkipped) {
    std::string b(THTConvert::kFileSize, '\0');
    b[0] = 1;
    b[1] = 3;
    // Byte 9 is the low byte of the big-endian count; bytes 16..19 below hold the starting
    // easting, most significant byte first.
    b[9] = 4;                                // the header's position and three records
    const std::int32_t east = 20038297 - 10; // 10 m short of 180° east
    for (int i = 0; i < 4; ++i)
        b[16 + i] = static_cast<char>(static_cast<std::uint32_t>(east) >> (24 - 8 * i));
    auto record = [&](int i, std::int16_t dE, std::uint16_t depth) {
        // Each record is laid out big-endian: easting delta at +0, northing delta left at zero,
        // depth at +4.
        const std::size_t at = THTConvert::kHeaderSize + static_cast<std::size_t>(i) * 6;
        b[at] = static_cast<char>(static_cast<std::uint16_t>(dE) >> 8);
        b[at + 1] = static_cast<char>(dE & 0xFF);
        b[at + 4] = static_cast<char>(depth >> 8);
        b[at + 5] = static_cast<char>(depth & 0xFF);
    };
    record(0, 20, 100);  // 10 m past 180°
    record(1, -20, 200); // back
    record(2, -20, 300);
    model::TGPX doc;
    std::vector<std::string> log;
    THTConvert reader(&doc, "", "f.ht", [&](const std::string &line) { log.push_back(line); });
    ASSERT_TRUE(reader.ReadHTBytes(b));
    const model::TGPXtrkseg &s = *doc.trk[0]->First();
    // The header point and records 1 and 2 survive; record 0, 10 m past 180°, is dropped, and
    // record 1's delta is still applied from it, bringing the position back onto the globe.
    ASSERT_EQ(s.Count(), 3);
    EXPECT_EQ(s[1]->HBdepth, 200);
    EXPECT_EQ(s[2]->HBdepth, 300);
    EXPECT_LE(s[1]->Longitude, 180);
    EXPECT_EQ(log, std::vector<std::string>{"1 point with a position beyond 90° of latitude or "
                                            "180° of longitude skipped"});
}

// A size other than kFileSize, an all-zero header or a count of 65535 is refused with no track
// added; counts from 0 to 21836 read into one track of one segment holding exactly that many
// points, the header position included.
TEST(HTRead, HeadersThatAreNotHTFiles) {
    std::string valid(THTConvert::kFileSize, '\0');
    valid[0] = 1;
    valid[1] = 3;
    auto withCount = [&](unsigned n) {
        std::string b = valid;
        b[8] = static_cast<char>(n >> 8);
        b[9] = static_cast<char>(n & 0xFF);
        return b;
    };
    struct Case {
        std::string bytes;
        const char *message; // nullptr: reads
        int points;
    } cases[] = {
        {valid.substr(1), "f.ht: wrong file size.", 0},
        {"", "f.ht: wrong file size.", 0},
        {std::string(THTConvert::kFileSize, '\0'), "f.ht: error in file header.", 0},
        {withCount(65535), "f.ht: error in file header.", 0},
        {withCount(0), nullptr, 0},
        {withCount(1), nullptr, 1},
        {withCount(21836), nullptr, 21836}, // every record the file can hold
    };
    for (const Case &c : cases) {
        model::TGPX doc;
        THTConvert reader(&doc, "", "f.ht");
        bool ok = reader.ReadHTBytes(c.bytes);
        EXPECT_EQ(ok, c.message == nullptr);
        if (c.message) {
            EXPECT_EQ(reader.ErrorText, c.message);
            EXPECT_EQ(doc.trk.Count(), 0);
        } else {
            ASSERT_EQ(doc.trk.Count(), 1);
            ASSERT_EQ(doc.trk[0]->Count(), 1);
            EXPECT_EQ(doc.trk[0]->First()->Count(), c.points);
        }
    }
}
