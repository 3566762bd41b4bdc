/*
 * Exercises the shapefile reader by building main files and dBASE tables byte by byte, feeding
 * them to TShapefile and checking the records, messages and log lines it keeps. ShpBuilder and
 * BuildDbf write each format's headers and records, with overrides for lengths and counts so that
 * corrupt and hostile files can be made. Loaded routes the reader's log callback into a vector the
 * tests can search. A typical path reads the shapes (LoadSHP from disk or ReadSHP from bytes),
 * then the table, joins a table column as depths with JoinDBFOK, and turns the records into tracks
 * with MakeGPX. The last groups cover the UTM coordinate import and the depth preview and join.
 */
#include "formats/ShapefileImport.h"
#include "formats/shapefile.h"
#include "support/AtomicFile.h"

#include "TestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

using formats::TShapefile;
using support::BoxKind;
using support::TMessages;

namespace {
// Keeps only the texts of the reader's messages, so a test can compare all of them in one
// assertion whatever their kind.
std::vector<std::string> Texts(const TMessages &messages) {
    std::vector<std::string> out;
    for (const support::TMessage &m : messages)
        out.push_back(m.Text);
    return out;
}
} // namespace
using testutil::TempDir;

namespace {

// Writes v least significant byte first. Shapefile content fields and all dBASE numbers use this
// order.
void PutLE32(std::string &b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b += static_cast<char>((v >> (8 * i)) & 0xFF);
}
// Most significant byte first, as the shapefile file header's leading fields and every record
// header need.
void PutBE32(std::string &b, std::uint32_t v) {
    for (int i = 3; i >= 0; --i)
        b += static_cast<char>((v >> (8 * i)) & 0xFF);
}
// 16-bit little-endian, for the dBASE header size and record size.
void PutLE16(std::string &b, std::uint16_t v) {
    b += static_cast<char>(v & 0xFF);
    b += static_cast<char>(v >> 8);
}
// Copies the double's bits into an integer and writes the low 32 bits, then the high 32 bits,
// little-endian. This gives the IEEE 754 little-endian layout on any host.
void PutF64(std::string &b, double d) {
    std::uint64_t u;
    std::memcpy(&u, &d, 8);
    PutLE32(b, static_cast<std::uint32_t>(u));
    PutLE32(b, static_cast<std::uint32_t>(u >> 32));
}

struct XY {
    double x, y;
};

// Builds a main file: records are added as content; the header's FileLen is the real
// length unless overridden.
class ShpBuilder {
  public:
    // shapeType goes into the file header only; records may carry other types, which the reader
    // stores per record.
    explicit ShpBuilder(std::int32_t shapeType) : shapeType_(shapeType) {}

    // Writes the eight-byte record header big-endian: the record number, then the content length
    // in 16-bit words. By default that is content.size() / 2, so an 80-byte content gives 40.
    // Passing words states a wrong length while the content stays as given.
    ShpBuilder &Record(std::int32_t number, const std::string &content,
                       std::optional<std::int32_t> words = std::nullopt) {
        PutBE32(records_, static_cast<std::uint32_t>(number));
        PutBE32(records_, static_cast<std::uint32_t>(
                              words.value_or(static_cast<std::int32_t>(content.size() / 2))));
        records_ += content;
        return *this;
    }
    ShpBuilder &Poly(std::int32_t number, const std::vector<std::int32_t> &parts,
                     const std::vector<XY> &points, std::int32_t recordType = 3) {
        return Record(number, PolyContent(recordType, parts, points));
    }
    // Appends bytes with no record header, for record tails and records cut short.
    ShpBuilder &Raw(const std::string &bytes) {
        records_ += bytes;
        return *this;
    }

    // Lays out a poly record's content: type, a box written as 0, 1, 2, 3, the part count, the
    // point count, the part indexes, then x and y for each point. One part with two points takes 4
    // + 32 + 4 + 4 + 4 + 32 = 80 bytes. numParts and numPoints override the stored counts without
    // changing what follows, so counts can disagree with the bytes.
    static std::string PolyContent(std::int32_t type, const std::vector<std::int32_t> &parts,
                                   const std::vector<XY> &points,
                                   std::optional<std::int32_t> numParts = std::nullopt,
                                   std::optional<std::int32_t> numPoints = std::nullopt) {
        std::string c;
        PutLE32(c, static_cast<std::uint32_t>(type));
        // The third of these values comes back as Box.Xmax.
        for (double d : {0.0, 1.0, 2.0, 3.0})
            PutF64(c, d);
        PutLE32(c, static_cast<std::uint32_t>(numParts.value_or(static_cast<int>(parts.size()))));
        PutLE32(c, static_cast<std::uint32_t>(numPoints.value_or(static_cast<int>(points.size()))));
        for (std::int32_t p : parts)
            PutLE32(c, static_cast<std::uint32_t>(p));
        for (const XY &p : points) {
            PutF64(c, p.x);
            PutF64(c, p.y);
        }
        return c;
    }
    // Type, then x and y: 20 bytes.
    static std::string PointContent(std::int32_t type, double x, double y) {
        std::string c;
        PutLE32(c, static_cast<std::uint32_t>(type));
        PutF64(c, x);
        PutF64(c, y);
        return c;
    }
    // Only a type of 0, which the reader treats as a Null record.
    static std::string NullContent() {
        std::string c;
        PutLE32(c, 0);
        return c;
    }

    // Prepends the 100-byte header. First come file code 9994, five zero words and the file length
    // in 16-bit words, all big-endian. Then version 1000, the shape type and a zero box of eight
    // doubles, little-endian. By default the length is the real one: a file with no records gives
    // 100 / 2 = 50. fileLenWords lets a test claim more or less than is present.
    std::string Build(std::optional<std::int32_t> fileLenWords = std::nullopt) const {
        std::string h;
        PutBE32(h, 9994);
        for (int i = 0; i < 5; ++i)
            PutBE32(h, 0);
        PutBE32(h, static_cast<std::uint32_t>(fileLenWords.value_or(
                       static_cast<std::int32_t>((100 + records_.size()) / 2))));
        PutLE32(h, 1000);
        PutLE32(h, static_cast<std::uint32_t>(shapeType_));
        for (int i = 0; i < 8; ++i)
            PutF64(h, 0);
        return h + records_;
    }

  private:
    std::int32_t shapeType_;
    // Record headers and contents in order. Build derives the file length from the size of this
    // string, so a copied and extended builder still yields a consistent file.
    std::string records_;
};

struct DbfField {
    std::string name; // up to 11 bytes, zero padded
    char type;
    // length is the bytes per value in each record. decimals goes into the descriptor byte after
    // it, and the reader logs it as "Count".
    std::uint8_t length, decimals;
};

// Builds a table; each record is its flag byte followed by the fields' bytes.
std::string BuildDbf(const std::vector<DbfField> &fields, const std::vector<std::string> &records,
                     std::optional<std::uint32_t> numRecords = std::nullopt,
                     bool terminator = true) {
    std::string b;
    b += '\x03';
    b += "\x7C\x01\x01";
    // NumRecords comes from records unless overridden, which lets a test claim rows that are not
    // there.
    PutLE32(b, numRecords.value_or(static_cast<std::uint32_t>(records.size())));
    // Record size is one flag byte plus each field's length: 1 + 6 + 8 = 15 for kTwoFields.
    std::uint16_t recordSize = 1;
    for (const DbfField &f : fields)
        recordSize = static_cast<std::uint16_t>(recordSize + f.length);
    // Header size is 32 bytes of table header, 32 per descriptor and one terminator byte: 32 + 64
    // + 1 = 97 for two fields. It counts the terminator even when terminator is false.
    PutLE16(b, static_cast<std::uint16_t>(32 + 32 * fields.size() + 1));
    PutLE16(b, recordSize);
    // Pads the table header out to 32 bytes.
    b.append(20, '\0');
    // Each descriptor takes 32 bytes: an 11-byte name, the type, 4 zero bytes, length, decimals
    // and 14 zero bytes.
    for (const DbfField &f : fields) {
        std::string d = f.name;
        d.resize(11, '\0');
        d += f.type;
        d.append(4, '\0');
        d += static_cast<char>(f.length);
        d += static_cast<char>(f.decimals);
        d.append(14, '\0');
        b += d;
    }
    if (terminator)
        b += '\x0D';
    for (const std::string &r : records)
        b += r;
    return b;
}

// The callback captures this, so a Loaded must stay where it was made. A copy would keep logging
// into the original's vector, so each test declares it in place.
struct Loaded {
    std::vector<std::string> log;
    TShapefile shp{[this](const std::string &line) { log.push_back(line); }};
};

std::vector<double> Xs(const formats::TPolyLine &line) {
    std::vector<double> out;
    for (const formats::TPunktXY &p : line.Points)
        out.push_back(p.X);
    return out;
}

// Matches a whole log line exactly.
bool Logged(const Loaded &l, const std::string &line) {
    return std::find(l.log.begin(), l.log.end(), line) != l.log.end();
}

} // namespace

// ---- main file ----

TEST(ShapefileSHP, PolylinesWithTwoPartsBecomeOneSegmentEach) {
    ShpBuilder b(3);
    // Record 2 has parts starting at 0 and 2, so its four points form two parts. Record 3 is typed
    // 5 inside a type-3 file.
    b.Poly(1, {0}, {{1, 10}, {2, 20}})
        .Poly(2, {0, 2}, {{3, 30}, {4, 40}, {5, 50}, {6, 60}})
        // The record's own type is stored, not used to decide how it is read.
        .Poly(3, {0}, {{7, 70}, {8, 80}}, 5);
    TempDir dir;
    const std::string path = dir.File("lake.shp", b.Build());

    Loaded l;
    // LoadSHP reads from disk and records the path; ReadSHP, used elsewhere, parses bytes only.
    l.shp.LoadSHP(path);
    EXPECT_EQ(l.shp.Filename_SHP, path);
    EXPECT_TRUE(l.shp.Messages.empty());
    // The log line has two spaces between the count and the word, as the reader writes it.
    EXPECT_TRUE(Logged(l, "Loaded 3  Polylines"));
    ASSERT_EQ(l.shp.PolyLinien.size(), 3u);
    const formats::TPolyLine &second = l.shp.PolyLinien[1];
    EXPECT_EQ(second.NumParts, 2);
    EXPECT_EQ(second.NumPoints, 4);
    EXPECT_EQ(second.Parts, (std::vector<std::int32_t>{0, 2}));
    EXPECT_EQ(Xs(second), (std::vector<double>{3, 4, 5, 6}));
    EXPECT_EQ(second.Points[3].Y, 60);
    EXPECT_EQ(second.Box.Xmax, 2.0);
    EXPECT_EQ(l.shp.PolyLinien[2].ShapeType, 5);
    EXPECT_EQ(l.shp.FileHeader.FileCode, 9994);
    EXPECT_EQ(l.shp.FileHeader.ShapeType, 3);

    // Depth is set by hand here, as the table join would set it. MakeGPX copies it to every point
    // of that record.
    l.shp.PolyLinien[1].Depth = 350;
    model::TGPX gpx;
    l.shp.MakeGPX(&gpx);
    l.shp.MakeGPX(nullptr); // absent document: nothing happens
    // All records go into a single track named after the main file, with one segment per record
    // whatever its part count. So record 2's two parts become one four-point segment.
    ASSERT_EQ(gpx.trk.Count(), 1);
    EXPECT_TRUE(gpx.trk.filled);
    const model::TGPXtrk *trk = gpx.trk[0];
    EXPECT_EQ(trk->name, "lake.shp");
    ASSERT_EQ(trk->Count(), 3);
    const model::TGPXtrkseg *seg = trk->trkseg(1);
    ASSERT_EQ(seg->Count(), 4);
    // X becomes longitude and Y latitude.
    EXPECT_EQ(seg->trkpt(2)->Longitude, 5);
    EXPECT_EQ(seg->trkpt(2)->Latitude, 50);
    EXPECT_EQ(seg->trkpt(2)->HBdepth, 350);
    EXPECT_EQ(trk->trkseg(0)->trkpt(0)->HBdepth, 0);
    // MakeGPX gives points their depth but leaves the segment's maxdepth at 0.
    EXPECT_EQ(seg->maxdepth, 0);
}

TEST(ShapefileSHP, PolygonRingsKeepTheirClosingPoints) {
    ShpBuilder b(5);
    // Two rings: the first four points close back on (0, 0) and the last three on (5, 5). No point
    // is dropped or added.
    b.Poly(1, {0, 4}, {{0, 0}, {1, 0}, {1, 1}, {0, 0}, {5, 5}, {6, 5}, {5, 5}});
    Loaded l;
    l.shp.ReadSHP(b.Build());
    ASSERT_EQ(l.shp.PolyLinien.size(), 1u);
    EXPECT_EQ(Xs(l.shp.PolyLinien[0]), (std::vector<double>{0, 1, 1, 0, 5, 6, 5}));
    EXPECT_EQ(l.shp.PolyLinien[0].Parts, (std::vector<std::int32_t>{0, 4}));
}

TEST(ShapefileSHP, NullEmptyAndLongRecordsDoNotThrowLaterRecordsOutOfStep) {
    // An 80-byte poly content followed by 16 more bytes that the record length covers. The reader
    // must move to the next record by the stated length, not by what it parsed.
    std::string withTail = ShpBuilder::PolyContent(3, {0}, {{3, 3}, {4, 4}});
    withTail.append(16, '\x7F'); // e.g. measures after the points: skipped
    ShpBuilder b(3);
    b.Poly(1, {0}, {{1, 1}, {2, 2}})
        .Record(2, ShpBuilder::NullContent())
        .Record(3, "")
        .Record(4, withTail)
        .Record(0, "") // zero padding at the end of a file reads as empty records
        .Poly(5, {0}, {{5, 5}, {6, 6}});
    Loaded l;
    l.shp.ReadSHP(b.Build());
    EXPECT_TRUE(l.shp.Messages.empty());
    // Only records 1, 4 and 5 hold points, so the count is 3.
    EXPECT_TRUE(Logged(l, "Loaded 3  Polylines"));
    // The Null and the empty record keep their places, so entry i is still record i + 1.
    ASSERT_EQ(l.shp.PolyLinien.size(), 5u);
    EXPECT_TRUE(l.shp.PolyLinien[1].Null && l.shp.PolyLinien[2].Null);
    EXPECT_TRUE(l.shp.PolyLinien[1].Points.empty());
    EXPECT_EQ(Xs(l.shp.PolyLinien[3]), (std::vector<double>{3, 4}));
    // The record numbered 0 adds no entry, so index 4 is record 5.
    EXPECT_EQ(Xs(l.shp.PolyLinien[4]), (std::vector<double>{5, 6}));
    model::TGPX lines;
    l.shp.MakeGPX(&lines); // and make no segment
    // Null and empty records add no segment: three segments for the three records with points.
    EXPECT_EQ(lines.trk[0]->Count(), 3);

    ShpBuilder points(1);
    points.Record(7, ShpBuilder::PointContent(1, 10, 20))
        .Record(8, ShpBuilder::NullContent())
        .Record(9, ShpBuilder::PointContent(1, 30, 40));
    Loaded p;
    p.shp.ReadSHP(points.Build());
    EXPECT_TRUE(p.shp.Messages.empty());
    ASSERT_EQ(p.shp.Punkte.size(), 2u);
    // ID is the record number, 9, not the point's place in Punkte.
    EXPECT_EQ(p.shp.Punkte[1].ID, 9);
    EXPECT_EQ(p.shp.Punkte[1].X, 30);
    EXPECT_EQ(p.shp.Punkte[1].Y, 40);
    EXPECT_TRUE(Logged(p, "Loaded 2  Points"));
    ASSERT_EQ(p.shp.PolyLinien.size(), 3u); // the Null point keeps its row too
    EXPECT_TRUE(p.shp.PolyLinien[1].Null);
    model::TGPX gpx;
    p.shp.MakeGPX(&gpx);
    ASSERT_EQ(gpx.trk.Count(), 1);
    // Two segments, one for each point record that is not Null.
    EXPECT_EQ(gpx.trk[0]->Count(), 2);
}

TEST(ShapefileSHP, UnsupportedShapeTypeWarnsOncePerRecord) {
    ShpBuilder b(31); // MultiPatch
    // Contents of 120 and 88 bytes that the reader does not parse; it skips each by its stated
    // length.
    b.Record(1, std::string(120, '\x01')).Record(2, std::string(88, '\x02'));
    Loaded l;
    l.shp.ReadSHP(b.Build());
    // One warning per record, not one per file.
    ASSERT_EQ(l.shp.Messages.size(), 2u);
    for (const support::TMessage &s : l.shp.Messages) {
        EXPECT_EQ(s.Kind, BoxKind::Warning);
        EXPECT_EQ(s.Text, "Skipping unsupported structure");
    }
    EXPECT_TRUE(l.shp.PolyLinien.empty());
    EXPECT_TRUE(Logged(l, "Loaded 0  Polylines"));
    model::TGPX gpx;
    l.shp.MakeGPX(&gpx);
    // MakeGPX still makes the track, with no segments.
    EXPECT_EQ(gpx.trk[0]->Count(), 0);
}

TEST(ShapefileSHP, HeaderOnlyOrShorterFiles) {
    Loaded shortHeader;
    // 99 bytes is one byte short of the header.
    shortHeader.shp.ReadSHP(ShpBuilder(3).Build().substr(0, 99));
    EXPECT_EQ(Texts(shortHeader.shp.Messages), std::vector<std::string>{"Invalid ESRI shape file"});
    EXPECT_EQ(shortHeader.shp.Messages[0].Kind, BoxKind::Error);

    Loaded headerOnly;
    // A length of 50 words is 100 bytes, the header alone. With no record to read, the reader
    // reports element 0 and logs no count.
    headerOnly.shp.ReadSHP(ShpBuilder(3).Build(50));
    EXPECT_EQ(Texts(headerOnly.shp.Messages),
              std::vector<std::string>{"Error while reading element at 0"});
    EXPECT_TRUE(headerOnly.shp.PolyLinien.empty());
    EXPECT_FALSE(Logged(headerOnly, "Loaded 0  Polylines"));
}

// Corrupt and hostile records: the message names the record most recently read, what
// came before stays, the record that failed leaves an entry without points, and nothing
// is read outside the buffer or allocated from the bad counts.
struct CorruptCase {
    const char *name;
    std::string file;
    // The single message expected.
    std::string message;
    std::size_t polylines; // including the failed record's empty entry
};

// Every case starts from one good record 1, with x values 1 and 2, and appends bytes after it. So
// PolyLinien[0] must survive each failure.
std::vector<CorruptCase> CorruptCases() {
    const std::vector<XY> two = {{1, 1}, {2, 2}};
    ShpBuilder good(3);
    good.Poly(1, {0}, two);
    std::vector<CorruptCase> cases;
    auto add = [&](const char *name, const std::string &records, const char *message,
                   std::size_t polylines, std::optional<std::int32_t> fileLen = std::nullopt) {
        // Copying the builder copies records_, which leaves good unchanged for the next case.
        ShpBuilder b = good;
        b.Raw(records);
        cases.push_back({name, b.Build(fileLen), message, polylines});
    };
    // Builds a one-record file and drops its 100-byte header, leaving the record header and
    // content to splice in with Raw.
    auto record = [](std::int32_t number, const std::string &content,
                     std::optional<std::int32_t> words = std::nullopt) {
        ShpBuilder r(3);
        r.Record(number, content, words);
        return r.Build().substr(100);
    };
    const std::string second = ShpBuilder::PolyContent(3, {0}, two);

    // Only 60 of the second record's 80 content bytes follow its header, and the stated file
    // length claims more than is there.
    add("EndsInsideContent", record(2, second).substr(0, 8 + 60),
        "Error while reading element at 2", 2, (100 + 112 + 8 + 112) / 2);
    // There is no second record, yet the file length claims 2000 bytes. Record 1 was the last one
    // read, so the message names 1.
    add("FileLenBeyondEnd", "", "Error while reading element at 1", 1, 1000);
    // Five bytes of a record header: record number 2 is present but its length is cut, and the
    // message still names record 1.
    add("EndsInsideRecordHeader", std::string("\0\0\0\x02\0", 5),
        "Error while reading element at 1", 1, 200);
    // A content length of −8 words.
    add("NegativeContentLength", record(2, second, -8), "Error while reading element at 2", 2);
    // 0x7FFFFFFF words, far beyond the file.
    add("HugeContentLength", record(2, second, 0x7FFFFFFF), "Error while reading element at 2", 2);
    // The point count says 0x7FFFFFFF while only two points follow.
    add("HugePointCount", record(2, ShpBuilder::PolyContent(3, {0}, two, 1, 0x7FFFFFFF)),
        "Error while reading element at 2", 2);
    // 0x40000000 indexes of four bytes each make 2^32 bytes, a size that is 0 modulo 2^32.
    add("HugePartCount", record(2, ShpBuilder::PolyContent(3, {0}, two, 0x40000000, 2)),
        "Error while reading element at 2", 2);
    // Zero parts with two points.
    add("NoParts", record(2, ShpBuilder::PolyContent(3, {}, two)),
        "Error while reading element at 2", 2);
    // One part and zero points.
    add("NoPoints", record(2, ShpBuilder::PolyContent(3, {0}, {})),
        "Error while reading element at 2", 2);
    // Both counts are −1.
    add("NegativeCounts", record(2, ShpBuilder::PolyContent(3, {0}, two, -1, -1)),
        "Error while reading element at 2", 2);
    // The points would fit the file, but not the record's own content length.
    add("PointsBeyondContentLength",
        record(2, second, 60) + record(3, ShpBuilder::PolyContent(3, {0}, two)).substr(60),
        "Error while reading element at 2", 2);
    // 30 bytes, fewer than the 44 a poly header needs before any index or point.
    add("ContentShorterThanHeader", record(2, std::string(30, '\x03')),
        "Error while reading element at 2", 2);
    return cases;
}

TEST(ShapefileSHP, CorruptRecordsShowTheElementMessageAndKeepWhatWasRead) {
    for (const CorruptCase &c : CorruptCases()) {
        SCOPED_TRACE(c.name);
        Loaded l;
        l.shp.ReadSHP(c.file);
        EXPECT_EQ(Texts(l.shp.Messages), std::vector<std::string>{c.message});
        ASSERT_EQ(l.shp.PolyLinien.size(), c.polylines);
        EXPECT_EQ(Xs(l.shp.PolyLinien[0]), (std::vector<double>{1, 2}));
        if (c.polylines > 1) {
            EXPECT_TRUE(l.shp.PolyLinien.back().Points.empty());
        }
        // The "Loaded" line is written only after a whole file has been read, so any failure
        // leaves the log empty.
        EXPECT_TRUE(l.log.empty());
    }
}

TEST(ShapefileSHP, PartIndexesAreKeptAsStored) {
    ShpBuilder b(3);
    // Index 7 lies past the two points and −3 is negative; both are stored unchanged.
    b.Poly(1, {0, 7, -3}, {{1, 1}, {2, 2}});
    Loaded l;
    l.shp.ReadSHP(b.Build());
    ASSERT_EQ(l.shp.PolyLinien.size(), 1u);
    EXPECT_EQ(l.shp.PolyLinien[0].Parts, (std::vector<std::int32_t>{0, 7, -3}));
    model::TGPX gpx;
    l.shp.MakeGPX(&gpx);
    // MakeGPX ignores the indexes and makes one segment of both points.
    EXPECT_EQ(gpx.trk[0]->trkseg(0)->Count(), 2);
}

TEST(ShapefileSHP, MissingFileRaisesTheFileError) {
    TempDir dir;
    Loaded l;
    // FileError is thrown for the absent .shp and .dbf alike.
    EXPECT_THROW(l.shp.LoadSHP(dir.Path("no-such-file.shp")), support::FileError);
    EXPECT_THROW(l.shp.LoadDBF(dir.Path("no-such-file.dbf")), support::FileError);
}

// ---- points and shapes with Z or measures ----

namespace {

// The content of a record of any point or poly type: the 2-D shape, then for the Z types
// the Z range and values, then, when `measures`, an M range and values (always after Z).
std::string ShapeContent(std::int32_t type, const std::vector<std::int32_t> &parts,
                         const std::vector<XY> &points, const std::vector<double> &z,
                         bool measures) {
    std::string c;
    // Point types 1, 11 and 21 have no box: just one x and y after the type.
    const bool single = type == 1 || type == 11 || type == 21;
    // Multi-point types 8, 18 and 28 have a box and a point count, but no part count or indexes.
    const bool multi = type == 8 || type == 18 || type == 28;
    if (single) {
        c = ShpBuilder::PointContent(type, points[0].x, points[0].y);
    } else {
        c = ShpBuilder::PolyContent(type, parts, points);
        if (multi) // no part count and no part indexes
            c = c.substr(0, 36) + c.substr(40, 4) + c.substr(44 + 4 * parts.size());
    }
    if (!z.empty()) {
        // Poly and multi-point types store a Z range, here −1 and 1, before the values; a single
        // point stores its Z alone.
        if (!single)
            for (double d : {-1.0, 1.0})
                PutF64(c, d);
        for (double d : z)
            PutF64(c, d);
    }
    if (measures) {
        // An M range of 0 and 9, then values 1e6 + i. These are large enough to show up if the
        // reader took them for coordinates or Z.
        if (!single)
            for (double d : {0.0, 9.0})
                PutF64(c, d);
        for (std::size_t i = 0; i < points.size(); ++i)
            PutF64(c, 1e6 + static_cast<double>(i));
    }
    return c;
}

// Depths of every point, in track and segment order.
std::vector<std::int32_t> DepthsOf(const model::TGPXtrk &t) {
    std::vector<std::int32_t> out;
    for (const auto &s : t.Items())
        for (const auto &p : s->Items())
            out.push_back(static_cast<std::int32_t>(p->HBdepth));
    return out;
}

std::vector<int> SegmentSizes(const model::TGPXtrk &t) {
    std::vector<int> out;
    for (const auto &s : t.Items())
        out.push_back(s->Count());
    return out;
}

} // namespace

// Every point type: three records (a point or multi-point of two, a Null, another), each
// point a sounding of its own with its record's depth from the table, or with the Z
// option its own Z. Measures, optional after Z, are passed over.
TEST(ShapefileSHP, PointFilesGiveASoundingPerPoint) {
    struct Case {
        std::int32_t type;
        bool multi, z, measures;
    };
    // Types 11 and 18 appear with and without M, since M is optional after Z. Types 21 and 28
    // carry M without Z.
    const Case cases[] = {{1, false, false, false}, {11, false, true, true},
                          {11, false, true, false}, {21, false, false, true},
                          {8, true, false, false},  {18, true, true, true},
                          {18, true, true, false},  {28, true, false, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "type " << c.type << (c.measures ? " with M" : ""));
        const std::vector<XY> first =
            c.multi ? std::vector<XY>{{8.1, 47.1}, {8.2, 47.2}} : std::vector<XY>{{8.1, 47.1}};
        const std::vector<double> firstZ =
            c.multi ? std::vector<double>{-2.5, -3.25} : std::vector<double>{-2.5};
        ShpBuilder b(c.type);
        b.Record(1,
                 ShapeContent(c.type, {}, first, c.z ? firstZ : std::vector<double>{}, c.measures))
            .Record(2, ShpBuilder::NullContent())
            .Record(3, ShapeContent(c.type, {}, {{8.3, 47.3}},
                                    c.z ? std::vector<double>{1.0} : std::vector<double>{},
                                    c.measures));
        TempDir dir;
        Loaded l;
        l.shp.LoadSHP(dir.File("buoys.shp", b.Build()));
        // One numeric column with one decimal, holding 4.5, 9.0 and 12.0, one row per record
        // including Null record 2. Each string's first byte is the record flag.
        l.shp.ReadDBF(BuildDbf({{"DEPTH", 'N', 6, 1}}, {"    4.5", "    9.0", "   12.0"}));
        EXPECT_TRUE(l.shp.Messages.empty());
        EXPECT_TRUE(l.shp.IsPointFile());
        EXPECT_EQ(l.shp.HasZ(), c.z);
        const std::size_t n = first.size() + 1;
        EXPECT_TRUE(Logged(l, "Loaded " + std::to_string(n) + "  Points"));
        TMessages shown;
        // Column 0 scaled by 100: 4.5 becomes 450 and 12.0 becomes 1200. The Null row's 900 goes
        // to no point.
        ASSERT_TRUE(formats::JoinDBFOK(l.shp, 0, "100", shown));

        model::TGPX table;
        l.shp.MakeGPX(&table);
        ASSERT_EQ(table.trk.Count(), 1);
        EXPECT_EQ(table.trk[0]->name, "buoys.shp");
        // Every point is its own one-point segment: three for a multi-point of two, two otherwise.
        EXPECT_EQ(SegmentSizes(*table.trk[0]), std::vector<int>(n, 1));
        std::vector<std::int32_t> fromTable(first.size(), 450);
        fromTable.push_back(1200);
        EXPECT_EQ(DepthsOf(*table.trk[0]), fromTable);
        EXPECT_EQ(table.trk[0]->Get(static_cast<int>(n) - 1)->First()->Longitude, 8.3);
        EXPECT_EQ(table.trk[0]->Get(static_cast<int>(n) - 1)->First()->Latitude, 47.3);

        // Z as an elevation in metres: -100. The point above the water gets depth 0.
        l.shp.DepthFromZScale = -100;
        model::TGPX fromZ;
        l.shp.MakeGPX(&fromZ);
        if (!c.z) {
            EXPECT_EQ(DepthsOf(*fromZ.trk[0]), fromTable); // nothing to take it from
            continue;
        }
        // −2.5 × −100 = 250 and −3.25 × −100 = 325, replacing the table's 450. Record 3's Z of 1.0
        // gives −100, above the water, so 0.
        std::vector<std::int32_t> expected = {250};
        if (c.multi)
            expected.push_back(325);
        expected.push_back(0);
        EXPECT_EQ(DepthsOf(*fromZ.trk[0]), expected);
        EXPECT_TRUE(Logged(l, "1 points above the water (Z x -100 below 0) get depth 0"));
    }
}

// PolyLineZ and PolygonZ read as their 2-D shapes, with a Z per point; PolyLineM and
// PolygonM likewise without one.
TEST(ShapefileSHP, ShapesWithZOrMeasuresReadAsTheir2DShapes) {
    // Types 13 and 15 carry Z; 23 and 25 carry measures only. z is type < 20.
    for (std::int32_t type : {13, 15, 23, 25}) {
        SCOPED_TRACE(type);
        const bool z = type < 20;
        ShpBuilder b(type);
        // Measures follow only the first record, and only for 13 and 23, so a file may mix records
        // with and without M.
        b.Record(1, ShapeContent(type, {0, 2}, {{1, 1}, {2, 2}, {3, 3}, {4, 4}},
                                 z ? std::vector<double>{0.5, 1.5, 2.25, 3} : std::vector<double>{},
                                 type == 13 || type == 23))
            .Record(2, ShapeContent(type, {0}, {{5, 5}, {6, 6}},
                                    z ? std::vector<double>{4, 5} : std::vector<double>{}, false));
        Loaded l;
        l.shp.ReadSHP(b.Build());
        EXPECT_TRUE(l.shp.Messages.empty());
        EXPECT_TRUE(Logged(l, "Loaded 2  Polylines"));
        EXPECT_FALSE(l.shp.IsPointFile());
        ASSERT_EQ(l.shp.PolyLinien.size(), 2u);
        EXPECT_EQ(Xs(l.shp.PolyLinien[0]), (std::vector<double>{1, 2, 3, 4}));
        EXPECT_EQ(l.shp.PolyLinien[0].Parts, (std::vector<std::int32_t>{0, 2}));
        const std::vector<double> expectedZ =
            z ? std::vector<double>{0.5, 1.5, 2.25, 3} : std::vector<double>{};
        EXPECT_EQ(l.shp.PolyLinien[0].Z, expectedZ);

        l.shp.PolyLinien[1].Depth = 700; // as the table would set it
        l.shp.DepthFromZScale = 100;     // Z is a depth in metres
        model::TGPX gpx;
        l.shp.MakeGPX(&gpx);
        EXPECT_EQ(SegmentSizes(*gpx.trk[0]), (std::vector<int>{4, 2}));
        // With Z, Z × 100 replaces the depth: 0.5 gives 50 and 5 gives 500, so record 2's 700 is
        // overridden. Without Z, the table depth applies: 0 for record 1 and 700 for record 2.
        const std::vector<std::int32_t> expectedDepths =
            z ? std::vector<std::int32_t>{50, 150, 225, 300, 400, 500}
              : std::vector<std::int32_t>{0, 0, 0, 0, 700, 700};
        EXPECT_EQ(DepthsOf(*gpx.trk[0]), expectedDepths);
    }

    // The Z values are part of the record: without them it is cut short.
    std::string noZ = ShapeContent(13, {0}, {{1, 1}, {2, 2}}, {}, false);
    ShpBuilder cut(13);
    // Record 2's stated length ends before the Z range and values its type requires, so reading it
    // fails.
    cut.Record(1, ShapeContent(13, {0}, {{1, 1}, {2, 2}}, {1, 2}, false)).Record(2, noZ);
    Loaded l;
    l.shp.ReadSHP(cut.Build());
    EXPECT_EQ(Texts(l.shp.Messages), std::vector<std::string>{"Error while reading element at 2"});
    // Record 1's Z values survive the failure of record 2.
    EXPECT_EQ(l.shp.PolyLinien[0].Z, (std::vector<double>{1, 2}));
}

TEST(ShapefileSHP, DepthFromZThatIsNoNumberOrOutOfRange) {
    ShpBuilder b(11);
    b.Record(1, ShapeContent(11, {}, {{1, 1}}, {std::nan("")}, false))
        .Record(2, ShapeContent(11, {}, {{2, 2}}, {1e300}, false))
        .Record(3, ShapeContent(11, {}, {{3, 3}}, {2.5}, false))
        .Record(4, ShapeContent(11, {}, {{4, 4}}, {3.5}, false));
    Loaded l;
    l.shp.ReadSHP(b.Build());
    l.shp.DepthFromZScale = 1; // Z in centimetres, rounded half to even
    model::TGPX gpx;
    l.shp.MakeGPX(&gpx);
    // NaN and 1e300 give no usable depth and become 0. 2.5 rounds to 2 and 3.5 to 4, each to its
    // even neighbour.
    EXPECT_EQ(DepthsOf(*gpx.trk[0]), (std::vector<std::int32_t>{0, 0, 2, 4}));
    EXPECT_TRUE(Logged(l, "2 points with a Z that gives no depth get depth 0"));
}

// Hostile counts in multi-points allocate nothing and stop at the element message; an
// empty multi-point is a shape without points, and a point record cut short is corrupt.
TEST(ShapefileSHP, CorruptPointRecords) {
    struct Case {
        const char *name;
        std::int32_t type;
        std::string content;
        const char *message; // empty: none
    };
    // A MultiPointZ of one point whose count field, bytes 36–39 right after the box, is set to
    // 0x7FFFFFFF little-endian.
    std::string huge = ShapeContent(18, {}, {{1, 1}}, {1}, false);
    huge[36] = huge[37] = huge[38] = '\xFF';
    huge[39] = '\x7F';
    // NegativeCount has a count of all FF bytes, −1. PointZWithoutZ is type-11 content with only x
    // and y. PointCutShort keeps 12 of 20 bytes. EmptyMultiPoint is 40 bytes of type, box and a
    // count of 0.
    const Case cases[] = {
        {"HugeMultiPointZ", 18, huge, "Error while reading element at 2"},
        {"NegativeCount", 8, ShpBuilder::PolyContent(8, {}, {}).substr(0, 36) + "\xFF\xFF\xFF\xFF",
         "Error while reading element at 2"},
        {"PointZWithoutZ", 11, ShpBuilder::PointContent(11, 1, 1),
         "Error while reading element at 2"},
        {"PointCutShort", 1, ShpBuilder::PointContent(1, 1, 1).substr(0, 12),
         "Error while reading element at 2"},
        {"EmptyMultiPoint", 8, ShpBuilder::PolyContent(8, {}, {}).substr(0, 40), ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ShpBuilder b(c.type);
        // Records 1 and 3 are valid shapes of the case's type, with a Z value for types 11 and 18.
        // So record 2 sits between good records.
        b.Record(1, ShapeContent(c.type, {}, {{7, 7}},
                                 c.type == 11 || c.type == 18 ? std::vector<double>{1}
                                                              : std::vector<double>{},
                                 false))
            .Record(2, c.content)
            .Record(3, ShapeContent(c.type, {}, {{9, 9}},
                                    c.type == 11 || c.type == 18 ? std::vector<double>{1}
                                                                 : std::vector<double>{},
                                    false));
        Loaded l;
        l.shp.ReadSHP(b.Build());
        const std::string message = c.message;
        EXPECT_EQ(Texts(l.shp.Messages),
                  message.empty() ? std::vector<std::string>{} : std::vector<std::string>{message});
        // The good record and the bad or empty one always have entries. Record 3 is read only when
        // no message has stopped the file.
        ASSERT_GE(l.shp.PolyLinien.size(), 2u);
        EXPECT_EQ(Xs(l.shp.PolyLinien[0]), std::vector<double>{7});
        EXPECT_TRUE(l.shp.PolyLinien[1].Points.empty());
        model::TGPX gpx;
        l.shp.MakeGPX(&gpx);
        // After a message, reading stops and one segment remains. The empty multi-point adds none,
        // so records 1 and 3 give two.
        EXPECT_EQ(gpx.trk[0]->Count(), message.empty() ? 2 : 1);
    }
}

// ---- table ----

const std::vector<DbfField> kTwoFields = {{"NAME", 'C', 6, 0},
                                          {std::string("DEPTH\0\0\0\0\0\0", 11), 'N', 8, 2}};

TEST(ShapefileDBF, FieldsValuesAndDeletedRecords) {
    TempDir dir;
    // Four records of 15 bytes: flag, 6-byte NAME, 8-byte DEPTH. The third is flagged deleted with
    // '*', and a 0x1A byte ends the file.
    const std::string path =
        dir.File("lake.dbf", BuildDbf(kTwoFields, {" north  -350.00", " east      2.50",
                                                   "*gone     99.00", " west      3.5 "}) +
                                 "\x1A");
    Loaded l;
    l.shp.LoadDBF(path);
    EXPECT_EQ(l.shp.Filename_DBF, path);
    EXPECT_TRUE(l.shp.Messages.empty());
    // The reader logs the record count and sizes, then each field's name, length and decimals, the
    // last under "Count".
    EXPECT_EQ(l.log, (std::vector<std::string>{"NumRecords 4", "HeaderSize 97", "RecordSize 15",
                                               "Name: NAME", "Length: 6", "Count: 0", "Name: DEPTH",
                                               "Length: 8", "Count: 2"}));
    ASSERT_EQ(l.shp.DatabaseFields.size(), 2u);
    const formats::TDBFDatabaseFields &depth = l.shp.DatabaseFields[1];
    // Name keeps the zero padding; ShownName drops it.
    EXPECT_EQ(depth.Name, std::string("DEPTH\0\0\0\0\0\0", 11));
    EXPECT_EQ(depth.ShownName(), "DEPTH");
    EXPECT_EQ(depth.FieldType, 'N');
    EXPECT_EQ(depth.FieldLength, 8);
    EXPECT_EQ(depth.FieldCount, 2);
    // Values keep their padding. The deleted record keeps its row with an empty value, so row i
    // still matches record i + 1.
    EXPECT_EQ(depth.Data, (std::vector<std::string>{" -350.00", "    2.50", "", "    3.5 "}));
    EXPECT_EQ(l.shp.DatabaseFields[0].Data,
              (std::vector<std::string>{"north ", "east  ", "", "west  "}));
    EXPECT_EQ(l.shp.DatabaseHeader.NumRecords, 4u);
    // 32 + 2 × 32 + 1 = 97.
    EXPECT_EQ(l.shp.DatabaseHeader.HeaderSize, 97);
}

TEST(ShapefileDBF, TablesWithoutValues) {
    Loaded none;
    none.shp.ReadDBF(BuildDbf(kTwoFields, {}));
    ASSERT_EQ(none.shp.DatabaseFields.size(), 2u);
    EXPECT_TRUE(none.shp.DatabaseFields[0].Data.empty());
    EXPECT_TRUE(none.shp.DatabaseFields[1].Data.empty());
    EXPECT_TRUE(none.shp.Messages.empty());

    Loaded allDeleted;
    // When every record is deleted, the column holds no values at all.
    allDeleted.shp.ReadDBF(BuildDbf(kTwoFields, {"*north  -350.00", "*east      2.50"}));
    EXPECT_TRUE(allDeleted.shp.DatabaseFields[1].Data.empty());

    // No columns at all: the terminator follows the header.
    Loaded noColumns;
    // Header size 33: the table header and the terminator alone.
    noColumns.shp.ReadDBF(BuildDbf({}, {}));
    EXPECT_TRUE(noColumns.shp.DatabaseFields.empty());
    EXPECT_TRUE(noColumns.shp.Messages.empty());
}

TEST(ShapefileDBF, BrokenHeaders) {
    Loaded shortHeader;
    // 31 bytes, one short of the table header: a message, no fields and nothing logged.
    shortHeader.shp.ReadDBF(BuildDbf(kTwoFields, {}).substr(0, 31));
    EXPECT_EQ(Texts(shortHeader.shp.Messages),
              std::vector<std::string>{"Error while opening DBF file."});
    EXPECT_TRUE(shortHeader.shp.DatabaseFields.empty());
    EXPECT_TRUE(shortHeader.log.empty());

    Loaded cut;
    // The header, the first descriptor and 20 bytes of the second. The reader throws
    // support::Error after keeping the complete first field.
    EXPECT_THROW(cut.shp.ReadDBF(BuildDbf(kTwoFields, {}).substr(0, 32 + 32 + 20)), support::Error);
    EXPECT_EQ(cut.shp.DatabaseFields.size(), 1u);

    // Without the terminator the first record's flag is taken for it; reading goes on.
    Loaded noTerminator;
    // The first record's 'X' sits where the terminator belongs. The reader reports the missing
    // terminator and reads the records after it.
    noTerminator.shp.ReadDBF(
        BuildDbf(kTwoFields, {"X north  -350.00", " east      2.50"}, std::nullopt, false));
    EXPECT_EQ(
        Texts(noTerminator.shp.Messages),
        std::vector<std::string>{"Error while reading DBF: Header Terminator 0x0D not found"});
    EXPECT_EQ(noTerminator.shp.DatabaseFields[1].Data,
              (std::vector<std::string>{" -350.00", "    2.50"}));
}

TEST(ShapefileDBF, TextIsDecodedAsWindows1252) {
    Loaded l;
    // In an 8-byte field, 0xFC, 0x80, 0x9F and 0xE9 become ü, €, Ÿ and é, and 0xA0 becomes a
    // no-break space. 0x81, unassigned in Windows-1252, becomes U+0081.
    l.shp.ReadDBF(BuildDbf({{"ORT", 'C', 8, 0}}, {" Z\xFCrich\x80 ", " \x9F\xE9\xA0\x81  "}));
    EXPECT_EQ(l.shp.DatabaseFields[0].Data,
              (std::vector<std::string>{"Z\xC3\xBCrich\xE2\x82\xAC ",
                                        "\xC5\xB8\xC3\xA9\xC2\xA0\xC2\x81  "}));
}

TEST(ShapefileDBF, CountsBeyondTheFileAllocateNothing) {
    // NumRecords says four billion, two records are there, the second cut short.
    std::string file = BuildDbf(kTwoFields, {" north  -350.00", " east  "}, 0xFFFFFFFFu);
    Loaded l;
    l.shp.ReadDBF(file);
    EXPECT_EQ(l.log[0], "NumRecords 4294967295");
    EXPECT_EQ(l.shp.DatabaseFields[0].Data, (std::vector<std::string>{"north ", "east  "}));
    // DEPTH is wholly missing from the cut record, so it reads as "".
    EXPECT_EQ(l.shp.DatabaseFields[1].Data, (std::vector<std::string>{" -350.00", ""}));

    // Two thousand zero-length columns and a huge NumRecords: values stay bounded by the
    // bytes of the table.
    std::vector<DbfField> empty(2000, DbfField{"E", 'C', 0, 0});
    // Header size 32 + 2000 × 32 + 1 = 64033 still fits the 16-bit field. Record size is 1, the
    // flag alone, and 4000 trailing bytes follow.
    std::string wide = BuildDbf(empty, {}, 0xFFFFFFFFu) + std::string(4000, ' ');
    Loaded w;
    w.shp.ReadDBF(wide);
    ASSERT_EQ(w.shp.DatabaseFields.size(), 2000u);
    EXPECT_LE(w.shp.DatabaseFields[0].Data.size(), 4u);
}

// ---- "Import Coordinates" ----

TShapefile OnePolyline(std::vector<formats::TPunktXY> points) {
    // One polyline holding points, plus a point record at 500000, 5000000 that the coordinate
    // import must leave alone.
    TShapefile shp;
    shp.PolyLinien.emplace_back();
    shp.PolyLinien.back().Points = std::move(points);
    shp.Punkte.push_back({1, 500000, 5000000});
    return shp;
}

TEST(ShapefileImport, UTMConvertsPolylinePointsOnly) {
    struct Case {
        int hemisphere;
        double latitude;
    };
    // Hemisphere 0 is north and 1 south; the same northing gives the mirrored latitude.
    for (Case c : {Case{0, 45.1535}, Case{1, -45.1535}}) {
        TMessages dialogs;
        TShapefile shp = OnePolyline({{500000, 5000000}, {700000, 5000000}});
        // Mode 1 is UTM. The x offset of −500000 moves 500000 to 0, which becomes the central
        // meridian of zone 33: 6 × 33 − 183 = 15°.
        formats::ImportCoordinatesOK(shp, 1, "-500000", "0", "33", c.hemisphere);
        const formats::TPunktXY &p = shp.PolyLinien[0].Points[0];
        EXPECT_NEAR(p.X, 15.0, 1e-12);
        EXPECT_NEAR(p.Y, c.latitude, 0.00005);
        // 700000 − 500000 = 200000 m east of the meridian, about 2.5° at 45°, so past 17°.
        EXPECT_GT(shp.PolyLinien[0].Points[1].X, 17.0); // east of the central meridian
        EXPECT_EQ(shp.Punkte[0].X, 500000);
    }

    // The offsets are added before the conversion: the same point given relative to the
    // zone's false easting and northing.
    TMessages dialogs;
    TShapefile shifted = OnePolyline({{0, 0}});
    // Point (0, 0) with a y offset of 5000000 lands where (500000, 5000000) did with offsets of
    // −500000 and 0.
    formats::ConvertUTMToWGS84(shifted, 500000 - 500000, 5000000, 33, 0);
    EXPECT_NEAR(shifted.PolyLinien[0].Points[0].Y, 45.1535, 0.00005);
}

TEST(ShapefileImport, DegreesLeaveCoordinatesAndBadTextsConvertNothing) {
    TMessages dialogs;
    TShapefile shp = OnePolyline({{12.5, 47.25}});
    // Mode 0 keeps coordinates as degrees and ignores the three texts, so unparseable ones raise
    // nothing.
    formats::ImportCoordinatesOK(shp, 0, "x", "y", "z", 0);
    EXPECT_EQ(shp.PolyLinien[0].Points[0].X, 12.5);
    EXPECT_EQ(shp.PolyLinien[0].Points[0].Y, 47.25);

    struct Case {
        const char *x, *y, *zone, *named;
    };
    // Zone is parsed first, then the y offset, then the x offset.
    for (Case c :
         {Case{"-500000", "0", "33a", "\"33a\""}, Case{"1.5", "", "33", "\"\""},
          Case{"abc", "0", "33", "\"abc\""}, Case{"99999999999", "0", "33", "99999999999"}}) {
        SCOPED_TRACE(c.named);
        try {
            // Each case has one bad text, which the message quotes; the number too large to parse
            // appears unquoted.
            formats::ImportCoordinatesOK(shp, 1, c.x, c.y, c.zone, 0);
            ADD_FAILURE() << "no error";
        } catch (const support::Error &e) {
            EXPECT_NE(std::string(e.what()).find(c.named), std::string::npos) << e.what();
        }
        // A failed parse converts nothing.
        EXPECT_EQ(shp.PolyLinien[0].Points[0].X, 12.5);
    }
    // A leading space and a plus sign are accepted.
    formats::TUTMOptions o = formats::ParseUTMOptions(" -500000", "+10", "32", 1);
    EXPECT_EQ(o.XOffset, -500000);
    EXPECT_EQ(o.YOffset, 10);
    EXPECT_EQ(o.Zone, 32);
    EXPECT_EQ(o.Hemisphere, 1);
}

TEST(ShapefileImport, UTMConvertsTheShapesOfPointFiles) {
    ShpBuilder b(8);
    // A type-8 record of one point. Its shape goes into PolyLinien, and Punkte keeps the point as
    // read.
    b.Record(1, ShapeContent(8, {}, {{500000, 5000000}}, {}, false));
    TMessages dialogs;
    TShapefile shp;
    shp.ReadSHP(b.Build());
    ASSERT_EQ(shp.PolyLinien.size(), 1u);
    formats::ImportCoordinatesOK(shp, 1, "-500000", "0", "33", 0);
    model::TGPX gpx;
    shp.MakeGPX(&gpx);
    // MakeGPX takes the converted shape, not Punkte.
    const model::TGPXwpt &p = *gpx.trk[0]->First()->First();
    EXPECT_NEAR(p.Longitude, 15.0, 1e-12);
    EXPECT_NEAR(p.Latitude, 45.1535, 0.00005);
    EXPECT_EQ(shp.Punkte[0].X, 500000); // the points as read stay
}

// ---- "Import Database" ----

formats::TDBFDatabaseFields Column(std::vector<std::string> values) {
    formats::TDBFDatabaseFields f;
    // The name carries the zero padding that a table's field name keeps.
    f.Name = std::string("DEPTH\0\0\0\0\0\0", 11);
    f.Data = std::move(values);
    return f;
}

TEST(ShapefileImport, PreviewShowsAtMostTenScaledValues) {
    std::vector<std::string> values;
    for (int i = 0; i < 25; ++i)
        values.push_back("  -" + std::to_string(i) + ".5");
    // Scale "2" applied to |−i.5|: 0.5 × 2 = 1 for the first line and 9.5 × 2 = 19 for the tenth.
    // The other fifteen values are not shown.
    std::vector<std::string> lines = formats::DepthPreview(Column(values), "2");
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines[0], "1");
    EXPECT_EQ(lines[9], "19");
    // 0.1 × 0.3 = 0.03 and 1e3 × 0.3 = 300. Values may carry spaces and exponents.
    EXPECT_EQ(formats::DepthPreview(Column({"0.1", "  1e3 "}), "0.3"),
              (std::vector<std::string>{"0.03", "300"}));

    std::vector<std::string> partial;
    // Values before the bad one are kept in partial before support::Error is thrown.
    EXPECT_THROW(formats::DepthPreview(Column({"1", "2", "n/a", "4"}), "1", partial),
                 support::Error);
    EXPECT_EQ(partial, (std::vector<std::string>{"1", "2"}));
    // A comma is not accepted as the decimal separator in the scale.
    EXPECT_THROW(formats::DepthPreview(Column({"1"}), "1,5"), support::Error);

    // An emptied scale field becomes "1"; other texts stay as typed.
    EXPECT_EQ(formats::ScaleAfterEdit(""), "1");
    EXPECT_EQ(formats::ScaleAfterEdit("10"), "10");
}

// n polylines and a table of two columns: column 0 empty, column 1 holding values.
TShapefile WithPolylines(std::size_t n, std::vector<std::string> values) {
    TShapefile shp;
    shp.PolyLinien.resize(n);
    shp.DatabaseFields.push_back(Column({}));
    shp.DatabaseFields.push_back(Column(std::move(values)));
    return shp;
}

TEST(ShapefileImport, OkWritesRoundedAbsoluteDepths) {
    TMessages dialogs;
    // Depth is the absolute value rounded half to even: −350 gives 350, 2.5 gives 2, 3.5 gives 4,
    // 12.25 gives 12 and −0.5 gives 0.
    TShapefile shp = WithPolylines(5, {"-350", "2.5", "3.5", " 12.25 ", "-0.5"});
    EXPECT_TRUE(formats::JoinDBFOK(shp, 1, "1", dialogs));
    std::vector<std::int32_t> depths;
    for (const formats::TPolyLine &p : shp.PolyLinien)
        depths.push_back(p.Depth);
    EXPECT_EQ(depths, (std::vector<std::int32_t>{350, 2, 4, 12, 0}));
    EXPECT_TRUE(dialogs.empty());

    // A second join overwrites the first: with scale 100, 12.25 becomes 1225.
    EXPECT_TRUE(formats::JoinDBFOK(shp, 1, "100", dialogs));
    EXPECT_EQ(shp.PolyLinien[3].Depth, 1225);

    TMessages noneDialogs;
    TShapefile none = WithPolylines(2, {"1", "2"});
    // Column −1 selects nothing: the join succeeds and the depths stay 0.
    EXPECT_TRUE(formats::JoinDBFOK(none, -1, "1", noneDialogs));
    EXPECT_EQ(none.PolyLinien[1].Depth, 0);
}

// Contour files often hold Null records; the table has a row for each of them.
TEST(ShapefileImport, NullRecordsKeepTheTableInStep) {
    TMessages dialogs;
    // Row 2 is empty and its polyline Null; the join skips both.
    TShapefile shp = WithPolylines(3, {"120", "", "350"});
    shp.PolyLinien[1].Null = true;
    EXPECT_TRUE(formats::JoinDBFOK(shp, 1, "1", dialogs)); // the empty value is not read
    EXPECT_EQ(shp.PolyLinien[0].Depth, 120);
    EXPECT_EQ(shp.PolyLinien[2].Depth, 350);
    EXPECT_TRUE(dialogs.empty());
}

TEST(ShapefileImport, OkRefusesMismatchesAndStopsAtBadValues) {
    TMessages dialogs;
    // 11 polylines against 12 values: refused with two messages, and no depth written.
    TShapefile shp = WithPolylines(11, std::vector<std::string>(12, "5"));
    EXPECT_FALSE(formats::JoinDBFOK(shp, 1, "1", dialogs));
    EXPECT_EQ(Texts(dialogs), (std::vector<std::string>{"Mismatch in length of SHP and DBF",
                                                        "# Polylines: 11 # DB Entries: 12"}));
    EXPECT_EQ(shp.PolyLinien[0].Depth, 0);

    // A deleted record counts as a value, and its empty text is not a number.
    TMessages badDialogs;
    // Row 2 is empty but its polyline is not Null, so parsing fails. The error names the 1-based
    // record; the first depth is already written and the third is never reached.
    TShapefile bad = WithPolylines(3, {"7", "", "9"});
    try {
        formats::JoinDBFOK(bad, 1, "1", badDialogs);
        ADD_FAILURE() << "no error";
    } catch (const support::Error &e) {
        EXPECT_NE(std::string(e.what()).find("record 2"), std::string::npos) << e.what();
    }
    EXPECT_EQ(bad.PolyLinien[0].Depth, 7);
    EXPECT_EQ(bad.PolyLinien[2].Depth, 0);

    TMessages hugeDialogs;
    // 1e12 is too large for a depth, so the join throws.
    TShapefile huge = WithPolylines(1, {"1e12"});
    EXPECT_THROW(formats::JoinDBFOK(huge, 1, "1", hugeDialogs), support::Error);
}
