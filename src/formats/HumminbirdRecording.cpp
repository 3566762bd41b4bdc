/*
 * Reads a Humminbird sonar recording into a depth track. The reader takes the first bytes of the
 * .DAT file, a folder named after the .DAT stem, B001.SON or B000.SON in that folder, and the .IDX
 * beside it when there is one. BeamReader first follows the index entries, then reads record after
 * record from where they stop, or from byte 0 when there is no index. Each record is handed to a
 * TSonarTrack, and its pacer reports progress and cancellation along the way. Positions in the
 * records are metres of a spherical Mercator grid, which HumminbirdLatitude and
 * HumminbirdLongitude turn into degrees.
 */
#include "formats/HumminbirdRecording.h"

#include "formats/HumminbirdSphere.h"
#include "formats/SonarTrack.h"
#include "support/AtomicFile.h"
#include "support/MappedFile.h"
#include "support/NumText.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <optional>
#include <utility>

namespace formats {

namespace {

constexpr double kLatitudeFactor = 1.0067642927;
// The four bytes that open every record header; Parse checks for them and FindRecord searches for
// them.
constexpr char kMagic[4] = {'\xC0', '\xDE', '\xAB', '\x21'};
constexpr char kHeaderEnd = '\x21';
// Longer than any record header met (152 bytes on the largest units): beyond it the
// header is damaged.
constexpr std::size_t kMaxHeader = 1024;
// Indexed reads the record's byte offset in the .SON file from the last four bytes of each entry,
// big-endian.
constexpr std::size_t kIndexEntry = 8;
// This is enough for IsDat's first byte and the start time that Run reads at bytes 20 to 23.
constexpr std::size_t kDatRead = 256; // what is read of a .DAT file
// Only this many damaged stretches get a log line each; Run adds one total line when there are
// more.
constexpr int kListedDamage = 20;
constexpr const char *kNotDat = "not a Humminbird recording (.DAT) file";

// The caller must leave four bytes from `at`; for example, bytes 00 00 01 02 give 258.
std::uint32_t BE32(std::string_view b, std::size_t at) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i)
        v = v << 8 | static_cast<unsigned char>(b[at + i]);
    return v;
}

bool IsDat(std::string_view dat) {
    // 0xC1 on most units, 0xC3 on the Solix series.
    return !dat.empty() && (dat[0] == '\xC1' || dat[0] == '\xC3');
}

std::string FileName(const std::string &path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "dir/R00012.DAT" gives "R00012"; a name whose only dot is its first character, such as ".DAT",
// is kept whole. Only '/' counts as a separator.
std::string Stem(const std::string &path) {
    std::string name = FileName(path);
    std::size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// `to` is exclusive, so Bytes(10, 20) reads "bytes 10 to 19".
std::string Bytes(std::size_t from, std::size_t to) {
    return "bytes " + std::to_string(from) + " to " + std::to_string(to - 1);
}

// The error offset is 0, and the same text is also the log's only line.
ReadResult Refuse(const std::string &text) {
    ReadResult r;
    r.error = ReadError{text, 0};
    r.log.push_back(text);
    return r;
}

// The fields of one record header that a depth chart needs.
struct Record {
    // NotRecord means the magic is absent; Cut means the header or its samples run past the end of
    // the file; Broken means no end tag was found within kMaxHeader bytes.
    enum Status { Ok, NotRecord, Cut, Broken } status = NotRecord;
    std::size_t end = 0; // after the echo samples; 0 when the header gives no count
    std::size_t headerEnd = 0;
    std::optional<std::uint32_t> ms, depth;
    std::optional<std::int32_t> easting, northing;
    // The GPS flags beside the heading (tag 84) and the speed (tag 85): 0 when the unit
    // had no fix, whatever the position tags hold then.
    std::optional<std::uint16_t> headingFix, speedFix;

    // The heading flag decides when it is present, otherwise the speed flag does. Only when
    // neither flag is present does a position of (0, 0) mean no fix. For example, a heading flag
    // of 0 means no fix even with a nonzero easting.
    bool HasFix() const {
        if (!easting || !northing)
            return false;
        if (headingFix ? *headingFix == 0 : speedFix && *speedFix == 0)
            return false;
        // Units without the flags write the origin of their grid when they know no position.
        return *easting != 0 || *northing != 0;
    }
};

class BeamReader {
  public:
    BeamReader(std::string_view son, const std::string &datPath, const std::string &sonPath,
               const ReadProgress &progress, support::MappedFile *mapped)
        : son_(son), sonPath_(sonPath), pacer_(progress, mapped, son.size()),
          track_(Stem(datPath)) {}

    ReadResult Run(std::string_view dat, std::optional<std::string_view> idx,
                   const std::string &idxName, model::TGPX &doc);

  private:
    Record Parse(std::size_t pos) const;
    std::optional<std::size_t> FindRecord(std::size_t from);
    void Take(const Record &r, std::size_t pos);
    // Reads record after record from `pos` to the end; false when cancelled.
    bool Sequential(std::size_t pos);
    // Reads the records the index lists; returns where sequential reading goes on.
    std::size_t Indexed(std::string_view idx, const std::string &idxName);

    std::string_view son_;
    // This is a reference, so the string passed in must live until Run returns.
    const std::string &sonPath_;
    TReadPacer pacer_;
    TSonarTrack track_;
    ReadResult result_;
    // Set only from a plausible .DAT start time; without it, every sounding gets time 0.
    std::optional<std::uint32_t> start_;
    // Counts every record passed to Take, including those that TSonarTrack::Check rejects.
    std::size_t records_ = 0;
    int damaged_ = 0;
    // Set when Indexed stopped early; it suppresses the log line about records beyond the index.
    bool indexDamaged_ = false;
};

// Precondition: pos < son_.size(), otherwise `left` wraps around.
Record BeamReader::Parse(std::size_t pos) const {
    Record r;
    const std::size_t size = son_.size();
    const std::size_t left = size - pos;
    // Only the bytes that are left are compared, so a tail of fewer than four bytes that matches
    // the start of the magic gives Cut rather than NotRecord.
    if (std::memcmp(son_.data() + pos, kMagic, std::min<std::size_t>(left, 4)) != 0)
        return r; // NotRecord
    if (left < 4) {
        r.status = Record::Cut;
        return r;
    }
    std::optional<std::uint32_t> count;
    std::size_t p = pos + 4;
    // The scan stops after kMaxHeader bytes or at the end of the file; reaching the limit at the
    // end of the file is Cut, and reaching it anywhere else is Broken.
    const std::size_t limit = pos + std::min(kMaxHeader, left);
    for (;;) {
        if (p >= limit) {
            r.status = p >= size ? Record::Cut : Record::Broken;
            return r;
        }
        const unsigned char tag = static_cast<unsigned char>(son_[p]);
        if (tag == static_cast<unsigned char>(kHeaderEnd))
            break;
        // For example, tag 0x81 at p has its value in p+1 to p+4, and the next tag is at p+5.
        const std::size_t width = tag >= 0x80 ? 4 : 1;
        if (size - p < 1 + width) {
            r.status = Record::Cut;
            return r;
        }
        if (width == 4) {
            const std::uint32_t v = BE32(son_, p + 1);
            switch (tag) {
            case 0x81:
                r.ms = v;
                break;
            case 0x82:
                r.easting = static_cast<std::int32_t>(v);
                break;
            case 0x83:
                r.northing = static_cast<std::int32_t>(v);
                break;
            case 0x84:
                // The flag is the upper 16 bits of the 4-byte value.
                r.headingFix = static_cast<std::uint16_t>(v >> 16);
                break;
            case 0x85:
                r.speedFix = static_cast<std::uint16_t>(v >> 16);
                break;
            case 0x87:
                r.depth = v;
                break;
            case 0xA0:
                // The number of echo sample bytes that follow the header.
                count = v;
                break;
            default:
                break;
            }
        }
        p += 1 + width;
    }
    r.headerEnd = p + 1;
    if (count) {
        // Comparing against the bytes left cannot overflow: with headerEnd 100, size 1000 and
        // count 950, the record is Cut.
        if (*count > size - r.headerEnd) {
            r.status = Record::Cut;
            return r;
        }
        r.end = r.headerEnd + *count;
    }
    r.status = Record::Ok;
    return r;
}

// Searches in 1 MiB chunks so the pacer is asked between them. A nullopt means either the end of
// the file or a cancellation, and callers tell the two apart with Cancelled().
std::optional<std::size_t> BeamReader::FindRecord(std::size_t from) {
    const std::size_t size = son_.size();
    while (from < size) {
        const std::size_t chunk = std::min<std::size_t>(size - from, std::size_t{1} << 20);
        if (!pacer_.At(from))
            return std::nullopt;
        const std::string_view window =
            son_.substr(from, chunk + std::min<std::size_t>(3, size - from - chunk));
        const std::size_t at = window.find(std::string_view(kMagic, 4));
        if (at != std::string_view::npos)
            return from + at;
        from += chunk;
    }
    return std::nullopt;
}

void BeamReader::Take(const Record &r, std::size_t pos) {
    ++records_;
    const bool valid = r.HasFix();
    const double lat = valid ? HumminbirdLatitude(*r.northing) : 0;
    const double lon = valid ? HumminbirdLongitude(*r.easting) : 0;
    // Tenths of a metre; a value above 2^31 is a negative one.
    const double depth = r.depth ? static_cast<std::int32_t>(*r.depth) / 10.0 : 0;
    if (auto fault = TSonarTrack::Check(valid, lat, lon, depth)) {
        track_.Count(*fault, pos);
        // A missing or bad position also ends the current segment, so the track does not join
        // across the gap.
        if (*fault == TSonarTrack::NoPosition || *fault == TSonarTrack::BadPosition)
            track_.Break();
        return;
    }
    // The first time is counted from the recording's start; the second, in seconds, goes to the
    // jump rule, or kNoTime when the record has no time.
    track_.Add(lat, lon, depth, start_ && r.ms ? TSonarTrack::TimeOf(*start_, *r.ms) : 0,
               r.ms ? *r.ms / 1000.0 : TJumpRule::kNoTime, pos);
}

// Returns true both at the end of the file and after stopping at damage that reaches the end.
bool BeamReader::Sequential(std::size_t pos) {
    const std::size_t size = son_.size();
    while (pos < size) {
        if (!pacer_.At(pos))
            return false;
        const Record r = Parse(pos);
        if (r.status == Record::Ok) {
            Take(r, pos);
            if (r.end != 0) {
                pos = r.end;
                continue;
            }
            // No sample count: the next record is where the next header starts.
            const std::optional<std::size_t> next = FindRecord(r.headerEnd);
            if (pacer_.Cancelled())
                return false;
            pos = next.value_or(size);
            continue;
        }
        // The search starts one byte on, so the same magic is not found again.
        const std::optional<std::size_t> next = FindRecord(pos + 1);
        if (pacer_.Cancelled())
            return false;
        // When no later record exists, the error is recorded but Run still loads everything read
        // before it.
        if (!next) {
            std::string text =
                r.status == Record::Cut
                    ? "the last record, at byte " + std::to_string(pos) + ", is cut off"
                    : "damaged from byte " + std::to_string(pos) +
                          " to the end, no record found there";
            result_.error =
                ReadError{FileName(sonPath_) + ": " + text + "; what came before it was read", pos};
            result_.log.push_back(result_.error->text);
            return true;
        }
        const char *what = r.status == Record::Cut ? "a record reaching beyond the end of the file"
                           : r.status == Record::Broken ? "a record header without its end"
                                                        : "no record";
        if (++damaged_ <= kListedDamage)
            result_.log.push_back("Damaged: " + std::string(what) + " at byte " +
                                  std::to_string(pos) + "; " + Bytes(pos, *next) + " skipped");
        // The skipped bytes end the segment, so points on either side are not joined.
        track_.Break();
        pos = *next;
    }
    return true;
}

// Each entry must point at or past the end of the previous record: with done at 500, an entry of
// 400 counts as damage and reading goes on record by record from 500.
std::size_t BeamReader::Indexed(std::string_view idx, const std::string &idxName) {
    if (idx.size() % kIndexEntry != 0)
        result_.log.push_back(idxName + ": " + std::to_string(idx.size() % kIndexEntry) +
                              " bytes after the last entry ignored");
    const std::size_t entries = idx.size() / kIndexEntry;
    std::size_t done = 0; // where the records read so far end
    for (std::size_t k = 0; k < entries; ++k) {
        const std::size_t pos = BE32(idx, k * kIndexEntry + 4);
        // On cancellation this returns done, and Run checks Cancelled() before reading on.
        if (!pacer_.At(pos))
            return done;
        Record r;
        // An entry behind `done` or past the end of the file leaves r as NotRecord.
        if (pos >= done && pos < son_.size())
            r = Parse(pos);
        // Returning pos lets Sequential report the cut record itself.
        if (r.status == Record::Cut) { // the record by record reading says where
            indexDamaged_ = true;
            return pos;
        }
        if (r.status != Record::Ok) {
            result_.log.push_back(idxName + " is damaged: entry " + std::to_string(k) + " (byte " +
                                  std::to_string(k * kIndexEntry) + ") points to no record of " +
                                  FileName(sonPath_) + "; reading record by record from byte " +
                                  std::to_string(done));
            indexDamaged_ = true;
            return done;
        }
        Take(r, pos);
        // Without a sample count the record ends where the next one starts.
        done = r.end != 0 ? r.end : FindRecord(r.headerEnd).value_or(son_.size());
    }
    return done;
}

ReadResult BeamReader::Run(std::string_view dat, std::optional<std::string_view> idx,
                           const std::string &idxName, model::TGPX &doc) {
    // The start time is the big-endian value at bytes 20 to 23 of the .DAT file.
    if (dat.size() >= 24) {
        const std::uint32_t t = BE32(dat, 20);
        if (TSonarTrack::PlausibleStart(t))
            start_ = t;
    }
    if (!start_)
        result_.log.push_back("The recording has no start time: the soundings have no time.");

    std::size_t from = 0;
    if (idx) {
        from = Indexed(*idx, idxName);
        const std::size_t indexed = records_;
        // Record-by-record reading resumes where the index stopped; the count of extra records is
        // logged only when the index was whole and reading was not cancelled.
        if (!pacer_.Cancelled() && Sequential(from) && !indexDamaged_ && records_ > indexed)
            result_.log.push_back(std::to_string(records_ - indexed) + " records beyond those of " +
                                  idxName + " read");
    } else {
        Sequential(0);
    }
    // Either a reported cancellation or a pacer that does not report completion gives the
    // cancellation error, carrying the pacer's position.
    if (pacer_.Cancelled() || !pacer_.Done()) {
        result_.error = ReadError{"reading cancelled", pacer_.Position()};
        return std::move(result_);
    }
    // An empty .SON file, or one that opens with the magic, still loads, with an empty track.
    if (records_ == 0 && !son_.empty() && !son_.starts_with(std::string_view(kMagic, 4))) {
        result_.error =
            ReadError{FileName(sonPath_) + " is not a Humminbird sonar file (no record found)", 0};
        result_.log.push_back(result_.error->text);
        return std::move(result_);
    }
    if (damaged_ > kListedDamage)
        result_.log.push_back(std::to_string(damaged_) + " damaged stretches skipped in all");
    // The summary goes into the log before the track is moved into doc.
    track_.Summarise(result_.log);
    track_.MoveInto(doc);
    result_.loaded = true;
    return std::move(result_);
}

// The folder entry whose name is `name` in any case; nullopt when there is none.
std::optional<std::filesystem::path> FindNoCase(const std::filesystem::path &folder,
                                                const std::string &name, bool wantFolder) {
    // Errors go into ec, so a folder that cannot be listed gives nullopt instead of throwing.
    std::error_code ec;
    const std::filesystem::path exact = folder / name;
    if (wantFolder ? std::filesystem::is_directory(exact, ec)
                   : std::filesystem::is_regular_file(exact, ec))
        return exact;
    for (const auto &entry : std::filesystem::directory_iterator(folder, ec)) {
        if (!support::EqualsNoCase(entry.path().filename().string(), name))
            continue;
        if (wantFolder ? entry.is_directory(ec) : entry.is_regular_file(ec))
            return entry.path();
    }
    return std::nullopt;
}

} // namespace

// Easting metres divided by the sphere's radius give radians of longitude; an easting of 0 gives
// 0°.
double HumminbirdLongitude(std::int32_t easting) {
    return easting / kHumminbirdRadius * 180.0 / std::numbers::pi;
}

// Inverse spherical Mercator gives the latitude on the sphere, and its tangent is then scaled by
// kLatitudeFactor; a northing of 0 gives 0°.
double HumminbirdLatitude(std::int32_t northing) {
    const double mercator =
        2.0 * std::atan(std::exp(northing / kHumminbirdRadius)) - std::numbers::pi / 2;
    return std::atan(std::tan(mercator) * kLatitudeFactor) * 180.0 / std::numbers::pi;
}

// Works on bytes already in memory, so the pacer gets no mapped file; the index name is taken from
// the stem of the .SON file.
ReadResult ReadHumminbirdBeam(std::string_view dat, std::string_view son,
                              std::optional<std::string_view> idx, const std::string &datPath,
                              const std::string &sonPath, model::TGPX &doc,
                              const ReadProgress &progress) {
    if (!IsDat(dat))
        return Refuse(kNotDat);
    std::string idxName = Stem(sonPath) + ".IDX";
    return BeamReader(son, datPath, sonPath, progress, nullptr).Run(dat, idx, idxName, doc);
}

ReadResult ReadHumminbirdRecording(const std::string &datPath, model::TGPX &doc,
                                   const ReadProgress &progress) {
    namespace fs = std::filesystem;
    std::string dat;
    {
        std::ifstream in(datPath, std::ios::binary);
        if (!in)
            return Refuse("cannot be opened");
        dat.resize(kDatRead);
        in.read(dat.data(), static_cast<std::streamsize>(dat.size()));
        dat.resize(static_cast<std::size_t>(in.gcount()));
    }
    if (!IsDat(dat))
        return Refuse(kNotDat);

    const fs::path datFile(datPath);
    // A bare file name looks for the folder in the current directory.
    const fs::path parent = datFile.has_parent_path() ? datFile.parent_path() : fs::path(".");
    const std::string stem = Stem(datPath);
    const std::optional<fs::path> folder = FindNoCase(parent, stem, true);
    if (!folder)
        return Refuse("the recording's folder " + (datFile.parent_path() / stem).string() +
                      " with its sonar files (.SON, .IDX) is missing");
    std::optional<fs::path> sonFile;
    std::string beam;
    // B001 is tried before B000; the first one found sets the beam name used for the .IDX file.
    for (const char *b : {"B001", "B000"})
        if ((sonFile = FindNoCase(*folder, std::string(b) + ".SON", false))) {
            beam = b;
            break;
        }
    if (!sonFile)
        return Refuse("no B001.SON or B000.SON in the recording's folder " + folder->string());
    const std::optional<fs::path> idxFile = FindNoCase(*folder, beam + ".IDX", false);

    // A MappedFile that cannot be opened throws FileError, which becomes a refusal.
    try {
        std::vector<std::string> note;
        support::MappedFile son(sonFile->string());
        std::optional<support::MappedFile> idx;
        if (idxFile)
            idx.emplace(idxFile->string());
        else
            note.push_back(beam + ".IDX is missing: " + sonFile->filename().string() +
                           " is read record by record");
        // The beam line comes first, then the note about a missing .IDX file.
        note.insert(note.begin(), "Beam " + beam + ": " + sonFile->string());
        ReadResult r =
            BeamReader(son.View(), datPath, sonFile->string(), progress, &son)
                .Run(dat, idx ? std::optional<std::string_view>(idx->View()) : std::nullopt,
                     idxFile ? idxFile->filename().string() : beam + ".IDX", doc);
        // These notes go before the reader's own log lines.
        r.log.insert(r.log.begin(), note.begin(), note.end());
        return r;
    } catch (const support::FileError &e) {
        return Refuse(e.what());
    }
}

} // namespace formats
