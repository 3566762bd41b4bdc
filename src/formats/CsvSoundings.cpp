/*
 * Reads a text table of soundings, one per line, into the document as one track named after the
 * file. Read samples the first lines to choose the separator. It takes a header naming the columns
 * if one comes before the data; otherwise longitude, latitude and depth are columns 1 to 3. It
 * parses three numbers from each line and drops those out of range. SettleSigns then decides
 * whether the depth column counts down or up, and MakeTrack cuts the points into segments. Each
 * choice and each kind of skipped line becomes a line of the result's log, and a refusal carries
 * its byte offset.
 */
#include "formats/CsvSoundings.h"

#include "formats/SonarTrack.h"
#include "model/Soundings.h"
#include "support/AtomicFile.h"
#include "support/MappedFile.h"
#include "support/NumText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace formats {

namespace {

// Lines looked at to find the separator, and the bytes in which a zero byte marks a
// file that is not text.
constexpr std::size_t kSampleLines = 20;
constexpr std::size_t kSampleBytes = 64 * 1024;
constexpr double kMaxDepthMetres = model::kDeepestWaterCm / 100;
constexpr std::size_t kMaxNumberText = 64;
constexpr double kMetresPerFoot = 0.3048;
// Zero stands for runs of blanks; DetectSeparator returns it only when no real character wins.
constexpr char kBlanks = 0; // the separator "runs of blanks"

bool IsBlank(char c) {
    // Only space and tab count as blanks; line ends are already split off.
    return c == ' ' || c == '\t';
}

std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// A field without the blanks around it and without its quotes.
std::string_view Unquote(std::string_view s) {
    s = TrimBlanks(s);
    // The quotes go only when both ends hold one, and doubled quotes inside stay doubled: " 12.5 "
    // in quotes becomes 12.5.
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"')
        s = TrimBlanks(s.substr(1, s.size() - 2));
    return s;
}

// The file's lines; "\n", "\r\n" and a lone "\r" each end one.
class LineReader {
  public:
    explicit LineReader(std::string_view text) : text_(text) {}

    bool Next(std::string_view &line) {
        if (pos_ >= text_.size())
            return false;
        start_ = pos_;
        std::size_t i = pos_;
        while (i < text_.size() && text_[i] != '\n' && text_[i] != '\r')
            ++i;
        line = text_.substr(pos_, i - pos_);
        // "\r\n" is stepped over as one break, and a lone "\r" or "\n" as one too: "a\r\nb\rc"
        // gives a, b and c, and a final break yields no empty last line.
        if (i < text_.size())
            i += text_[i] == '\r' && i + 1 < text_.size() && text_[i + 1] == '\n' ? 2 : 1;
        pos_ = i;
        // Blank lines are counted too, so Number matches the file's own line numbering.
        ++number_;
        return true;
    }
    std::size_t Number() const { return number_; } // of the line Next gave last, from 1
    std::size_t Start() const { return start_; }   // its byte offset
    std::size_t Pos() const { return pos_; }

  private:
    std::string_view text_;
    std::size_t pos_ = 0, start_ = 0, number_ = 0;
};

// Calls take(index, field) for the fields 0 .. last of the line, raw (blanks and quotes
// kept); a quoted field may hold the separator. Fields past `last` are not looked at.
template <class Take>
void SplitFields(std::string_view line, char sep, std::size_t last, Take take) {
    std::size_t i = 0, index = 0;
    // Blank-separated fields: leading and trailing blanks make no field, a run of blanks is one
    // break, and quotes get no special meaning.
    if (sep == kBlanks) {
        while (index <= last) {
            while (i < line.size() && IsBlank(line[i]))
                ++i;
            if (i == line.size())
                return;
            const std::size_t from = i;
            while (i < line.size() && !IsBlank(line[i]))
                ++i;
            take(index++, line.substr(from, i - from));
        }
        return;
    }
    // A separator right after another gives an empty field, and a separator at the end gives an
    // empty last one: "1;;2;" gives 1, an empty field, 2 and another empty field.
    while (index <= last) {
        const std::size_t from = i;
        while (i < line.size() && IsBlank(line[i]))
            ++i;
        if (i < line.size() && line[i] == '"') {
            // To the closing quote ("" is a quote inside), then on to the separator.
            for (++i; i < line.size(); ++i)
                if (line[i] == '"') {
                    // A doubled quote is stepped over as a quote inside the field; anything after
                    // the closing quote up to the separator stays in the field.
                    if (i + 1 < line.size() && line[i + 1] == '"')
                        ++i;
                    else
                        break;
                }
        }
        while (i < line.size() && line[i] != sep)
            ++i;
        // The field is passed from its first byte, blanks and quotes included; callers unquote it.
        take(index++, line.substr(from, i - from));
        if (i == line.size())
            return;
        ++i; // past the separator
    }
}

// A decimal number with "." (or "," when the comma separates no fields), an optional
// sign and exponent; never the locale's form. Infinities and NaN are no numbers.
bool ParseNumber(std::string_view text, bool decimalComma, double &out) {
    text = Unquote(text);
    // std::from_chars takes no leading plus, so the plus is removed here, and "+-1" is refused
    // rather than read as -1.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-')
            return false;
    }
    // The length limit lets the copy below fit the fixed buffer.
    if (text.empty() || text.size() > kMaxNumberText)
        return false;
    char buffer[kMaxNumberText];
    // The input view is read-only, so the comma is replaced in a copy: "12,5" is read as 12.5.
    if (decimalComma && text.find(',') != std::string_view::npos) {
        std::memcpy(buffer, text.data(), text.size());
        std::replace(buffer, buffer + text.size(), ',', '.');
        text = std::string_view(buffer, text.size());
    }
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    // The number must fill the whole field, so "12.5m" is refused; from_chars accepts inf and nan,
    // which isfinite then rejects.
    return ec == std::errc() && end == text.data() + text.size() && std::isfinite(out);
}

// Semicolons, tabs or commas when more than half the sample lines hold them (in that order:
// a semicolon file may use decimal commas), else runs of blanks.
char DetectSeparator(const std::vector<std::string_view> &sample) {
    // The semicolon is tested first because a semicolon file with decimal commas has commas on
    // nearly every line too. A character wins when it is on more than half the lines, so 11 of 20
    // lines is enough and 10 of 20 is not.
    for (char c : {';', '\t', ','}) {
        std::size_t holding = 0;
        for (std::string_view line : sample)
            holding += line.find(c) != std::string_view::npos;
        if (2 * holding > sample.size())
            return c;
    }
    return kBlanks;
}

std::string SeparatorName(char sep) {
    switch (sep) {
    case ';':
        return "semicolons";
    case '\t':
        return "tabs";
    case ',':
        return "commas";
    default:
        return "blanks";
    }
}

// Which way the depth column counts: depths grow downward, elevations upward (below 0
// under water); a file without a header leaves it to its values.
enum class Sign { FromValues, Down, Up };

struct Columns {
    std::size_t lon = 0, lat = 1, depth = 2;
    double toMetres = 1;
    Sign sign = Sign::FromValues;
    std::string depthName = "depth in metres";
};

enum class Role { None, Lat, Lon, Depth };

Role RoleOf(std::string_view name, double &toMetres, Sign &sign) {
    // Names are compared in lower case, so "Depth_FT" is a depth in feet.
    const std::string n = support::LowerAscii(std::string(name));
    if (n == "lat" || n == "latitude" || n == "y")
        return Role::Lat;
    if (n == "lon" || n == "lng" || n == "long" || n == "longitude" || n == "x")
        return Role::Lon;
    // The unit and direction are only set for depth names; latitude and longitude leave them
    // alone.
    toMetres = 1;
    sign = Sign::Down;
    if (n == "depth" || n == "depth_m")
        return Role::Depth;
    if (n == "depth_cm") {
        toMetres = 0.01;
        return Role::Depth;
    }
    if (n == "depth_ft") {
        toMetres = kMetresPerFoot;
        return Role::Depth;
    }
    // The elevation names count upward, below 0 under water.
    sign = Sign::Up;
    if (n == "z" || n == "elevation" || n == "elev" || n == "ele" || n == "height" || n == "alt" ||
        n == "altitude")
        return Role::Depth;
    return Role::None;
}

// The columns a header row names; nullopt when the line names none of them (it is no
// header). `missing` tells which of the three it lacks, if any.
std::optional<Columns> ReadHeader(std::string_view line, char sep, std::string &missing) {
    std::optional<std::size_t> lat, lon, depth;
    Columns c;
    // A bound no line reaches, so every field of the header is offered.
    SplitFields(line, sep, static_cast<std::size_t>(-2),
                [&](std::size_t index, std::string_view field) {
                    double toMetres = 1;
                    Sign sign = Sign::FromValues;
                    const std::string_view name = Unquote(field);
                    switch (RoleOf(name, toMetres, sign)) {
                    case Role::Lat:
                        // The first column of each role wins; a later column of the same role is
                        // ignored, and for depth so are its unit and direction.
                        if (!lat)
                            lat = index;
                        break;
                    case Role::Lon:
                        if (!lon)
                            lon = index;
                        break;
                    case Role::Depth:
                        if (!depth) {
                            depth = index;
                            c.toMetres = toMetres;
                            c.sign = sign;
                            c.depthName = std::string(name);
                        }
                        break;
                    case Role::None:
                        break;
                    }
                });
    // A line naming none of the roles is data, not a header.
    if (!lat && !lon && !depth)
        return std::nullopt;
    missing.clear();
    // Only the first missing role is named, in the order latitude, longitude, depth; the indexes
    // are then left at their defaults, since the caller refuses the file.
    if (!lat)
        missing = "latitude column (lat, latitude or y)";
    else if (!lon)
        missing = "longitude column (lon, lng, long, longitude or x)";
    else if (!depth)
        missing = "depth column (depth, depth_m, depth_cm, depth_ft, or an elevation: z, "
                  "elevation, elev, ele, height, alt or altitude)";
    else {
        c.lat = *lat;
        c.lon = *lon;
        c.depth = *depth;
    }
    return c;
}

// Lines left out for one reason: how many, and the first.
struct Skipped {
    std::size_t count = 0, firstLine = 0;
    void Add(std::size_t line) {
        // Only the first line number is kept; the count grows with every call.
        if (count++ == 0)
            firstLine = line;
    }
    std::string Text(const char *one, const char *many) const {
        return std::to_string(count) + " " + (count == 1 ? one : many) +
               " skipped (the first is line " + std::to_string(firstLine) + ")";
    }
};

const char *const kBadPosition[2] = {
    "line with a position beyond 90° of latitude or 180° of longitude",
    "lines with a position beyond 90° of latitude or 180° of longitude"};
const char *const kBadDepth[2] = {"line with a depth beyond 12000 m",
                                  "lines with a depth beyond 12000 m"};

std::string StemOf(const std::string &path) {
    std::size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::size_t dot = name.rfind('.');
    // Only '/' splits directories, and a leading dot is part of the name: "dir/b.c.csv" gives b.c,
    // and "dir/.csv" stays .csv.
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

ReadResult Refuse(const std::string &text, std::uint64_t where = 0) {
    ReadResult r;
    // The message is both the error and the only log line; the offset is 0 when no line is to
    // blame.
    r.error = ReadError{text, where};
    r.log.push_back(text);
    return r;
}

// Turns the signed values into depths: the column's name says which way it counts, or
// without one the greater part of the values does; a name that every value contradicts
// gives way to the values. Values on the wrong side of the surface are dropped.
void SettleSigns(std::vector<std::unique_ptr<model::TGPXwpt>> &points, const Columns &columns,
                 bool named, std::size_t negatives, std::size_t positives,
                 std::size_t firstNegativeLine, std::size_t firstPositiveLine,
                 std::vector<std::string> &log) {
    // Without a nonzero value nothing is logged, and the zeros stay as they are.
    if (negatives + positives == 0)
        return;
    bool down = columns.sign == Sign::Down;
    std::string why = ", by its name";
    if (columns.sign == Sign::FromValues) {
        // Ties count as depths: 30 positive and 10 negative values give depths, with the log
        // saying 30 of 40 values are above 0.
        down = positives >= negatives;
        why = ": " + std::to_string(down ? positives : negatives) + " of " +
              std::to_string(negatives + positives) + " values are " +
              (down ? "above 0" : "below 0");
    } else if ((down ? positives : negatives) == 0) {
        why = std::string(": every value is ") + (down ? "below 0" : "above 0") +
              ", against its name";
        down = !down;
    }
    log.push_back(
        (named ? "Column \"" + columns.depthName + "\"" : std::string("The third column")) +
        (down ? " holds depths (positive down)" : " holds elevations (below 0 under water)") + why);
    // The values on the wrong side are the ones against the chosen direction; for depths those are
    // the negatives.
    const std::size_t wrong = down ? negatives : positives;
    if (wrong > 0)
        log.push_back(std::to_string(wrong) + (wrong == 1 ? " value" : " values") +
                      " above the water surface dropped (the first is line " +
                      std::to_string(down ? firstNegativeLine : firstPositiveLine) + ")");
    // Zeros survive in either direction.
    std::erase_if(points, [&](const std::unique_ptr<model::TGPXwpt> &p) {
        return down ? p->HBdepth < 0 : p->HBdepth > 0;
    });
    // Elevations are negated so that every kept value counts downward: -4.2 becomes 4.2.
    if (!down)
        for (const auto &p : points)
            p->HBdepth = -p->HBdepth;
}

// Rows in file order are a track only while each follows the last closely; a table whose
// rows jump most of the time (sorted or gridded) is a cloud of single points.
void MakeTrack(std::vector<std::unique_ptr<model::TGPXwpt>> &points, model::TGPXtrk &track,
               std::vector<std::string> &log) {
    // Runs a fresh TJumpRule over the points in file order and calls atJump with each index where
    // Step reports a jump, so both passes below see the same jumps.
    auto jumps = [&points](auto atJump) {
        TJumpRule rule;
        std::size_t n = 0;
        for (std::size_t i = 0; i < points.size(); ++i)
            if (rule.Step(points[i]->Latitude, points[i]->Longitude)) {
                ++n;
                atJump(i);
            }
        return n;
    };
    const std::size_t steps = points.empty() ? 0 : points.size() - 1;
    const std::size_t jumped = jumps([](std::size_t) {});
    // The rows are a cloud when more than half the steps between consecutive rows jump: 101 rows
    // with 51 jumps in 100 steps give 101 one-point segments.
    const bool cloud = 2 * jumped > steps;
    const std::string apart =
        " more than " + std::to_string(int(TJumpRule::kMaxStepMetres)) + " m apart";
    if (cloud)
        log.push_back("Consecutive rows lie" + apart + " " + std::to_string(jumped) + " times in " +
                      std::to_string(steps) +
                      ": the rows are not in recorded order, each is a sounding of its own");
    else if (jumped > 0)
        log.push_back("The rows in file order are the track; " + std::to_string(jumped) +
                      (jumped == 1 ? " break" : " breaks") + " where consecutive rows lie" + apart);
    // Segment starts; in track mode the jump indexes follow the first row.
    std::vector<std::size_t> starts{0};
    if (cloud)
        for (std::size_t i = 1; i < points.size(); ++i)
            starts.push_back(i);
    else
        jumps([&](std::size_t i) { starts.push_back(i); });
    // With no points there is no segment at all.
    if (points.empty())
        return;
    // The end sentinel lets each segment run from one start to the next.
    starts.push_back(points.size());
    for (std::size_t k = 0; k + 1 < starts.size(); ++k) {
        auto segment = std::make_unique<model::TGPXtrkseg>();
        for (std::size_t i = starts[k]; i < starts[k + 1]; ++i) {
            // maxdepth becomes the deepest value in the segment, cut to a whole number.
            segment->maxdepth =
                std::max(segment->maxdepth, static_cast<std::int32_t>(points[i]->HBdepth));
            segment->Add(std::move(points[i]));
        }
        track.Add(std::move(segment));
    }
    // The moved-from entries are empty, so the list is cleared.
    points.clear();
}

ReadResult Read(std::string_view bytes, const std::string &path, model::TGPX &doc,
                const ReadProgress &progress, support::MappedFile *mapped) {
    const std::string notCsv = "not a CSV file";
    std::size_t offset = 0;
    // A UTF-8 byte order mark is skipped; offset is added back to every reported position, so
    // positions point into the original bytes.
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF")
        offset = 3; // a byte order mark
    const std::string_view text = bytes.substr(offset);
    // A zero byte in the first 64 KiB marks a file that is not text.
    if (text.substr(0, kSampleBytes).find('\0') != std::string_view::npos)
        return Refuse(notCsv);

    std::vector<std::string_view> sample;
    {
        LineReader lines(text);
        std::string_view line;
        // Up to 20 non-blank lines, each starting within the first 64 KiB, decide the separator.
        while (sample.size() < kSampleLines && lines.Pos() < kSampleBytes && lines.Next(line))
            if (!TrimBlanks(line).empty())
                sample.push_back(line);
    }
    if (sample.empty())
        return Refuse(notCsv);
    const char sep = DetectSeparator(sample);
    // A decimal comma is allowed with every separator but the comma itself, blanks included.
    const bool decimalComma = sep != ',';

    Columns columns;
    bool header = false;
    std::size_t numeric = 0; // lines whose three values are numbers, kept or not
    Skipped notNumbers, badPosition, badDepth;
    Skipped negatives, positives; // values below 0 and above 0

    std::vector<std::unique_ptr<model::TGPXwpt>> points;
    // The pacer tracks progress against the whole input size and may stop the loop.
    TReadPacer pacer(progress, mapped, bytes.size());
    LineReader lines(text);
    std::string_view line;
    while (lines.Next(line)) {
        if (!pacer.At(offset + lines.Start()))
            break;
        if (TrimBlanks(line).empty())
            continue;
        // A header is the first line that names a column, before any line of numbers.
        if (!header && numeric == 0) {
            std::string missing;
            // Lines that name no column and are not numbers, such as a title, do not end the
            // search, so the header may still come on the next line.
            if (std::optional<Columns> named = ReadHeader(line, sep, missing)) {
                // A header lacking a role refuses the file at the offset of that line.
                if (!missing.empty())
                    return Refuse("the header names no " + missing, offset + lines.Start());
                columns = *named;
                header = true;
                continue;
            }
        }
        // Fields past the highest wanted column are never split; without a header that is column
        // 3.
        const std::size_t last = std::max({columns.lat, columns.lon, columns.depth});
        std::string_view fields[3];
        bool present[3] = {false, false, false};
        SplitFields(line, sep, last, [&](std::size_t index, std::string_view field) {
            // fields holds longitude, latitude and depth in that order, whatever their columns.
            const std::size_t wanted[3] = {columns.lon, columns.lat, columns.depth};
            for (int k = 0; k < 3; ++k)
                if (index == wanted[k]) {
                    fields[k] = field;
                    present[k] = true;
                }
        });
        double lon = 0, lat = 0, depth = 0;
        if (!present[0] || !present[1] || !present[2] ||
            !ParseNumber(fields[0], decimalComma, lon) ||
            !ParseNumber(fields[1], decimalComma, lat) ||
            !ParseNumber(fields[2], decimalComma, depth)) {
            // A line with a missing field, or with a field that is not a number, is skipped and
            // counted rather than refused.
            notNumbers.Add(lines.Number());
            continue;
        }
        // Counted before the range checks, so a line of valid numbers ends the header search even
        // when it is then dropped.
        ++numeric;
        if (!model::OnTheGlobe(lat, lon)) {
            badPosition.Add(lines.Number());
            continue;
        }
        // The limit applies to the value in metres and to either sign, since the column's
        // direction is settled only later; a depth_ft value is checked after conversion.
        const double metres = depth * columns.toMetres;
        if (!(std::fabs(metres) <= kMaxDepthMetres)) {
            badDepth.Add(lines.Number());
            continue;
        }
        auto p = std::make_unique<model::TGPXwpt>();
        p->Longitude = lon;
        p->Latitude = lat;
        p->HBdepth = TSonarTrack::KeptDepth(metres); // signed for now, settled below
        if (p->HBdepth < 0)
            negatives.Add(lines.Number());
        else if (p->HBdepth > 0)
            positives.Add(lines.Number());
        points.push_back(std::move(p));
    }
    // A stop refuses the whole read at the position reached, leaving the document untouched.
    if (pacer.Cancelled() || !pacer.Done())
        return Refuse("reading cancelled", pacer.Position());

    ReadResult r;
    if (points.empty()) {
        // Only input with neither a number line nor a header is not CSV; a header with no data
        // falls through and loads an empty result.
        if (numeric == 0 && !header)
            return Refuse(notCsv);
        // When every line of numbers was dropped for its range, the refusal lists how many were
        // dropped for each reason.
        if (numeric > 0) {
            r = Refuse("no line holds a sounding: positions must be longitude and latitude in "
                       "degrees, depths at most 12000 m");
            if (badPosition.count)
                r.log.push_back(badPosition.Text(kBadPosition[0], kBadPosition[1]));
            if (badDepth.count)
                r.log.push_back(badDepth.Text(kBadDepth[0], kBadDepth[1]));
            return r;
        }
    }

    // Columns are reported counting from 1.
    r.log.push_back(SeparatorName(sep) + " between the values; " +
                    (header ? "columns named in the header, " : "no header: ") +
                    "longitude in column " + std::to_string(columns.lon + 1) + ", latitude in " +
                    std::to_string(columns.lat + 1) + ", " + columns.depthName + " in " +
                    std::to_string(columns.depth + 1));
    if (notNumbers.count)
        r.log.push_back(notNumbers.Text("line that is not numbers", "lines that are not numbers"));
    if (badPosition.count)
        r.log.push_back(badPosition.Text(kBadPosition[0], kBadPosition[1]));
    if (badDepth.count)
        r.log.push_back(badDepth.Text(kBadDepth[0], kBadDepth[1]));
    // Signs are settled after the skip counts are logged, and settling them may drop more points.
    SettleSigns(points, columns, header, negatives.count, positives.count, negatives.firstLine,
                positives.firstLine, r.log);
    // Counted before MakeTrack, which empties points.
    const std::size_t soundings = points.size();
    auto track = std::make_unique<model::TGPXtrk>();
    track->name = StemOf(path);
    MakeTrack(points, *track, r.log);
    const int segments = track->Count();
    r.log.push_back(std::to_string(soundings) + (soundings == 1 ? " sounding" : " soundings") +
                    " in " +
                    (segments == 0   ? std::string("no segment")
                     : segments == 1 ? std::string("1 segment")
                                     : std::to_string(segments) + " segments"));
    // An empty track is not added, so a file whose soundings were all dropped still loads but
    // leaves the document as it was.
    if (soundings > 0) {
        doc.trk.Add(std::move(track));
        doc.trk.filled = true;
    }
    r.loaded = true;
    return r;
}

} // namespace

ReadResult ReadCsvSoundingsBytes(std::string_view bytes, const std::string &path, model::TGPX &doc,
                                 const ReadProgress &progress) {
    // Reads bytes already in memory; no mapped file is passed on.
    return Read(bytes, path, doc, progress, nullptr);
}

ReadResult ReadCsvSoundings(const std::string &path, model::TGPX &doc,
                            const ReadProgress &progress) {
    // Only a FileError from opening or mapping becomes a refusal; the mapping lives until Read
    // returns, since the view points into it.
    try {
        support::MappedFile file(path);
        return Read(file.View(), path, doc, progress, &file);
    } catch (const support::FileError &e) {
        return Refuse(CannotOpen(e));
    }
}

} // namespace formats
