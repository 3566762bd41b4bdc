/*
 * Google Test cases for the sonar readers: the SL2/SL3 frame log reader, the .DAT recording reader
 * with its beam folder, the set of kept ping indices, and the jump rule that breaks tracks. Each
 * test builds bytes with the sonarfix writers and may damage them. It then reads them into a fresh
 * model::TGPX through the Read helper. Depths, segment sizes, log lines and the error are compared
 * with hand-traced expectations. Read flattens tracks, segments and points in the order the reader
 * appended them, and reads that fail are expected to leave the track list empty.
 */
#include "formats/HumminbirdRecording.h"
#include "formats/IndexRuns.h"
#include "formats/LowranceLog.h"
#include "formats/SonarTrack.h"

#include "SonarFixtures.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <limits>
#include <random>
#include <set>

namespace fs = std::filesystem;
using formats::ReadResult;
using sonarfix::Frame;
using sonarfix::Ping;
using testutil::TempDir;

namespace {

constexpr std::uint32_t kStart = 1382657324;   // 2013-10-24 23:28:44 UTC
// Expected DateTime values are this plus elapsed seconds over 86400, so a ping 2.5 s in adds
// 2.5/86400.
constexpr double kStartDays = 41571.978287037; // the same in days since 1899-12-30

// Counts and depths of what a reader put into the document.
struct Read {
    // The readers append to *doc, and the helpers below walk it in track, segment, point order.
    std::unique_ptr<model::TGPX> doc = std::make_unique<model::TGPX>();
    // Holds loaded, the optional error and the log lines, as the reader returned them.
    ReadResult r;

    // One entry per segment across all tracks, holding its point count; {2, 2} means the track
    // broke once.
    std::vector<int> SegmentSizes() const {
        std::vector<int> sizes;
        for (const auto &t : doc->trk.Items())
            for (const auto &s : t->Items())
                sizes.push_back(s->Count());
        return sizes;
    }
    // Raw pointers into doc, valid only while this Read lives.
    std::vector<const model::TGPXwpt *> Points() const {
        std::vector<const model::TGPXwpt *> points;
        for (const auto &t : doc->trk.Items())
            for (const auto &s : t->Items())
                for (const auto &p : s->Items())
                    points.push_back(p.get());
        return points;
    }
    // HBdepth per point, which the expectations show in centimetres: 10 ft reads back as 304.8.
    std::vector<double> Depths() const {
        std::vector<double> d;
        for (const auto *p : Points())
            d.push_back(p->HBdepth);
        return d;
    }
    // Substring match over every log line, so callers pass only a distinctive fragment of the
    // message.
    bool Logged(const std::string &part) const {
        return std::any_of(r.log.begin(), r.log.end(),
                           [&](const std::string &l) { return l.find(part) != std::string::npos; });
    }
    // Joined log, streamed into failure messages.
    std::string LogText() const {
        std::string all;
        for (const auto &l : r.log)
            all += l + "\n";
        return all;
    }
};

// The default name log.sl2 matters: the damage test checks that error texts do not contain it.
Read ReadLog(const std::string &bytes, const std::string &name = "log.sl2",
             const formats::ReadProgress &progress = {}) {
    Read out;
    out.r = formats::ReadLowranceLogBytes(bytes, name, *out.doc, progress);
    return out;
}

// Five pings on one channel, one foot deeper each, 1 s and 11 m apart.
std::vector<Frame> FivePings() {
    std::vector<Frame> frames;
    // Depths 10 to 14 ft read back as 304.8, 335.3, 365.8, 396.2 and 426.7 cm; a latitude step of
    // 0.0001° is 0.0001 × 111195 ≈ 11 m.
    for (std::uint32_t i = 0; i < 5; ++i) {
        Frame f;
        f.index = i;
        f.depthFeet = 10.0f + static_cast<float>(i);
        f.ms = 1000 * i;
        f.lat = 59.1 + 0.0001 * i;
        frames.push_back(f);
    }
    return frames;
}

} // namespace

// Raw coordinates are compared with known decimal degrees; raw 0 must give latitude 0 exactly, and
// the fixture's northing encoder must round-trip -45.5 within 1e-6.
TEST(SonarProjection, KnownPositions) {
    // The fixes of two published recordings, as their own tools decode them.
    EXPECT_NEAR(formats::LowranceLatitude(8179735), 59.124073, 1e-6);
    EXPECT_NEAR(formats::LowranceLongitude(1372428), 12.370205, 1e-6);
    EXPECT_NEAR(formats::HumminbirdLatitude(4396652), 36.87881, 1e-5);
    EXPECT_NEAR(formats::HumminbirdLongitude(-12414199), -111.51426, 1e-5);
    EXPECT_EQ(formats::LowranceLatitude(0), 0);
    EXPECT_NEAR(formats::HumminbirdLatitude(sonarfix::HumminbirdNorthing(-45.5)), -45.5, 1e-6);
}

// The kept pings' set answers as a plain set does, in order or not, at the ends of the range.
TEST(IndexRuns, AnswersAsASetWhateverTheOrder) {
    // kMax exercises unsigned wraparound of the probes: kMax + 1 becomes 0 and 0 - 1 becomes kMax.
    constexpr std::uint32_t kMax = std::numeric_limits<std::uint32_t>::max();
    // A fixed seed keeps the shuffled case the same on every run.
    std::mt19937 random(7);
    const std::vector<std::vector<std::uint32_t>> cases = {
        {0, 1, 2, 4, 5, 3},            // a gap filled last joins two runs
        {10, 8, 9, 9, 7, 12, 11},      // backwards, repeated
        {kMax - 1, kMax, 0, kMax - 2}, // the top of the range
    };
    // Each order is replayed into both structures, which are then queried side by side.
    auto check = [](const std::vector<std::uint32_t> &order) {
        formats::TIndexRuns runs;
        std::set<std::uint32_t> plain;
        for (std::uint32_t i : order) {
            runs.Insert(i);
            plain.insert(i);
        }
        // Probing each inserted value and both its neighbours catches a run merged or stretched
        // one too far; duplicates in order only repeat probes.
        for (std::uint32_t probe : order)
            for (std::uint32_t q : {probe - 1, probe, probe + 1})
                ASSERT_EQ(runs.Contains(q), plain.count(q) == 1) << q;
        // A gap is a pair of values adjacent in the set that are not consecutive, and runs are
        // gaps plus one: {0..5} gives 1 run, and the kMax case gives 2, {0} and {kMax-2..kMax}.
        std::size_t gaps = 0;
        for (auto it = plain.begin(); it != plain.end(); ++it)
            gaps += std::next(it) != plain.end() && *std::next(it) != *it + 1;
        EXPECT_EQ(runs.Runs(), plain.empty() ? 0 : gaps + 1);
    };
    for (const auto &order : cases)
        check(order);
    // 2000 draws from 0..2999 give both repeats and many gaps.
    std::vector<std::uint32_t> shuffled(2000);
    for (std::uint32_t &i : shuffled)
        i = random() % 3000;
    check(shuffled);
}

TEST(LowranceLog, OneSoundingPerPingWhateverTheChannels) {
    // Both log versions must give the same result; the name's extension and case follow the
    // version.
    for (int format : {2, 3}) {
        SCOPED_TRACE(format);
        std::vector<Frame> frames;
        // Latitude grows with the index, so a kept point shows which ping it came from.
        auto add = [&](std::uint32_t index, std::uint16_t channel, float feet, bool valid) {
            Frame f;
            f.index = index;
            f.channel = channel;
            f.depthFeet = feet;
            f.positionValid = valid;
            f.lat = 59 + index * 0.0001;
            frames.push_back(f);
        };
        add(0, 2, 0, true); // no bottom on this channel: the next one counts
        add(0, 5, 5, true); // the sounding of ping 0
        add(0, 0, 6, true); // the same ping again
        add(1, 2, 4.009f, false);
        add(1, 9, 7, true); // a 3D channel (short SL3 header) holds ping 1
        add(2, 0, 0, true); // ping 2: no bottom anywhere
        add(2, 1, 0, true);
        add(3, 0, 8, false); // ping 3: no position: the track breaks
        add(3, 1, 8, false);
        add(4, 0, 4.009f, true);
        add(4, 1, 9, true);
        add(0, 1, 9, true); // a late channel of ping 0, already kept
        add(2, 3, 3, true); // a late channel of ping 2 with a bottom after all
        // Trace: ping 0 keeps 5 ft (152.4). Ping 1 passes over the channel-2 bottom that lacks a
        // position and keeps 7 ft (213.4). Ping 3 has no position and splits the track, and ping 4
        // keeps 4.009 ft (122.2). Ping 2 gets nothing until its late channel 3 (91.4), which lands
        // after ping 4. So depths come in file order and segments are {2, 2}.
        const Read r =
            ReadLog(sonarfix::WriteLog(frames, format).bytes, format == 2 ? "a.sl2" : "a.SL3");
        ASSERT_TRUE(r.r.loaded) << r.LogText();
        EXPECT_FALSE(r.r.error);
        // 122.2 for 4.009 ft (122.19 cm), compared exactly, shows that depths are rounded to a
        // tenth before being stored.
        EXPECT_EQ(r.Depths(), (std::vector<double>{152.4, 213.4, 122.2, 91.4}));
        EXPECT_EQ(r.SegmentSizes(), (std::vector<int>{2, 2}));
        // Ping 2 counts as having a depth because its late channel supplied one; only ping 3 lacks
        // a position.
        EXPECT_TRUE(r.Logged("0 pings without depth, 1 without position")) << r.LogText();
        // Point 1 is ping 1 read from channel 9, at latitude 59 + 1 × 0.0001.
        EXPECT_NEAR(r.Points()[1]->Latitude, 59.0001, 1e-5);
        EXPECT_NEAR(r.Points()[1]->Longitude, 12.3, 1e-5);
        // The track takes the file name without its extension.
        EXPECT_EQ(r.doc->trk[0]->name, "a");
        // The first segment's deepest sounding, 213.4, appears here as 213.
        EXPECT_EQ(r.doc->trk[0]->Get(0)->maxdepth, 213);
    }
}

TEST(LowranceLog, TimeWhenTheLogHasOne) {
    struct Case {
        std::uint32_t start;
        int format;
        double expected; // days of the second ping (2.5 s after the start); 0 = none
        const char *logged;
    };
    // Start values 0xFFFFFFFF and 12345 give DateTime 0 and a log line saying why.
    const Case cases[] = {
        {kStart, 2, kStartDays + 2.5 / 86400, nullptr},
        {kStart, 3, kStartDays + 2.5 / 86400, nullptr},
        {0xFFFFFFFF, 2, 0, "no GPS time"},
        {12345, 3, 0, "is not a time"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.start);
        std::vector<Frame> frames = FivePings();
        // The second ping at 2.5 s makes the expected time kStartDays + 2.5/86400.
        frames[1].ms = 2500;
        for (Frame &f : frames)
            f.startTime = &f == &frames[0] ? c.start : 0; // only the first frame holds it
        const Read r =
            ReadLog(sonarfix::WriteLog(frames, c.format).bytes, c.format == 2 ? "t.sl2" : "t.sl3");
        ASSERT_EQ(r.Points().size(), 5u);
        // 1e-9 days is under 0.1 ms, so the half second must survive exactly.
        EXPECT_NEAR(r.Points()[1]->DateTime, c.expected, 1e-9);
        if (c.logged) {
            EXPECT_TRUE(r.Logged(c.logged)) << r.LogText();
        }
    }
}

// Damage of every kind keeps what was read; the reader says where it skipped or stopped.
TEST(LowranceLog, DamageIsSkippedOrStopsWithWhatWasRead) {
    struct Case {
        const char *name;
        std::function<void(sonarfix::Log &)> damage;
        std::vector<double> depths;
        std::vector<int> segments;
        bool stopped;       // an error saying where reading stopped
        // Indexes log.frames, the byte offsets at which the writer placed each frame.
        int stoppedAtFrame; // where, as a frame number
        const char *logged;
    };
    // Overwrites the 2-byte little-endian value 28 bytes into a frame, which the cases treat as
    // the frame's size.
    auto sizeOf = [](sonarfix::Log &l, int frame, std::uint16_t size) {
        sonarfix::PutLE(l.bytes, l.frames[static_cast<std::size_t>(frame)] + 28, size, 2);
    };
    // FivePings' depths in centimetres, 10 to 14 ft.
    const std::vector<double> all{304.8, 335.3, 365.8, 396.2, 426.7};
    const Case cases[] = {
        {"last frame cut in its echo data",
         [](sonarfix::Log &l) { l.bytes.resize(l.bytes.size() - 10); },
         {304.8, 335.3, 365.8, 396.2},
         {4},
         true,
         4,
         "is cut off"},
        {"last frame cut in its header",
         [](sonarfix::Log &l) { l.bytes.resize(l.frames[4] + 100); },
         {304.8, 335.3, 365.8, 396.2},
         {4},
         true,
         4,
         "is cut off"},
        {"bytes after the last frame",
         [](sonarfix::Log &l) { l.bytes += "\x01\x02"; },
         all,
         {5},
         false,
         0,
         "2 bytes after the last frame ignored"},
        {"damaged stretch",
         [](sonarfix::Log &l) {
             // Fifty bytes of 0x77 from frame 2's start spoil its header. The reader finds frame 3
             // again, drops ping 2 and breaks the track there: {2, 2}.
             std::fill(l.bytes.begin() + static_cast<long>(l.frames[2]),
                       l.bytes.begin() + static_cast<long>(l.frames[2]) + 50, '\x77');
         },
         {304.8, 335.3, 396.2, 426.7},
         {2, 2},
         false,
         0,
         "skipped"},
        {"frame size 0",
         [&](sonarfix::Log &l) { sizeOf(l, 1, 0); },
         {304.8, 365.8, 396.2, 426.7},
         {1, 3},
         false,
         0,
         "a frame of size 0 at byte"},
        {"frame size smaller than its header",
         [&](sonarfix::Log &l) { sizeOf(l, 1, 100); },
         {304.8, 365.8, 396.2, 426.7},
         {1, 3},
         false,
         0,
         "smaller than its header"},
        {"frame size beyond the file in the middle",
         [&](sonarfix::Log &l) { sizeOf(l, 2, 65535); },
         {304.8, 335.3, 396.2, 426.7},
         {2, 2},
         false,
         0,
         "beyond the end of the file"},
        {"frame size beyond the file at the end",
         [&](sonarfix::Log &l) { sizeOf(l, 4, 65535); },
         {304.8, 335.3, 365.8, 396.2},
         {4},
         true,
         4,
         "is cut off"},
        {"garbage to the end",
         [](sonarfix::Log &l) {
             // From frame 3 on nothing parses, so reading stops with frames 0 to 2 kept and the
             // error offset at frame 3.
             std::fill(l.bytes.begin() + static_cast<long>(l.frames[3]), l.bytes.end(), '\x33');
         },
         {304.8, 335.3, 365.8},
         {3},
         true,
         3,
         "to the end, no frame found"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case damages a fresh five-ping log.
        sonarfix::Log log = sonarfix::WriteLog(FivePings());
        c.damage(log);
        const Read r = ReadLog(log.bytes);
        ASSERT_TRUE(r.r.loaded) << r.LogText();
        EXPECT_EQ(r.Depths(), c.depths);
        EXPECT_EQ(r.SegmentSizes(), c.segments);
        EXPECT_TRUE(r.Logged(c.logged)) << r.LogText();
        // error is present only when reading stopped early; damage that was skipped shows up in
        // the log alone.
        ASSERT_EQ(r.r.error.has_value(), c.stopped) << r.LogText();
        if (c.stopped) {
            // where is the byte offset of the first frame not read.
            EXPECT_EQ(r.r.error->where, log.frames[static_cast<std::size_t>(c.stoppedAtFrame)]);
            // The caller names the file.
            EXPECT_EQ(r.r.error->text.find("log.sl2"), std::string::npos) << r.r.error->text;
        }
    }
}

// Damage between two channels of a ping still breaks the track, also when the ping's
// sounding came before it.
TEST(LowranceLog, DamageBetweenTheChannelsOfAPingBreaksTheTrack) {
    // Two channels per ping plus a copy of ping 1 channel 0, so frames[3] is that copy and
    // frames[4] is ping 1 channel 1.
    std::vector<Frame> frames;
    for (std::uint32_t ping = 0; ping < 4; ++ping)
        for (std::uint16_t channel = 0; channel < 2; ++channel) {
            Frame f;
            f.index = ping;
            f.channel = channel;
            f.lat = 59.1 + 0.00001 * ping;
            frames.push_back(f);
            if (ping == 1 && channel == 0)
                frames.push_back(f); // to be damaged
        }
    sonarfix::Log log = sonarfix::WriteLog(frames);
    // Only the copied frame is overwritten. Ping 1 already has its sounding from frames[2], yet
    // pings 2 and 3 must still start a new segment.
    std::fill(log.bytes.begin() + static_cast<long>(log.frames[3]),
              log.bytes.begin() + static_cast<long>(log.frames[4]), '\x7f');
    const Read r = ReadLog(log.bytes);
    EXPECT_TRUE(r.Logged("Damaged")) << r.LogText();
    // Pings 0 and 1, then pings 2 and 3.
    EXPECT_EQ(r.SegmentSizes(), (std::vector<int>{2, 2}));
}

TEST(LowranceLog, AbsurdValuesAreLeftOutAndCounted) {
    std::vector<Frame> frames = FivePings();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Appended as pings 5 to 8: three of them are absurd and counted, and 0.001 ft counts as no
    // depth.
    const float values[] = {-3.0f, nan, 3300.0f /* 1005.8 m */, 0.001f /* 0.3 mm: none */};
    for (float v : values) {
        Frame f = frames.back();
        f.index += 1;
        f.depthFeet = v;
        frames.push_back(f);
    }
    // Ping 9 copies ping 8, so it also carries 0.001 ft, yet the log counts it only under position
    // and not under depth.
    Frame far = frames.back();
    far.index += 1;
    far.lat = 86; // beyond the Mercator's useful range
    frames.push_back(far);
    // Ping 10 is back at 59° with 3280 ft, which is 99974.4 cm, just under the 1000 m limit.
    Frame deepest = frames.back();
    deepest.index += 1;
    deepest.lat = 59;
    deepest.depthFeet = 3280; // 999.7 m
    frames.push_back(deepest);
    const Read r = ReadLog(sonarfix::WriteLog(frames).bytes);
    ASSERT_TRUE(r.r.loaded);
    // Pings 0 to 4 and ping 10 are kept.
    EXPECT_EQ(r.Points().size(), 6u);
    EXPECT_DOUBLE_EQ(r.Depths().back(), 99974.4);
    EXPECT_TRUE(r.Logged("3 pings with a depth below 0, above 1000 m or not a number"))
        << r.LogText();
    EXPECT_TRUE(r.Logged("1 ping with a position beyond 85°")) << r.LogText();
    EXPECT_TRUE(r.Logged("1 pings without depth, 0 without position")) << r.LogText();
    // A ping without a usable position breaks the track.
    EXPECT_EQ(r.SegmentSizes(), (std::vector<int>{5, 1}));
}

TEST(LowranceLog, FilesThatAreNoLogAddNothing) {
    // One valid SL3 log supplies the bytes for every variant below.
    sonarfix::Log sl3 = sonarfix::WriteLog(FivePings(), 3);
    std::string slg = sl3.bytes;
    // Setting the first byte to 1 makes the header name an SLG log.
    slg[0] = 1;
    // Keeps the 8-byte header, then 500 filler bytes in which no frame can be found.
    std::string noFrames = sl3.bytes.substr(0, 8) + std::string(500, '\x11');
    struct Case {
        std::string name, bytes, error;
    };
    const Case cases[] = {
        {"notes.sl2", "<gpx>not a log</gpx>", "not an SL2 file"},
        {"short.sl3", "\x03", "not an SL3 file"},
        {"frameless.sl3", noFrames, "not an SL3 file"},
        {"old.sl2", slg, "SLG logs (.slg) are not supported"},
        {"old.slg", sl3.bytes, "SLG logs (.slg) are not supported"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Read r = ReadLog(c.bytes, c.name);
        EXPECT_FALSE(r.r.loaded);
        ASSERT_TRUE(r.r.error);
        // rfind(text, 0) == 0 checks that the error starts with the expected text.
        EXPECT_EQ(r.r.error->text.rfind(c.error, 0), 0u) << r.r.error->text;
        // A refused file must leave the document untouched.
        EXPECT_TRUE(r.doc->trk.Empty());
    }
    // An SL3 log named .sl2 is read by what its header says, and the log tells so.
    const Read named = ReadLog(sl3.bytes, "named.sl2");
    EXPECT_TRUE(named.r.loaded);
    EXPECT_EQ(named.Points().size(), 5u);
    EXPECT_TRUE(named.Logged("the header says SL3"));
    // The file reader refuses .slg by its name and reports a file it cannot open.
    TempDir dir;
    model::TGPX doc;
    // x.SLG is refused by its name, upper-case extension included, although its bytes are SL3.
    EXPECT_FALSE(formats::ReadLowranceLog(dir.File("x.SLG", sl3.bytes), doc).loaded);
    // Names a file that is never created.
    const ReadResult missing = formats::ReadLowranceLog(dir.Path("missing.sl2"), doc);
    EXPECT_FALSE(missing.loaded);
    ASSERT_TRUE(missing.error);
    EXPECT_EQ(missing.error->text.rfind("cannot be opened: ", 0), 0u) << missing.error->text;
    EXPECT_TRUE(doc.trk.Empty());
}

TEST(LowranceLog, ProgressCanCancelAndThenNothingIsAdded) {
    sonarfix::Log log = sonarfix::WriteLog(FivePings());
    std::vector<std::pair<std::uint64_t, std::uint64_t>> calls;
    // Records every (at, total) report, and returning true keeps reading.
    const Read done = ReadLog(log.bytes, "p.sl2", [&](std::uint64_t at, std::uint64_t total) {
        calls.emplace_back(at, total);
        return true;
    });
    ASSERT_FALSE(calls.empty());
    // The final report is (size, size).
    EXPECT_EQ(calls.back(),
              std::make_pair(std::uint64_t{log.bytes.size()}, std::uint64_t{log.bytes.size()}));
    EXPECT_EQ(done.Points().size(), 5u);

    // Returning false cancels at the first report.
    const Read cancelled =
        ReadLog(log.bytes, "p.sl2", [](std::uint64_t, std::uint64_t) { return false; });
    EXPECT_FALSE(cancelled.r.loaded);
    ASSERT_TRUE(cancelled.r.error);
    EXPECT_EQ(cancelled.r.error->text, "reading cancelled");
    EXPECT_TRUE(cancelled.doc->trk.Empty());

    // Cancelled at the last report, after every frame was read: still nothing.
    const Read late = ReadLog(log.bytes, "p.sl2",
                              [&](std::uint64_t at, std::uint64_t total) { return at < total; });
    // at < total refuses only the final report. The whole file has been parsed, yet the document
    // must stay empty, so it is filled only once that report passes.
    EXPECT_FALSE(late.r.loaded);
    EXPECT_TRUE(late.doc->trk.Empty());
}

// A long log is read on two threads, one finding the frames and one keeping the pings' books:
// the track, the log and the errors are those of the reading on one thread, whatever the
// frames hold and wherever a block of frames ends.
TEST(LowranceLog, TwoThreadsReadWhatOneReads) {
    // A fixed seed gives the same log on every run.
    std::mt19937 random(11);
    std::vector<Frame> frames;
    double lat = 59.1;
    for (std::uint32_t ping = 0; ping < 30000; ++ping) {
        // kind 0..99 picks the ping's oddity. 0 jumps 0.01°, about 1.1 km; 0 to 4 have no bottom;
        // 5 to 7 have no position; 9 has an absurd depth on channel 1; 10 adds a late channel.
        const unsigned kind = random() % 100;
        lat += kind == 0 ? 0.01 : 0.00002; // now and then a jump that breaks the track
        for (std::uint16_t channel = 0; channel < 2; ++channel) {
            Frame f;
            f.index = ping;
            f.channel = channel;
            f.lat = lat;
            f.ms = 100 * ping;
            f.startTime = kStart;
            f.echoBytes = 100;
            f.depthFeet = kind < 5 ? 0.0f : 10.0f + static_cast<float>(ping % 50);
            f.positionValid = !(kind >= 5 && kind < 8);
            if (kind == 9 && channel == 1)
                f.depthFeet = 5000; // beyond any lake
            frames.push_back(f);
        }
        // Copies a frame a few pings back (size − 7 reaches past this ping's own two frames) and
        // relabels it channel 3, so an earlier ping shows up again late in the file.
        if (kind == 10 && ping > 3) { // a late channel of a ping before
            frames.push_back(frames[frames.size() - 7]);
            frames.back().channel = 3;
        }
    }
    sonarfix::Log log = sonarfix::WriteLog(frames);
    // 300 bytes of 0x7f at three frame starts spread across the file.
    for (std::size_t f : {1000u, 20000u, 41000u}) // damaged stretches
        std::fill_n(log.bytes.begin() + static_cast<long>(log.frames[f]), 300, '\x7f');
    ASSERT_GT(log.bytes.size(), std::size_t{8} << 20); // progress is reported in the middle

    // workers is the thread count handed to the reader.
    auto read = [&](int workers, const formats::ReadProgress &progress = {}) {
        Read out;
        out.r = formats::ReadLowranceLogBytes(log.bytes, "long.sl2", *out.doc, progress, workers);
        return out;
    };
    // The one-thread read is the reference for everything that follows.
    const Read one = read(1), two = read(2);
    ASSERT_TRUE(one.r.loaded) << one.LogText();
    EXPECT_GT(one.SegmentSizes().size(), 100u);
    EXPECT_TRUE(one.Logged("Damaged")) << one.LogText();
    // Segments, log lines and each field of each point must match exactly, not within a tolerance.
    EXPECT_EQ(two.SegmentSizes(), one.SegmentSizes());
    EXPECT_EQ(two.r.log, one.r.log);
    const auto a = one.Points(), b = two.Points();
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        ASSERT_EQ(a[i]->Latitude, b[i]->Latitude) << i;
        ASSERT_EQ(a[i]->Longitude, b[i]->Longitude) << i;
        ASSERT_EQ(a[i]->HBdepth, b[i]->HBdepth) << i;
        ASSERT_EQ(a[i]->DateTime, b[i]->DateTime) << i;
    }

    // Cancelled while blocks of frames are on their way: nothing is added.
    const Read cancelled = read(2, [](std::uint64_t at, std::uint64_t) { return at == 0; });
    EXPECT_FALSE(cancelled.r.loaded);
    ASSERT_TRUE(cancelled.r.error);
    EXPECT_EQ(cancelled.r.error->text, "reading cancelled");
    EXPECT_TRUE(cancelled.doc->trk.Empty());

    // Cut off in the last frame: what came before is kept, as on one thread.
    log.bytes.resize(log.bytes.size() - 10);
    // Both reads see the last frame cut by 10 bytes; their error texts and kept segments must
    // agree.
    const Read cutOne = read(1), cutTwo = read(2);
    ASSERT_TRUE(cutTwo.r.error);
    EXPECT_EQ(cutTwo.r.error->text, cutOne.r.error->text);
    EXPECT_EQ(cutTwo.SegmentSizes(), cutOne.SegmentSizes());
}

// ------------------------------------------------------------------ Humminbird

namespace {

// A recording in a folder of its own: R00001.DAT and R00001/ with the beams asked for.
struct Recording {
    // Owns the temporary folder, which holds the .DAT and the beam folder.
    TempDir dir;
    std::string dat;
    fs::path folder;

    // start is written into the .DAT; a later test uses 0 to get a recording logged as having no
    // start time.
    explicit Recording(std::uint32_t start = kStart) {
        dat = dir.File("R00001.DAT", sonarfix::WriteDat(start));
        folder = dir.path / "R00001";
        fs::create_directory(folder);
    }
    // Writes into the R00001 folder beside the .DAT.
    void Put(const std::string &name, const std::string &bytes) const {
        testutil::WriteBytes(folder / name, bytes);
    }
    // Puts beam.SON and, unless withIndex is false, beam.IDX.
    void PutBeam(const std::string &beam, const sonarfix::Beam &b, bool withIndex = true) const {
        Put(beam + ".SON", b.son);
        if (withIndex)
            Put(beam + ".IDX", b.idx);
    }
    // Reads through the .DAT path; the beam files come only from the folder beside it.
    Read Load(const formats::ReadProgress &progress = {}) const {
        Read out;
        out.r = formats::ReadHumminbirdRecording(dat, *out.doc, progress);
        return out;
    }
};

// depthDecimetres 18 to 21 read back as 180 to 210 cm. samples 20 + 7i gives each record a
// different length, and latitude steps by 0.0001°.
std::vector<Ping> FourPings() {
    std::vector<Ping> pings;
    for (std::uint32_t i = 0; i < 4; ++i) {
        Ping p;
        p.depthDecimetres = 18 + i;
        p.ms = 100 * i;
        p.lat = 36.88 + 0.0001 * i;
        p.samples = 20 + 7 * i;
        pings.push_back(p);
    }
    return pings;
}

} // namespace

TEST(HumminbirdRecording, ReadsOneBeamThroughItsIndexOrRecordByRecord) {
    // B001 holds the plain depths and B000 the same pings 100 dm deeper, so the depths show which
    // beam was read.
    const sonarfix::Beam b001 = sonarfix::WriteBeam(FourPings());
    std::vector<Ping> other = FourPings();
    for (Ping &p : other)
        p.depthDecimetres += 100;
    const sonarfix::Beam b000 = sonarfix::WriteBeam(other, 0);
    // count false writes records without sample counts; the reader must still find where each
    // record ends.
    std::vector<Ping> uncounted = FourPings();
    for (Ping &p : uncounted)
        p.count = false;
    const sonarfix::Beam noCount = sonarfix::WriteBeam(uncounted);
    const std::vector<double> depths{180, 190, 200, 210};
    const std::vector<double> depthsB000{1180, 1190, 1200, 1210};

    struct Case {
        const char *name;
        std::function<void(const Recording &)> setUp;
        std::vector<double> depths;
        const char *logged;
    };
    // Rewrites an entry's offset as 4 big-endian bytes at entry × 8 + 4; entry 2 therefore sits at
    // byte 16, as the expected log line says.
    auto idxWith = [&](std::size_t entry, std::uint32_t offset) {
        std::string idx = b001.idx;
        for (int i = 0; i < 4; ++i)
            idx[entry * 8 + 4 + static_cast<std::size_t>(i)] =
                static_cast<char>(offset >> (24 - 8 * i));
        return idx;
    };
    const Case cases[] = {
        {"both beams: B001 is read",
         [&](const Recording &r) { r.PutBeam("B001", b001), r.PutBeam("B000", b000); }, depths,
         "Beam B001"},
        {"only B000", [&](const Recording &r) { r.PutBeam("B000", b000); }, depthsB000,
         "Beam B000"},
        {"no index", [&](const Recording &r) { r.PutBeam("B001", b001, false); }, depths,
         "B001.IDX is missing: B001.SON is read record by record"},
        {"index entry inside a record",
         [&](const Recording &r) {
             r.PutBeam("B001", b001, false);
             // Entry 2 points 3 bytes into record 2; the reader notes the damage and still reads
             // all four pings.
             r.Put("B001.IDX", idxWith(2, static_cast<std::uint32_t>(b001.records[2] + 3)));
         },
         depths, "B001.IDX is damaged: entry 2 (byte 16)"},
        {"index entry beyond the file",
         [&](const Recording &r) {
             r.PutBeam("B001", b001, false);
             // An offset past the end of B001.SON.
             r.Put("B001.IDX", idxWith(1, 0xFFFFFFF0u));
         },
         depths, "B001.IDX is damaged: entry 1"},
        {"index shorter than the recording",
         [&](const Recording &r) {
             r.PutBeam("B001", b001, false);
             // Two whole entries plus 3 stray bytes; records 2 and 3 are found by reading on past
             // the index.
             r.Put("B001.IDX", b001.idx.substr(0, 16) + "\x01\x02\x03");
         },
         depths, "2 records beyond those of B001.IDX read"},
        {"no sample counts, through the index",
         [&](const Recording &r) { r.PutBeam("B001", noCount); }, depths, "Beam B001"},
        {"no sample counts, record by record",
         [&](const Recording &r) { r.PutBeam("B001", noCount, false); }, depths, "Beam B001"},
        {"lower-case file names",
         [&](const Recording &r) {
             r.Put("b001.son", b001.son);
             r.Put("b001.idx", b001.idx);
         },
         depths, "Beam B001"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Recording rec;
        c.setUp(rec);
        const Read r = rec.Load();
        ASSERT_TRUE(r.r.loaded) << r.LogText();
        EXPECT_FALSE(r.r.error) << r.r.error->text;
        EXPECT_EQ(r.Depths(), c.depths);
        EXPECT_TRUE(r.Logged(c.logged)) << r.LogText();
        // The track is named after the .DAT's base name.
        EXPECT_EQ(r.doc->trk[0]->name, "R00001");
        EXPECT_NEAR(r.Points()[3]->Latitude, 36.8803, 1e-5);
        EXPECT_NEAR(r.Points()[3]->Longitude, -111.51, 1e-5);
        // Ping 3 at 300 ms gives kStartDays + 0.3/86400.
        EXPECT_NEAR(r.Points()[3]->DateTime, kStartDays + 0.3 / 86400, 1e-9);
    }
}

TEST(HumminbirdRecording, DamageAndMissingValues) {
    struct Case {
        const char *name;
        std::function<void(std::vector<Ping> &)> pings;
        std::function<void(sonarfix::Beam &)> damage;
        std::vector<double> depths;
        std::vector<int> segments;
        bool stopped;
        const char *logged;
    };
    // A hook that leaves its argument unchanged, used for either hook.
    auto none = [](auto &) {};
    const Case cases[] = {
        {"last record cut off",
         none,
         [](sonarfix::Beam &b) { b.son.resize(b.son.size() - 5); },
         {180, 190, 200},
         {3},
         true,
         "the last record, at byte"},
        {"damaged stretch",
         none,
         [](sonarfix::Beam &b) { b.son.replace(b.records[1], 10, 10, '\x00'); },
         {180, 200, 210},
         {1, 2},
         false,
         "Damaged: no record at byte"},
        {"sample count beyond the file",
         none,
         [](sonarfix::Beam &b) { // the count of tag A0, 47 bytes into the header
             // Record 1 is lost and reading resumes at record 2, so the segments are {1, 2}.
             b.son.replace(b.records[1] + 47, 4, "\x7F\xFF\xFF\xFF");
         },
         {180, 200, 210},
         {1, 2},
         false,
         "a record reaching beyond the end of the file"},
        {"garbage at the end",
         none,
         [](sonarfix::Beam &b) { b.son += std::string(70, 'x'); },
         {180, 190, 200, 210},
         {4},
         true,
         "to the end, no record found"},
        {"no depth, no position, absurd values",
         [](std::vector<Ping> &p) {
             // p[0] has no depth and p[1] no position. p[2] and the appended -1 m ping are absurd,
             // and the last appended ping lies beyond -85°. Only p[3] survives: {210} in one
             // segment.
             p[0].depthDecimetres = 0;
             p[1].position = false;
             p[2].depthDecimetres = 10001; // 1000.1 m
             p.push_back(p[3]);
             p.back().depthDecimetres = 0xFFFFFFF6; // -1 m
             p.push_back(p[3]);
             p.back().lat = -85.5;
         },
         none,
         {210},
         {1},
         false,
         "1 pings without depth, 1 without position"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Ping> pings = FourPings();
        c.pings(pings);
        sonarfix::Beam beam = sonarfix::WriteBeam(pings);
        c.damage(beam);
        // Each damaged beam is read through its index and by scanning, and both ways must give the
        // same result.
        for (bool withIndex : {true, false}) {
            SCOPED_TRACE(withIndex ? "with index" : "without index");
            Recording rec;
            rec.PutBeam("B001", beam, withIndex);
            const Read r = rec.Load();
            ASSERT_TRUE(r.r.loaded) << r.LogText();
            EXPECT_EQ(r.Depths(), c.depths);
            EXPECT_EQ(r.SegmentSizes(), c.segments);
            EXPECT_TRUE(r.Logged(c.logged)) << r.LogText();
            // Cut-off and garbage at the end stop reading with an error; a skipped stretch does
            // not.
            EXPECT_EQ(r.r.error.has_value(), c.stopped) << r.LogText();
        }
    }
    // The absurd values are counted too.
    std::vector<Ping> pings = FourPings();
    // 10001 dm is 1000.1 m, just over the limit, and latitude 88 is beyond 85°.
    pings[0].depthDecimetres = 10001;
    pings[1].lat = 88;
    Recording rec;
    rec.PutBeam("B001", sonarfix::WriteBeam(pings));
    const Read r = rec.Load();
    EXPECT_TRUE(r.Logged("1 ping with a depth below 0, above 1000 m or not a number"))
        << r.LogText();
    EXPECT_TRUE(r.Logged("1 ping with a position beyond 85°")) << r.LogText();
}

TEST(HumminbirdRecording, WhatIsNotARecordAddsNothing) {
    const sonarfix::Beam beam = sonarfix::WriteBeam(FourPings());
    {
        Recording rec;
        // Without the R00001 folder, the error must name that folder's path.
        fs::remove(rec.folder);
        const Read r = rec.Load();
        EXPECT_FALSE(r.r.loaded);
        ASSERT_TRUE(r.r.error);
        EXPECT_NE(r.r.error->text.find((rec.dir.path / "R00001").string()), std::string::npos)
            << r.r.error->text;
        EXPECT_NE(r.r.error->text.find("is missing"), std::string::npos);
    }
    {
        Recording rec;
        rec.Put("B002.SON", beam.son); // side imaging only
        const Read r = rec.Load();
        EXPECT_FALSE(r.r.loaded);
        EXPECT_NE(r.r.error->text.find("no B001.SON or B000.SON"), std::string::npos);
    }
    {
        Recording rec;
        rec.PutBeam("B001", beam);
        // The .DAT is overwritten after setup, so the beam is valid but the recording is not.
        testutil::WriteBytes(rec.dat, "not a recording");
        const Read r = rec.Load();
        EXPECT_FALSE(r.r.loaded);
        EXPECT_EQ(r.r.error->text, "not a Humminbird recording (.DAT) file");
        EXPECT_TRUE(r.doc->trk.Empty());
    }
    {
        Recording rec;
        // 3000 bytes with no record structure.
        rec.Put("B001.SON", std::string(3000, '\x42'));
        const Read r = rec.Load();
        EXPECT_FALSE(r.r.loaded);
        EXPECT_NE(r.r.error->text.find("not a Humminbird sonar file"), std::string::npos);
        EXPECT_TRUE(r.doc->trk.Empty());
    }
    {
        // Cut off inside its first record: a recording with nothing readable in it.
        Recording rec;
        // 30 bytes, ending inside the first record.
        rec.Put("B001.SON", beam.son.substr(0, 30));
        const Read r = rec.Load();
        // loaded is true, with an error and no track: a recording whose only record is cut.
        EXPECT_TRUE(r.r.loaded);
        ASSERT_TRUE(r.r.error);
        EXPECT_NE(r.r.error->text.find("the last record, at byte 0, is cut off"),
                  std::string::npos);
        EXPECT_TRUE(r.doc->trk.Empty());
    }
    {
        // A start time that is none: soundings without time.
        Recording rec(0);
        rec.PutBeam("B001", beam);
        const Read r = rec.Load();
        ASSERT_EQ(r.Points().size(), 4u);
        // DateTime 0 marks a sounding without time.
        EXPECT_EQ(r.Points()[2]->DateTime, 0);
        EXPECT_TRUE(r.Logged("no start time"));
    }
    {
        Recording rec;
        rec.PutBeam("B001", beam);
        // Cancelling a .DAT read also leaves the document empty.
        const Read r = rec.Load([](std::uint64_t, std::uint64_t) { return false; });
        EXPECT_FALSE(r.r.loaded);
        EXPECT_TRUE(r.doc->trk.Empty());
    }
}

// A record without a GPS fix has no position, whatever its position tags hold (the unit
// writes its grid's origin, or the last fix): it is left out and the track breaks there.
TEST(HumminbirdRecording, RecordsWithoutAFixHaveNoPosition) {
    struct Case {
        const char *name;
        std::function<void(std::vector<Ping> &)> change;
        std::vector<int> segments;
        const char *logged;
    };
    const Case cases[] = {
        {"flag 0 at the origin and at the last fix",
         [](std::vector<Ping> &p) {
             // Two no-fix pings follow p[1], one at the origin and one repeating p[1]'s position.
             // Both are dropped and the track breaks around them: {2, 2}.
             Ping origin = p[1], stale = p[1];
             origin.fix = stale.fix = 0;
             origin.lat = origin.lon = 0;
             p.insert(p.begin() + 2, {origin, stale});
         },
         {2, 2},
         "0 pings without depth, 2 without position"},
        {"a unit without the flags at the origin",
         [](std::vector<Ping> &p) {
             // fix −1 means the unit writes no fix flag; then only a position at the origin is
             // taken as missing.
             for (Ping &ping : p)
                 ping.fix = -1;
             Ping origin = p[1];
             origin.lat = origin.lon = 0;
             p.insert(p.begin() + 2, origin);
         },
         {2, 2},
         "0 pings without depth, 1 without position"},
        {"a unit without the flags",
         [](std::vector<Ping> &p) { p[2].fix = -1; },
         {4},
         "4 soundings in 1 segment"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Ping> pings = FourPings();
        c.change(pings);
        Recording rec;
        rec.PutBeam("B001", sonarfix::WriteBeam(pings));
        const Read r = rec.Load();
        ASSERT_TRUE(r.r.loaded) << r.LogText();
        EXPECT_EQ(r.SegmentSizes(), c.segments);
        EXPECT_TRUE(r.Logged(c.logged)) << r.LogText();
        // Every kept point lies near the real track, so no origin point slipped in.
        for (const auto *p : r.Points())
            EXPECT_NEAR(p->Latitude, 36.88, 0.001);
    }
}

// A ping farther from the one before than a boat can have gone starts a new segment (a GPS
// jump, a recording resumed elsewhere); a fast boat or pings close together do not. The
// rule is the recordings' one, so both kinds of log follow the same table.
TEST(SonarTrack, PositionJumpsBreakTheTrack) {
    struct Step {
        double metresNorth; // from the ping before
        std::uint32_t ms;   // since the recording began
    };
    struct Case {
        const char *name;
        std::vector<Step> pings;
        std::vector<int> segments;
        bool startTime = true; // the recording's time of day is known
    };
    // 60 m passes after 3 s but breaks after 2 s, and 49 m after 0.1 s passes. 300 m after ten
    // minutes still breaks, so the allowance does not grow without bound.
    const Case cases[] = {
        {"steady, 11 m a second", {{0, 0}, {11, 1000}, {11, 2000}, {11, 3000}}, {4}},
        {"a GPS glitch and back",
         {{0, 0}, {11, 100}, {500, 200}, {-500, 300}, {11, 400}},
         {2, 1, 2}},
        {"a fast boat after pings without bottom: 60 m in 3 s",
         {{0, 0}, {60, 3000}, {11, 3100}},
         {3}},
        {"faster than a boat: 60 m in 2 s", {{0, 0}, {60, 2000}, {11, 2100}}, {1, 2}},
        {"the clock going back", {{0, 0}, {11, 9000}, {60, 2000}, {11, 2100}}, {2, 2}},
        {"no time of day: the milliseconds still count",
         {{0, 0}, {60, 3000}, {11, 3100}},
         {3},
         false},
        {"49 m at once is no jump", {{0, 0}, {49, 100}, {49, 200}}, {3}},
        {"resumed 2 km away", {{0, 0}, {11, 100}, {2000, 200}, {11, 300}}, {2, 2}},
        {"resumed 300 m away ten minutes later",
         {{0, 0}, {11, 100}, {300, 600100}, {11, 600200}},
         {2, 2}},
    };
    constexpr double kDegrees = 1 / 111195.0; // of latitude, a metre
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Frame> frames;
        std::vector<Ping> pings;
        double north = 0;
        for (const Step &step : c.pings) {
            north += step.metresNorth;
            Frame f;
            // The frame index follows the step number, one frame per ping.
            f.index = static_cast<std::uint32_t>(frames.size());
            f.lat = 59.1 + north * kDegrees;
            f.ms = step.ms;
            // Only the first frame carries the start. Later frames, and every frame of a case
            // without time, carry 0xFFFFFFFF, which the time test shows is logged as no GPS time.
            f.startTime = frames.empty() && c.startTime ? kStart : 0xFFFFFFFF;
            frames.push_back(f);
            Ping p;
            p.lat = 36.88 + north * kDegrees;
            p.ms = step.ms;
            pings.push_back(p);
        }
        // The recording gets start 0 when the case has no time of day.
        Recording rec(c.startTime ? kStart : 0);
        rec.PutBeam("B001", sonarfix::WriteBeam(pings));
        // The same steps are written as an SL2 log and as a B001 beam, and both must split alike.
        const Read reads[] = {ReadLog(sonarfix::WriteLog(frames).bytes), rec.Load()};
        for (const Read &r : reads) {
            ASSERT_TRUE(r.r.loaded) << r.LogText();
            EXPECT_EQ(r.SegmentSizes(), c.segments) << r.LogText();
            // Breaks are segments minus one. The log line appears only when there is at least one,
            // with break or breaks by count.
            const std::size_t breaks = c.segments.size() - 1;
            EXPECT_EQ(
                r.Logged(std::to_string(breaks) + (breaks == 1 ? " break" : " breaks") +
                         " in the track where consecutive soundings lie more than 50 m apart"),
                breaks > 0)
                << r.LogText();
        }
    }
    // Across the antimeridian: 0.0002° of longitude at the equator, 0.0002 × 111195 ≈ 22.2 m, not
    // nearly a full circle.
    EXPECT_NEAR(formats::TJumpRule::Metres(0, 179.9999, 0, -179.9999), 22.2, 0.1);
    // The rule measures on the sphere of every other distance in the program.
    model::TPoint4D2 from;
    from.Latitude = 59.1, from.Longitude = 10.7;
    // On a diagonal of about 44 m (33 m north, 29 m east at 59.1°), the ratio to the model's
    // WGS84Distance must stay within 1e-4 of 1.
    EXPECT_NEAR(formats::TJumpRule::Metres(59.1, 10.7, 59.1003, 10.7005) /
                    from.WGS84Distance(10.7005, 59.1003, false),
                1, 1e-4);
}
