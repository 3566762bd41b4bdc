/*
 * Converts a GPX document's tracks to and from a fixed-size binary track file. ConvertToHT merges
 * all segments into the first track and projects each point to 32-bit Mercator easting and
 * northing. It keeps the first position in the header and stores every later one as a 16-bit
 * change plus a depth, splitting long moves into steps and ending each segment with a three-record
 * separator. One pass counts the records and a second stores them, then a header with count, time,
 * end positions, bounds and name is written through AtomicFileWriter. ReadHTBytes does the
 * reverse: it checks size and header, adds up the changes from the header's first position, starts
 * a new segment at each separator and drops implausible points, and ReadHTFile wraps it into a
 * ReadResult.
 */
#include "formats/HTConvert.h"

#include "formats/HumminbirdSphere.h"
#include "model/Soundings.h"
#include "support/AtomicFile.h"
#include "support/Rounding.h"
#include "support/TextCodec.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <stdexcept>
#include <utility>
#include <vector>

namespace formats {

namespace {

constexpr long double kRadius = kHumminbirdRadius; // the projection is worked in long double
constexpr long double kHalfCircumference = 20038297.0L;
constexpr long double kLatitudeFactor = 0.9932811271773375L;
constexpr long double kPi = 3.14159265358979323846264338327950288L;
constexpr long double kDeg = kPi / 180.0L;

// The unit's marker after every segment; it moves nothing.
struct Record {
    // One stored record: signed 16-bit changes of easting and northing from the previous position,
    // and the depth of the position reached.
    std::int16_t dE, dN;
    std::uint16_t depth;
};
// isSeparatorAt matches these three records whole, in this order; ConvertToHT appends them after
// each non-empty segment.
constexpr Record kSeparator[3] = {{0x7FFF, 0x7FFF, 0}, {-0x8000, -0x8000, 0}, {0, 0, 0}};
constexpr std::int64_t kMaxStep = THTConvert::kMaxStep;

// Values are stored big-endian: PutU16 of 0x1234 puts 0x12 then 0x34, PutU32 likewise puts its
// most significant byte first, and the Get functions read the same order back.
void PutU16(std::string &b, std::size_t at, std::uint16_t v) {
    b[at] = static_cast<char>(v >> 8);
    b[at + 1] = static_cast<char>(v & 0xFF);
}
void PutU32(std::string &b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + static_cast<std::size_t>(i)] = static_cast<char>(v >> (24 - 8 * i));
}
std::uint16_t GetU16(std::string_view b, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) << 8 |
                                      static_cast<unsigned char>(b[at + 1]));
}
std::uint32_t GetU32(std::string_view b, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v = v << 8 | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
    return v;
}

// Takes the local wall-clock fields and reinterprets them as UTC with timegm, so the result is the
// current time shifted by the local offset: two hours ahead of UTC gives 7200 seconds more than
// time(nullptr).
std::uint32_t LocalTimeAsUtc() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return static_cast<std::uint32_t>(timegm(&local));
}

// Thrown by the counting walk when a segment starts more than kMaxStep away from where the
// previous one ended.
struct SegmentsTooFarApart {};

struct Position {
    std::int32_t E, N;
    std::uint16_t depth;
};

// The larger of the easting and northing changes between two positions.
std::int64_t Distance(std::int32_t E1, std::int32_t N1, std::int32_t E2, std::int32_t N2) {
    return std::max(std::llabs(std::int64_t{E2} - E1), std::llabs(std::int64_t{N2} - N1));
}

// Depth in whole centimetres as the unit stores it; what does not fit 16 bits is clamped
// rather than wrapped into a wrong depth.
std::uint16_t StoredDepth(double hbDepth) {
    // Negative, zero and NaN depths all give 0, since each fails the > 0 test; 12.7 truncates to
    // 12 and 70000 is clamped to 65535.
    if (!(hbDepth > 0))
        return 0;
    return static_cast<std::uint16_t>(std::min(std::trunc(hbDepth), 65535.0));
}

// The name as the unit stores it: one byte per character, at most 20. A character below
// U+0800 keeps the low 8 bits of its code, a longer one (or a malformed byte) becomes '?'.
std::string NameBytes(const std::string &utf8) {
    std::string out;
    // The loop stops at 20 output bytes, not input bytes: é (U+00E9) takes two UTF-8 bytes but
    // stores one byte, 0xE9, and € (U+20AC) stores '?'.
    for (std::size_t i = 0; i < utf8.size() && out.size() < 20;) {
        const char32_t cp = support::NextUtf8(utf8, i);
        out += cp < 0x800 ? static_cast<char>(cp & 0xFF) : '?';
    }
    return out;
}

} // namespace

// Now defaults to LocalTimeAsUtc and supplies the header's time stamp.
THTConvert::THTConvert(model::TGPX *GPX, std::string TrackName, std::string FileName,
                       support::LogLine log)
    : GPXdata(GPX), sTrackName(std::move(TrackName)), sFileName(std::move(FileName)),
      Now(LocalTimeAsUtc), log_(std::move(log)) {}

std::int32_t THTConvert::LongitudeToEasting(double longitude) {
    // Longitude maps linearly onto easting: 180° gives kHalfCircumference, and 45° gives
    // 5009574.25, rounded to 5009574.
    return support::Round32(static_cast<long double>(longitude) / 180.0L * kHalfCircumference);
}

std::int32_t THTConvert::LatitudeToNorthing(double latitude) {
    // The latitude is first adjusted through kLatitudeFactor and then projected with the Mercator
    // formula R·ln tan(π/4 + ψ/2); NorthingToLatitude undoes both steps in reverse order.
    long double psi = std::atan(kLatitudeFactor * std::tan(latitude * kDeg));
    return support::Round32(kRadius * std::log(std::tan(kPi / 4 + psi / 2)));
}

double THTConvert::EastingToLongitude(std::int32_t easting) {
    return static_cast<double>(easting / kHalfCircumference * 180.0L);
}

double THTConvert::NorthingToLatitude(std::int32_t northing) {
    long double psi = std::atan(std::sinh(northing / kRadius));
    return static_cast<double>(std::atan(std::tan(psi) / kLatitudeFactor) / kDeg);
}

// Reports whether two points are within one record step of each other; a position out of range
// counts as joining.
bool THTConvert::SegmentsJoin(const model::TGPXwpt &from, const model::TGPXwpt &to) {
    try {
        return Distance(LongitudeToEasting(from.Longitude), LatitudeToNorthing(from.Latitude),
                        LongitudeToEasting(to.Longitude),
                        LatitudeToNorthing(to.Latitude)) <= kMaxStep;
    } catch (const std::range_error &) {
        return true;
    }
}

bool THTConvert::ConvertToHT() {
    ErrorText.clear();
    // No document or no track leaves nothing to convert; false comes back with ErrorText empty.
    if (!GPXdata || GPXdata->trk.Empty())
        return false;
    model::TGPX &doc = *GPXdata;

    // All segments into the first track: the later tracks from the last, each from its
    // last segment.
    model::TGPXtrk &first = *doc.trk.First();
    for (int t = doc.trk.Count() - 1; t >= 1; --t) {
        model::TGPXtrk &track = *doc.trk[t];
        // Extract removes each segment from its track, so the later tracks stay in the list but
        // end up empty, and the walks find nothing in them.
        for (int s = track.Count() - 1; s >= 0; --s)
            first.Add(track.Extract(s));
    }

    // One walk counts the positions; only when they fit does a second one store records.
    std::vector<Record> records;
    // The walk fills firstPos and lastPos for the header; the first point produces no record, only
    // firstPos.
    Position firstPos{}, lastPos{};
    auto walk = [&](bool store) {
        std::size_t n = 0;
        Position previous{};
        for (const auto &track : doc.trk.Items())
            for (const auto &segment : track->Items()) {
                // Empty segments produce neither records nor a separator.
                if (segment->Empty())
                    continue;
                bool startsSegment = true;
                for (const auto &p : segment->Items()) {
                    Position cur{LongitudeToEasting(p->Longitude), LatitudeToNorthing(p->Latitude),
                                 StoredDepth(p->HBdepth)};
                    // segmentStart is true only for the first point of each segment; the very
                    // first point is taken as the start position without any record.
                    const bool segmentStart = std::exchange(startsSegment, false);
                    if (n == 0) {
                        firstPos = previous = cur;
                        n = 1;
                        continue;
                    }
                    // A change beyond 16 bits would wrap and send the track across the map.
                    // Inside a segment the track walks there in steps on its own straight
                    // line; steps between segments would draw a line that is not there.
                    const std::int64_t dE = std::int64_t{cur.E} - previous.E;
                    const std::int64_t dN = std::int64_t{cur.N} - previous.N;
                    const std::int64_t far = Distance(previous.E, previous.N, cur.E, cur.N);
                    // Between segments a single record must bridge the gap, so a gap over kMaxStep
                    // aborts the whole conversion instead of being stepped.
                    if (segmentStart && far > kMaxStep)
                        throw SegmentsTooFarApart();
                    // Ceiling division: a move of 70000 units needs (70000 + 31999) / 32000 = 3
                    // records, one of exactly 32000 needs 1, and a point at the same place still
                    // takes 1.
                    const std::int64_t steps =
                        std::max<std::int64_t>(1, (far + kMaxStep - 1) / kMaxStep);
                    n += static_cast<std::size_t>(steps);
                    if (store) {
                        const Position from = previous;
                        for (std::int64_t i = 1; i <= steps; ++i) {
                            Position step = cur;
                            // Intermediate steps are interpolated from the segment's start; the
                            // last step uses cur itself, so rounding in the steps does not shift
                            // the points that follow. Each record holds the change from the
                            // previous step.
                            if (i < steps) {
                                step.E = static_cast<std::int32_t>(from.E + dE * i / steps);
                                step.N = static_cast<std::int32_t>(from.N + dN * i / steps);
                                step.depth =
                                    StoredDepth(from.depth + (double(cur.depth) - from.depth) *
                                                                 double(i) / double(steps));
                            }
                            records.push_back({static_cast<std::int16_t>(step.E - previous.E),
                                               static_cast<std::int16_t>(step.N - previous.N),
                                               step.depth});
                            previous = step;
                        }
                    }
                    previous = cur;
                }
                // Each non-empty segment adds the three separator records, the last segment
                // included; n thus counts the start position plus every record, one more than
                // records.size().
                n += 3;
                if (store)
                    records.insert(records.end(), std::begin(kSeparator), std::end(kSeparator));
            }
        lastPos = previous;
        return n;
    };

    std::size_t n = 0;
    try {
        // Bounds are computed here, before the header reads doc.metadata.bounds; only this
        // counting walk is guarded, and the storing walk repeats it on the same data.
        doc.ComputeMetaBounds();
        n = walk(false);
    } catch (const std::range_error &) {
        return Fail("Position out of range for an HT file.");
    } catch (const SegmentsTooFarApart &) {
        static_assert(kMaxStep == 32000, "the message states the limit");
        return Fail("Tracks more than 32000 Mercator units (about 32 km at the equator, "
                    "less toward the poles) apart cannot be written into one HT file.");
    }
    if (n == 0)
        return false; // no point to write
    if (log_)
        log_("HTCOnvert: number of points to write: " + std::to_string(n));
    // The limit is checked before storing, so an oversized track allocates no records.
    if (n > static_cast<std::size_t>(kMaxPositions)) {
        return Fail("Too much points to write.");
    }
    walk(true);

    std::int32_t west = 0, south = 0, east = 0, north = 0;
    try {
        west = LongitudeToEasting(doc.metadata.bounds.minlon);
        south = LatitudeToNorthing(doc.metadata.bounds.minlat);
        east = LongitudeToEasting(doc.metadata.bounds.maxlon);
        north = LatitudeToNorthing(doc.metadata.bounds.maxlat);
    } catch (const std::range_error &) {
        return Fail("Position out of range for an HT file.");
    }

    // The file always has kFileSize bytes, with the unused record area left zero: bytes 0 and 1
    // are 1 and 3, the count is a u16 at offset 8, the time a u32 at 12, eight 32-bit coordinates
    // run from 16 to 47, and the name starts at 48.
    std::string file(kFileSize, '\0');
    file[0] = 1;
    file[1] = 3;
    PutU16(file, 8, static_cast<std::uint16_t>(n));
    PutU32(file, 12, Now());
    // Coordinates as two's complement: west of Greenwich and south of the equator too.
    auto put = [&](std::size_t at, std::int32_t v) {
        PutU32(file, at, static_cast<std::uint32_t>(v));
    };
    put(16, firstPos.E);
    put(20, firstPos.N);
    put(24, lastPos.E);
    put(28, lastPos.N);
    put(32, west);
    put(36, south);
    put(40, east);
    put(44, north);
    std::string name = NameBytes(sTrackName);
    // NameBytes gives at most 20 bytes, so the name ends by byte 67 and the rest stays zero.
    std::copy(name.begin(), name.end(), file.begin() + 48);
    for (std::size_t i = 0; i < records.size(); ++i) {
        std::size_t at = kHeaderSize + i * kRecordSize;
        PutU16(file, at, static_cast<std::uint16_t>(records[i].dE));
        PutU16(file, at + 2, static_cast<std::uint16_t>(records[i].dN));
        PutU16(file, at + 4, records[i].depth);
    }
    // The bytes are written and committed only after every check above has passed.
    support::AtomicFileWriter out(sFileName);
    out.Write(file);
    out.Commit();
    return true;
}

bool THTConvert::ReadHT() {
    if (!GPXdata)
        return false;
    return ReadHTBytes(support::ReadWholeFile(sFileName));
}

bool THTConvert::ReadHTBytes(std::string_view bytes) {
    ErrorText.clear();
    if (!GPXdata)
        return false;
    // Only a file of exactly kFileSize bytes is accepted.
    if (bytes.size() != kFileSize) {
        return Fail(sFileName + ": wrong file size.");
    }
    const std::uint32_t n = GetU16(bytes, 8);
    const std::uint32_t capacity = (kFileSize - kHeaderSize) / kRecordSize;
    // n counts the start position plus records, so it may be up to capacity + 1; n = 0 passes and
    // yields a track with one empty segment.
    if (bytes[0] != 1 || bytes[1] != 3 || (n > 0 && n - 1 > capacity)) {
        return Fail(sFileName + ": error in file header.");
    }
    std::int32_t E = static_cast<std::int32_t>(GetU32(bytes, 16));
    std::int32_t N = static_cast<std::int32_t>(GetU32(bytes, 20));
    // Each non-zero byte of the 20 name bytes is taken as one Latin-1 character and appended to
    // sTrackName; zero bytes are skipped rather than ending the name.
    for (std::size_t i = 48; i < 68; ++i)
        if (bytes[i] != 0)
            support::AppendUtf8(sTrackName, static_cast<unsigned char>(bytes[i])); // Latin-1

    auto record = [&](std::uint32_t i) {
        std::size_t at = kHeaderSize + i * kRecordSize;
        return Record{static_cast<std::int16_t>(GetU16(bytes, at)),
                      static_cast<std::int16_t>(GetU16(bytes, at + 2)), GetU16(bytes, at + 4)};
    };
    auto isSeparatorAt = [&](std::uint32_t i) {
        // All three separator records must lie before index n - 1: with n = 5, records run 0 to 3,
        // so a separator can start at 1 but not at 2.
        if (i + 3 > n - 1)
            return false;
        for (std::uint32_t k = 0; k < 3; ++k) {
            Record r = record(i + k);
            if (r.dE != kSeparator[k].dE || r.dN != kSeparator[k].dN || r.depth != 0)
                return false;
        }
        return true;
    };
    auto makePoint = [&](std::uint16_t depth) {
        auto p = std::make_unique<model::TGPXwpt>();
        p->Longitude = EastingToLongitude(E);
        p->Latitude = NorthingToLatitude(N);
        p->HBdepth = depth;
        return p;
    };

    auto track = std::make_unique<model::TGPXtrk>();
    track->name = sTrackName;
    auto segment = std::make_unique<model::TGPXtrkseg>();
    if (n >= 1)
        segment->Add(makePoint(0)); // the header's first position, which has no depth
    // The n >= 2 guard keeps the unsigned n - 1 from wrapping around when n is 0.
    for (std::uint32_t i = 0; n >= 2 && i < n - 1; ++i) {
        if (isSeparatorAt(i)) {
            track->Add(std::move(segment));
            segment = std::make_unique<model::TGPXtrkseg>();
            // Together with the loop's ++i this skips all three separator records; E and N are
            // left unchanged, so the next record's change is measured from the last point of the
            // previous segment.
            i += 2;
            continue;
        }
        Record r = record(i);
        // Adding through uint32_t wraps modulo 2^32 instead of overflowing a signed int, so a
        // negative dE subtracts as its two's complement.
        E = static_cast<std::int32_t>(static_cast<std::uint32_t>(E) +
                                      static_cast<std::uint32_t>(r.dE));
        N = static_cast<std::int32_t>(static_cast<std::uint32_t>(N) +
                                      static_cast<std::uint32_t>(r.dN));
        segment->Add(makePoint(r.depth));
    }
    // A trailing segment is added when it has points, or when the track would otherwise have no
    // segment at all.
    if (!segment->Empty() || track->Empty())
        track->Add(std::move(segment));
    // A damaged file's eastings can reach past 180° of longitude: such points are skipped.
    model::TImplausible implausible;
    for (const auto &s : track->Items())
        model::DropImplausible(*s, implausible);
    for (const std::string &line : ImplausibleLines(implausible))
        if (log_)
            log_(line);
    // The read track is appended after any tracks the document already holds.
    GPXdata->trk.Add(std::move(track));
    GPXdata->trk.filled = true;
    return true;
}

ReadResult ReadHTFile(const std::string &path, model::TGPX &doc, const TReadOptions &) {
    ReadResult r;
    // The reader starts with an empty track name and sends its log lines into the result.
    THTConvert reader(&doc, "", path, [&](const std::string &line) { r.log.push_back(line); });
    try {
        r.loaded = reader.ReadHT();
    } catch (const support::FileError &e) {
        r.error = ReadError{CannotOpen(e)};
    } catch (const std::exception &e) {
        r.error = ReadError{e.what()};
    }
    // A false result without an exception becomes an error: for path a.ht, ErrorText "a.ht: wrong
    // file size." yields "wrong file size.".
    if (!r.loaded && !r.error) {
        // The reader's messages begin with the file's path, which the caller names itself.
        std::string text = reader.ErrorText.empty() ? "File not loaded" : reader.ErrorText;
        if (text.starts_with(path + ": "))
            text.erase(0, path.size() + 2);
        r.error = ReadError{text};
    }
    return r;
}

} // namespace formats
