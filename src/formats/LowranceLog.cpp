#include "formats/LowranceLog.h"

#include "formats/IndexRuns.h"
#include "formats/SonarTrack.h"
#include "support/AtomicFile.h"
#include "support/BlockQueue.h"
#include "support/MappedFile.h"
#include "support/NumText.h"
#include "support/Workers.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <deque>
#include <functional>
#include <numbers>
#include <utility>

namespace formats {

namespace {

// The logs keep positions as Mercator metres on a sphere of their own, of this radius.
constexpr double kPolarRadius = 6356752.3142;
constexpr std::size_t kFileHeader = 8;
constexpr std::uint16_t kPositionValid = 0x0010;
constexpr std::uint32_t kNoTime = 0xFFFFFFFF;
constexpr double kMetresPerFoot = 0.3048;
// Damaged stretches listed one by one in the log; the rest are only counted.
constexpr int kListedDamage = 20;
// Pings left out that a later frame of theirs may still turn into a sounding.
constexpr std::size_t kRecentPings = 16;
constexpr const char *kNoSlg =
    "SLG logs (.slg) are not supported; only SL2 (.sl2) and SL3 (.sl3) logs can be read";

// Where the fields a depth chart needs lie in a frame header.
struct Layout {
    const char *name;
    std::uint16_t format;  // in the file header
    std::size_t fieldsEnd; // every frame header of the format holds this many bytes
    std::size_t sizeAt, channelAt, indexAt, timeAt, depthAt, eastAt, northAt, flagsAt, msAt;

    // SL3 frames of the 3D channels (above 5) have a shorter header.
    std::size_t HeaderSize(std::uint16_t channel) const {
        return format == 2 ? 144 : channel > 5 ? 128 : 168;
    }
};
constexpr Layout kSL2{"SL2", 2, 144, 28, 32, 36, 60, 64, 108, 112, 132, 140};
constexpr Layout kSL3{"SL3", 3, 128, 8, 12, 16, 40, 48, 92, 96, 116, 124};

std::uint16_t U16(std::string_view b, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) |
                                      static_cast<unsigned char>(b[at + 1]) << 8);
}
std::uint32_t U32(std::string_view b, std::size_t at) {
    std::uint32_t v = 0;
    for (std::size_t i = 4; i-- > 0;)
        v = v << 8 | static_cast<unsigned char>(b[at + i]);
    return v;
}
float F32(std::string_view b, std::size_t at) {
    return std::bit_cast<float>(U32(b, at));
}

std::string StemOf(const std::string &path) {
    std::size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

std::string LowerExt(const std::string &path) {
    std::size_t slash = path.rfind('/'), dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    return support::LowerAscii(path.substr(dot));
}

std::string Bytes(std::size_t from, std::size_t to) {
    return "bytes " + std::to_string(from) + " to " + std::to_string(to - 1);
}

// A frame as the walk reads it: what the pings' bookkeeping needs, without the bytes.
struct FrameValues {
    std::uint64_t pos;
    double latitude, longitude, depth;
    support::TDateTime time; // soundings only
    double seconds;          // soundings only
    std::uint32_t index;
    std::int8_t fault; // a TSonarTrack::Fault, or kSounding
    bool afterDamage;  // damaged bytes were skipped just before the frame
};
constexpr std::int8_t kSounding = -1;
// Frames handed on at a time, and the blocks in flight between the walk and the books.
constexpr std::size_t kBlockFrames = 4096, kBlocksInFlight = 4;
// Logs from twice this size are read on two threads.
constexpr std::int64_t kBytesPerWorker = std::int64_t{4} << 20;

// Walks the frames from the first byte to the last: finds them, steps over damage (with the
// log's lines about it) and reads each frame's values. Hands them on in blocks, in order.
class FrameWalk {
  public:
    // Takes a full block and leaves it empty; false when no more frames are wanted.
    using Deliver = std::function<bool(std::vector<FrameValues> &)>;

    FrameWalk(std::string_view bytes, const Layout &layout, const ReadProgress &progress,
              support::MappedFile *mapped, ReadResult &result)
        : b_(bytes), layout_(layout), pacer_(progress, mapped, bytes.size()), result_(result) {}

    // False when the bytes are no log at all (result.error says so).
    bool Run(const Deliver &deliver);
    // After Run: whether the reading was cancelled; gives the last progress report.
    bool Cancelled() { return pacer_.Cancelled() || !pacer_.Done(); }
    std::uint64_t Position() const { return pacer_.Position(); }

  private:
    enum class Frame { Ok, Bad, SizeZero, TooSmall, Beyond };

    Frame Check(std::size_t pos, std::size_t &frameSize) const;
    bool OffsetMatches(std::size_t pos) const {
        // The field holds the frame's offset in 32 bits; logs beyond 4 GiB wrap it.
        return b_.size() - pos >= 4 && U32(b_, pos) == static_cast<std::uint32_t>(pos);
    }
    std::optional<std::size_t> FindFrame(std::size_t from);
    FrameValues Read(std::size_t pos);
    void StartTime(std::size_t pos);
    // The channels of a ping share its position: its latitude (an arctangent of an
    // exponential) is worked out once.
    double Latitude(std::int32_t northing) {
        if (northing != northing_ || !latitudeKnown_) {
            northing_ = northing;
            latitude_ = LowranceLatitude(northing);
            latitudeKnown_ = true;
        }
        return latitude_;
    }

    std::string_view b_;
    const Layout &layout_;
    TReadPacer pacer_;
    ReadResult &result_;

    bool timeRead_ = false;
    std::optional<std::uint32_t> start_;
    bool latitudeKnown_ = false;
    std::int32_t northing_ = 0;
    double latitude_ = 0;
};

// Which pings become soundings: one per ping index, from the first of its frames (channels)
// that makes one; a ping without any is counted with the furthest fault of its frames.
class PingBooks {
  public:
    explicit PingBooks(std::string name) : track_(std::move(name)) {}

    void Take(const FrameValues &frame);
    // After the last frame.
    void EndPing();
    TSonarTrack &Track() { return track_; }

  private:
    TSonarTrack track_;
    // The ping whose frames are being read: its index, and the furthest its frames got.
    bool open_ = false;
    std::uint32_t index_ = 0;
    int best_ = -1; // a TSonarTrack::Fault, or kTaken
    std::uint64_t bestAt_ = 0;
    static constexpr int kTaken = TSonarTrack::kFaults;
    TIndexRuns taken_;
    std::deque<std::pair<std::uint32_t, TSonarTrack::Fault>> recent_;
};

FrameWalk::Frame FrameWalk::Check(std::size_t pos, std::size_t &frameSize) const {
    if (b_.size() - pos < layout_.fieldsEnd || !OffsetMatches(pos))
        return Frame::Bad;
    frameSize = U16(b_, pos + layout_.sizeAt);
    if (frameSize == 0)
        return Frame::SizeZero;
    if (frameSize < layout_.HeaderSize(U16(b_, pos + layout_.channelAt)))
        return Frame::TooSmall;
    if (frameSize > b_.size() - pos)
        return Frame::Beyond;
    return Frame::Ok;
}

std::optional<std::size_t> FrameWalk::FindFrame(std::size_t from) {
    std::size_t frameSize = 0;
    for (std::size_t p = from; p + layout_.fieldsEnd <= b_.size(); ++p) {
        if ((p & 0xFFFFF) == 0 && !pacer_.At(p))
            return std::nullopt;
        if (static_cast<unsigned char>(b_[p]) == (p & 0xFF) && Check(p, frameSize) == Frame::Ok)
            return p;
    }
    return std::nullopt;
}

void FrameWalk::StartTime(std::size_t pos) {
    timeRead_ = true;
    const std::uint32_t t = U32(b_, pos + layout_.timeAt);
    if (t == kNoTime)
        result_.log.push_back("The log holds no GPS time: the soundings have no time.");
    else if (!TSonarTrack::PlausibleStart(t))
        result_.log.push_back("The log's start time (" + std::to_string(t) +
                              ") is not a time: the soundings have no time.");
    else
        start_ = t;
}

FrameValues FrameWalk::Read(std::size_t pos) {
    if (!timeRead_)
        StartTime(pos);
    FrameValues f{};
    f.pos = pos;
    f.index = U32(b_, pos + layout_.indexAt);
    const bool valid = (U16(b_, pos + layout_.flagsAt) & kPositionValid) != 0;
    f.latitude = Latitude(static_cast<std::int32_t>(U32(b_, pos + layout_.northAt)));
    f.longitude = LowranceLongitude(static_cast<std::int32_t>(U32(b_, pos + layout_.eastAt)));
    f.depth = double(F32(b_, pos + layout_.depthAt)) * kMetresPerFoot;
    const std::optional<TSonarTrack::Fault> fault =
        TSonarTrack::Check(valid, f.latitude, f.longitude, f.depth);
    f.fault = fault ? static_cast<std::int8_t>(*fault) : kSounding;
    if (!fault) {
        // The milliseconds run from the log's start also in logs without a time of day.
        const std::uint32_t ms = U32(b_, pos + layout_.msAt);
        f.time = start_ ? TSonarTrack::TimeOf(*start_, ms) : 0;
        f.seconds = ms / 1000.0;
    }
    return f;
}

bool FrameWalk::Run(const Deliver &deliver) {
    std::size_t pos = kFileHeader, frameSize = 0;
    int damaged = 0;
    bool isLog = OffsetMatches(pos), afterDamage = false, wanted = true;
    bool lastWasSounding = false;
    std::uint32_t lastIndex = 0;
    std::vector<FrameValues> block;
    while (pos < b_.size() && wanted) {
        if (!pacer_.At(pos))
            break;
        const Frame f = Check(pos, frameSize);
        if (f == Frame::Ok) {
            isLog = true;
            // Another channel of a ping whose sounding the frame before gave: the books would
            // pass over it, as over every later frame of a ping they kept. (Damage before it
            // breaks the track at the next frame handed on, which is the same.)
            const std::uint32_t index = U32(b_, pos + layout_.indexAt);
            if (lastWasSounding && index == lastIndex) {
                pos += frameSize;
                continue;
            }
            if (block.capacity() == 0)
                block.reserve(kBlockFrames);
            block.push_back(Read(pos));
            block.back().afterDamage = std::exchange(afterDamage, false);
            lastIndex = index;
            lastWasSounding = block.back().fault == kSounding;
            if (block.size() == kBlockFrames)
                wanted = deliver(block);
            pos += frameSize;
            continue;
        }
        const std::size_t left = b_.size() - pos;
        if (isLog && f == Frame::Bad && left < layout_.fieldsEnd && !OffsetMatches(pos)) {
            result_.log.push_back(std::to_string(left) + " bytes after the last frame ignored");
            break;
        }
        const std::optional<std::size_t> next = FindFrame(pos + 1);
        if (pacer_.Cancelled())
            break;
        if (!isLog && !next) {
            result_.error = ReadError{std::string("not an ") + layout_.name + " file", 0};
            result_.log.push_back(result_.error->text);
            return false;
        }
        isLog = true;
        std::string what =
            f == Frame::SizeZero ? "a frame of size 0"
            : f == Frame::TooSmall
                ? "a frame of size " + std::to_string(frameSize) + ", smaller than its header"
            : f == Frame::Beyond
                ? "a frame of " + std::to_string(frameSize) + " bytes, beyond the end of the file"
            : left < layout_.fieldsEnd ? "a frame header cut off by the end of the file"
                                       : "no frame";
        if (!next) {
            const bool cut = f == Frame::Beyond || (f == Frame::Bad && OffsetMatches(pos));
            result_.error =
                ReadError{(cut ? "the last frame, at byte " + std::to_string(pos) + ", is cut off"
                               : "damaged from byte " + std::to_string(pos) +
                                     " to the end, no frame found there") +
                              "; what came before it was read",
                          pos};
            result_.log.push_back(result_.error->text);
            break;
        }
        if (++damaged <= kListedDamage)
            result_.log.push_back("Damaged: " + what + " at byte " + std::to_string(pos) + "; " +
                                  Bytes(pos, *next) + " skipped");
        afterDamage = true;
        pos = *next;
    }
    if (!block.empty() && wanted)
        deliver(block);
    if (damaged > kListedDamage)
        result_.log.push_back(std::to_string(damaged) + " damaged stretches skipped in all");
    return true;
}

void PingBooks::EndPing() {
    if (!open_ || best_ == kTaken)
        return;
    const auto fault = static_cast<TSonarTrack::Fault>(best_);
    track_.Count(fault, bestAt_);
    if (fault == TSonarTrack::NoPosition || fault == TSonarTrack::BadPosition)
        track_.Break();
    recent_.emplace_back(index_, fault);
    if (recent_.size() > kRecentPings)
        recent_.pop_front();
}

void PingBooks::Take(const FrameValues &frame) {
    if (frame.afterDamage)
        track_.Break();
    if (open_ && frame.index == index_ && best_ == kTaken)
        return;
    if (!open_ || frame.index != index_) {
        if (taken_.Contains(frame.index)) // a late channel of a ping already kept
            return;
        EndPing();
        open_ = true;
        index_ = frame.index;
        best_ = -1;
        // A late channel of a ping counted as left out: it is that ping again.
        auto it = std::find_if(recent_.begin(), recent_.end(),
                               [&](const auto &r) { return r.first == frame.index; });
        if (it != recent_.end()) {
            track_.Uncount(it->second);
            best_ = it->second;
            recent_.erase(it);
        }
    }
    if (frame.fault != kSounding) {
        if (frame.fault > best_) {
            best_ = frame.fault;
            bestAt_ = frame.pos;
        }
        return;
    }
    track_.Add(frame.latitude, frame.longitude, frame.depth, frame.time, frame.seconds, frame.pos);
    taken_.Insert(frame.index);
    best_ = kTaken;
}

// The walk hands its blocks straight to the books, or with two workers over a queue: the
// frames reach the books in the same order either way, so the track is the same.
bool WalkIntoBooks(FrameWalk &walk, PingBooks &books, int workers) {
    auto keep = [&](std::vector<FrameValues> &block) {
        for (const FrameValues &f : block)
            books.Take(f);
        block.clear();
        return true;
    };
    if (workers < 2)
        return walk.Run(keep);
    support::TBlockQueue<FrameValues> queue(kBlocksInFlight);
    bool isLog = true;
    support::RunWorkers(2, [&](int worker) {
        if (worker == 0) {
            // Closed also when the walk throws, so that the books do not wait for ever.
            struct Closer {
                support::TBlockQueue<FrameValues> &q;
                ~Closer() { q.Close(); }
            } closer{queue};
            isLog = walk.Run([&](std::vector<FrameValues> &block) { return queue.Push(block); });
            return;
        }
        try {
            std::vector<FrameValues> block;
            while (queue.Pop(block))
                keep(block);
        } catch (...) {
            queue.Stop();
            throw;
        }
    });
    return isLog;
}

ReadResult ReadFrames(std::string_view bytes, const std::string &path, const Layout &layout,
                      const ReadProgress &progress, support::MappedFile *mapped, int workers,
                      model::TGPX &doc) {
    ReadResult result;
    FrameWalk walk(bytes, layout, progress, mapped, result);
    PingBooks books(StemOf(path));
    if (workers <= 0)
        workers = support::WorkersFor(static_cast<std::int64_t>(bytes.size()), kBytesPerWorker, 2);
    if (!WalkIntoBooks(walk, books, workers))
        return result;
    if (walk.Cancelled()) {
        result.error = ReadError{"reading cancelled", walk.Position()};
        return result;
    }
    books.EndPing();
    books.Track().Summarise(result.log);
    books.Track().MoveInto(doc);
    result.loaded = true;
    return result;
}

ReadResult Refuse(const std::string &text) {
    ReadResult r;
    r.error = ReadError{text, 0};
    r.log.push_back(text);
    return r;
}

ReadResult ReadLog(std::string_view bytes, const std::string &path, model::TGPX &doc,
                   const ReadProgress &progress, support::MappedFile *mapped, int workers) {
    const std::string ext = LowerExt(path);
    const Layout &expected = ext == ".sl3" ? kSL3 : kSL2;
    if (ext == ".slg" || (bytes.size() >= 2 && U16(bytes, 0) == 1))
        return Refuse(kNoSlg);
    const std::uint16_t format = bytes.size() >= kFileHeader ? U16(bytes, 0) : 0;
    if (format != 2 && format != 3)
        return Refuse(std::string("not an ") + expected.name + " file");
    const Layout &layout = format == 2 ? kSL2 : kSL3;
    std::vector<std::string> note;
    if (&layout != &expected)
        note.push_back(std::string("the header says ") + layout.name + "; read as " + layout.name);
    ReadResult r = ReadFrames(bytes, path, layout, progress, mapped, workers, doc);
    r.log.insert(r.log.begin(), note.begin(), note.end());
    return r;
}

} // namespace

double LowranceLongitude(std::int32_t easting) {
    return easting / kPolarRadius * 180.0 / std::numbers::pi;
}

double LowranceLatitude(std::int32_t northing) {
    return (2.0 * std::atan(std::exp(northing / kPolarRadius)) - std::numbers::pi / 2) * 180.0 /
           std::numbers::pi;
}

ReadResult ReadLowranceLogBytes(std::string_view bytes, const std::string &path, model::TGPX &doc,
                                const ReadProgress &progress, int workers) {
    return ReadLog(bytes, path, doc, progress, nullptr, workers);
}

ReadResult ReadLowranceLog(const std::string &path, model::TGPX &doc,
                           const ReadProgress &progress) {
    if (LowerExt(path) == ".slg")
        return Refuse(kNoSlg);
    try {
        support::MappedFile file(path);
        return ReadLog(file.View(), path, doc, progress, &file, 0);
    } catch (const support::FileError &e) {
        return Refuse(CannotOpen(e));
    }
}

} // namespace formats
