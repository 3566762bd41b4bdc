#include "pipeline/FormatRegistry.h"
#include "pipeline/ProjectLoader.h"

#include "DocBuilder.h"
#include "SonarFixtures.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <deque>

using pipeline::TProjectLoader;
using testutil::TempDir;

namespace {

// A project whose loader answers depths and offsets from queues and notes each question
// as the desktop program words it.
struct Project {
    model::TGPX doc;
    std::vector<std::string> log, prompts;
    std::deque<std::int32_t> depths, offsets;
    TProjectLoader loader{doc, [this](const std::string &l) { log.push_back(l); }};
    void AnswerDepths(std::deque<std::int32_t> answers) {
        depths = std::move(answers);
        loader.Options.DepthFor = [this](const std::string &what) {
            return Take(depths, what + " Depth [cm]:");
        };
    }
    void AnswerOffsets(std::deque<std::int32_t> answers) {
        offsets = std::move(answers);
        loader.Options.OffsetFor = [this](const std::string &what) {
            return Take(offsets, what + " Add Depth [cm]:");
        };
    }
    std::int32_t Take(std::deque<std::int32_t> &answers, const std::string &prompt) {
        prompts.push_back(prompt);
        const std::int32_t v = answers.empty() ? 0 : answers.front();
        if (!answers.empty())
            answers.pop_front();
        return v;
    }
};

} // namespace

TEST(ProjectLoader, GpxSegmentsAreShorelinesOrSoundings) {
    TempDir dir;
    model::TGPX lake;
    testdoc::Track(lake, "T")
        .Segment({{47, 8, 0}, {47.1, 8.1, 350.7}, {47.2, 8.2, 0}})
        .Segment({{47, 8, 0}, {47, 8.1, 0}});
    testdoc::AddPoints(lake.wpt, {{1, 1}});
    std::string gpx = dir.File("lake.gpx", testdoc::GpxText(lake));
    Project p;
    ASSERT_EQ(p.loader.LoadFile(gpx), 0);
    ASSERT_EQ(p.doc.trk.Count(), 1);
    const model::TGPXtrk &t = *p.doc.trk[0];
    ASSERT_EQ(t[0]->Count(), 1); // only the reading that is not 0
    EXPECT_EQ(t[0]->maxdepth, 350);
    EXPECT_EQ(t[1]->Count(), 2);
    EXPECT_EQ(t[1]->maxdepth, 0);
    EXPECT_EQ(p.doc.wpt.Count(), 0); // only tracks are taken over
    EXPECT_EQ(p.loader.MaxDepth, 350);
    EXPECT_TRUE(p.loader.InterpolatorEnabled);
    EXPECT_EQ(p.log.front(), "LoadGPXFile: Trying to open " + gpx);
    EXPECT_EQ(p.log[1], "LoadGPXFile: Examining Track T");
    EXPECT_EQ(p.log[2], "LoadGPXFile: GetMaxDepth is 350");

    // Both boxes checked: a depth for the segment without depth, an offset for each.
    Project q;
    q.AnswerDepths({-5});
    q.AnswerOffsets({-20, 0});
    ASSERT_EQ(q.loader.LoadFile(gpx), 0);
    EXPECT_EQ(q.prompts, (std::vector<std::string>{
                             "lake.gpxTrack: T Add Depth [cm]:", "lake.gpxTrack: T Depth [cm]:",
                             "lake.gpxTrack: T Add Depth [cm]:"}));
    EXPECT_EQ(q.doc.trk[0]->Get(0)->maxdepth, 330);
    EXPECT_EQ(q.doc.trk[0]->Get(1)->maxdepth, 0); // -5 becomes 0
    EXPECT_EQ(q.doc.trk[0]->Get(1)->Get(0)->HBdepth, 0);
}

TEST(ProjectLoader, OffsetsCanTurnShorelinesIntoSoundings) {
    TempDir dir;
    std::string kml =
        dir.File("shore.kml", "<kml><Folder><name>Shore</name><Placemark>"
                              "<LineString><coordinates>8,47 8.1,47 8.1,47.1"
                              "</coordinates></LineString></Placemark></Folder></kml>");
    Project p;
    ASSERT_EQ(p.loader.LoadFile(kml), 0);
    EXPECT_EQ(p.doc.trk[0]->Get(0)->maxdepth, 0);
    EXPECT_FALSE(p.loader.InterpolatorEnabled);

    model::TGPX shore;
    testdoc::Track(shore).Segment({{47, 8, 0}, {47, 9, 0}});
    std::string gpx = dir.File("s.gpx", testdoc::GpxText(shore));
    Project q;
    q.AnswerOffsets({-20});
    q.loader.LoadFile(gpx);
    EXPECT_EQ(q.doc.trk[0]->Get(0)->maxdepth, -20);
    EXPECT_EQ(q.doc.trk[0]->Get(0)->Get(1)->HBdepth, -20);
}

TEST(ProjectLoader, FailuresAddNothing) {
    TempDir dir;
    Project p;
    EXPECT_EQ(p.loader.LoadFile((dir.path / "missing.gpx").string()), -1);
    EXPECT_EQ(p.loader.LoadFile((dir.path / "missing.shp").string()), -1);
    EXPECT_THROW(p.loader.LoadFile(dir.File("notes.DOC", "x")), support::UnsupportedExtension);
    // A file that is not GPX is an error the user sees, not a silent success.
    EXPECT_THROW(p.loader.LoadFile(dir.File("broken.GPX", "<gpx><trk>")), std::runtime_error);
    model::TGPX shore;
    testdoc::Track(shore).Segment({{47, 8, 0}, {47, 9, 0}});
    std::string gpx = dir.File("s.gpx", testdoc::GpxText(shore));
    // An answer that is not a number fails the file.
    p.loader.Options.DepthFor = [](const std::string &) -> std::int32_t {
        throw std::runtime_error("\"deep\" is not a valid integer value");
    };
    EXPECT_THROW(p.loader.LoadFile(gpx), std::runtime_error);
    EXPECT_EQ(p.doc.trk.Count(), 0);
}

// After each file the greatest depth is the whole project's: what it held before the loader
// came, and the deepest of every file read since, in whatever order they come.
TEST(ProjectLoader, GreatestDepthIsTheWholeProjectsAfterEachFile) {
    TempDir dir;
    auto file = [&](const std::string &name, double depth) {
        model::TGPX d;
        testdoc::Track(d, name).Segment({{47, 8, depth}, {47.0001, 8, depth - 10}});
        return dir.File(name + ".gpx", testdoc::GpxText(d));
    };
    const std::string shallow = file("shallow", 300), deep = file("deep", 450.7);
    struct Case {
        double before; // a track in the project before the loader; 0: none
        std::vector<std::string> files;
        std::vector<std::int32_t> greatest; // after each file
    };
    const Case cases[] = {
        {0, {shallow, deep, shallow}, {300, 450, 450}},
        {0, {deep, shallow}, {450, 450}},
        {600, {shallow, deep}, {600, 600}},
    };
    for (const Case &c : cases) {
        Project p;
        if (c.before > 0)
            testdoc::Track(p.doc, "before").Segment({{47, 8, c.before}, {47.0002, 8, 10}});
        std::vector<std::int32_t> greatest;
        for (const std::string &f : c.files) {
            ASSERT_EQ(p.loader.LoadFile(f), 0);
            greatest.push_back(p.loader.MaxDepth);
        }
        EXPECT_EQ(greatest, c.greatest) << c.before;
    }
}

TEST(ProjectLoader, SonarRecordingsAreSoundings) {
    TempDir dir;
    std::vector<sonarfix::Frame> frames(3);
    for (std::uint32_t i = 0; i < 3; ++i) {
        frames[i].index = i;
        frames[i].depthFeet = 10.0f + static_cast<float>(i);
    }
    const sonarfix::Log log = sonarfix::WriteLog(frames);
    Project p;
    ASSERT_EQ(p.loader.LoadFile(dir.File("Sonar0001.SL2", log.bytes)), 0);
    ASSERT_EQ(p.doc.trk.Count(), 1);
    EXPECT_EQ(p.doc.trk[0]->Get(0)->Count(), 3);
    EXPECT_EQ(p.doc.trk[0]->Get(0)->maxdepth, 365);
    EXPECT_EQ(p.loader.MaxDepth, 365);
    EXPECT_TRUE(p.loader.InterpolatorEnabled);
    EXPECT_NE(std::find(p.log.begin(), p.log.end(), "LoadSonarFile: 3 soundings in 1 segment"),
              p.log.end());

    // Cut off: what was read is added, and the user is told where reading stopped.
    Project cut;
    cut.AnswerOffsets({-50});
    ASSERT_EQ(cut.loader.LoadFile(
                  dir.File("cut.sl3", sonarfix::WriteLog(frames, 3).bytes.substr(0, 400))),
              0);
    ASSERT_EQ(cut.loader.Warnings.size(), 1u);
    EXPECT_EQ(cut.loader.Warnings[0].rfind("cut.sl3: ", 0), 0u);
    EXPECT_EQ(cut.loader.Warnings[0].find("cut.sl3", 1), std::string::npos)
        << cut.loader.Warnings[0]; // named once
    EXPECT_NE(cut.loader.Warnings[0].find("is cut off"), std::string::npos);
    EXPECT_EQ(cut.doc.trk[0]->Get(0)->Count(), 1);
    EXPECT_EQ(cut.doc.trk[0]->Get(0)->maxdepth, 254); // 304.8 cm less the offset
    EXPECT_EQ(cut.prompts, std::vector<std::string>{"cut.sl3Track: cut Add Depth [cm]:"});

    // A read cancelled from its progress report adds nothing: the project stays as it was.
    Project cancelled;
    int reports = 0;
    cancelled.loader.Options.Read.Progress = [&](std::uint64_t, std::uint64_t) {
        return ++reports < 1;
    };
    EXPECT_THROW(cancelled.loader.LoadFile(dir.File("Sonar0002.sl2", log.bytes)),
                 std::runtime_error);
    EXPECT_GT(reports, 0);
    EXPECT_EQ(cancelled.doc.trk.Count(), 0);
    EXPECT_EQ(cancelled.loader.MaxDepth, 0);

    // A Humminbird recording: the .DAT with its folder.
    const std::string dat = dir.File("R00007.DAT", sonarfix::WriteDat(1382657324));
    std::filesystem::create_directory(dir.path / "R00007");
    testutil::WriteBytes(dir.path / "R00007" / "B001.SON", sonarfix::WriteBeam({{}, {}}).son);
    Project h;
    ASSERT_EQ(h.loader.LoadFile(dat), 0);
    EXPECT_EQ(h.doc.trk[0]->Get(0)->Count(), 2);
    EXPECT_EQ(h.loader.MaxDepth, 250);

    // Refused files throw with the reader's words and add nothing.
    Project q;
    auto thrown = [&](const std::string &path) -> std::string {
        try {
            q.loader.LoadFile(path);
        } catch (const std::runtime_error &e) {
            return e.what();
        }
        return "nothing thrown";
    };
    EXPECT_NE(thrown(dir.File("old.slg", log.bytes)).find("not supported"), std::string::npos);
    EXPECT_NE(thrown(dir.File("data.dat", "x")).find("not a Humminbird"), std::string::npos);
    std::filesystem::remove_all(dir.path / "R00007");
    EXPECT_NE(thrown(dat).find("R00007 with its sonar files"), std::string::npos);
    EXPECT_EQ(q.doc.trk.Count(), 0);
}

// A GPX file cut off or damaged keeps the points complete before the damage, as a cut sonar
// log does, and the user is told where reading stopped. What the loader throws or warns
// names the file once (whoever shows an error puts the path before it) and holds no
// names of the program's insides.
TEST(ProjectLoader, DamagedFilesKeepWhatWasReadAndNameTheFileOnce) {
    TempDir dir;
    model::TGPX line;
    testdoc::Track(line, "T").Segment({{47, 8, 420}, {47.0001, 8, 430}, {47.0002, 8, 440}});
    const std::string whole = testdoc::GpxText(line);
    const std::string gpx = dir.File("cut.gpx", whole.substr(0, whole.rfind("<trkpt") + 20));
    Project p;
    ASSERT_EQ(p.loader.LoadFile(gpx), 0);
    ASSERT_EQ(p.doc.trk.Count(), 1);
    EXPECT_EQ(p.doc.trk[0]->name, "T");
    ASSERT_EQ(p.doc.trk[0]->Count(), 1);
    EXPECT_EQ(p.doc.trk[0]->First()->Count(), 2);
    EXPECT_EQ(p.doc.trk[0]->First()->maxdepth, 430);
    EXPECT_EQ(p.loader.MaxDepth, 430);
    ASSERT_EQ(p.loader.Warnings.size(), 1u);
    const std::string &warning = p.loader.Warnings[0];
    EXPECT_EQ(warning.rfind("cut.gpx: ", 0), 0u) << warning;
    EXPECT_EQ(warning.find("cut.gpx", 1), std::string::npos) << warning;
    EXPECT_NE(warning.find("line 1, column"), std::string::npos) << warning;
    EXPECT_NE(warning.find("the 2 points before it were read"), std::string::npos) << warning;

    auto thrown = [&](const std::string &path) -> std::string {
        Project q;
        try {
            q.loader.LoadFile(path);
        } catch (const std::runtime_error &e) {
            EXPECT_TRUE(q.doc.trk.Empty());
            return e.what();
        }
        return "nothing thrown";
    };
    const std::string files[] = {
        dir.File("none.gpx", "<gpx><trk><trkseg><trkpt lat='1'"),
        dir.File("notes.sl2", "not a log at all"),
        dir.File("table.csv", "lat,lon\n1,2\n"),
        dir.File("short.ht", "HT"),
        dir.File("broken.kml", "<kml><Placemark>"),
        dir.File("R00001.DAT", "not a recording"),
    };
    for (const std::string &file : files) {
        const std::string text = thrown(file);
        EXPECT_NE(text, "nothing thrown") << file;
        EXPECT_EQ(text.find(pipeline::FileNameOf(file)), std::string::npos) << text;
        EXPECT_EQ(text.find("LoadDataSource"), std::string::npos) << text;
        EXPECT_FALSE(text.ends_with(").")) << text; // a parser's offset
    }
}

// Old Lowrance logs cannot be read: no list offers them, and one opened anyway is refused
// with the reason.
TEST(ProjectLoader, OldLowranceLogsAreRefusedNotOffered) {
    EXPECT_EQ(pipeline::OpenFilter().find("slg"), std::string::npos) << pipeline::OpenFilter();
    for (const pipeline::TFormat &f : pipeline::Formats())
        for (const std::string &ext : f.Extensions)
            EXPECT_NE(ext, ".slg") << f.Name;
    TempDir dir;
    Project p;
    try {
        p.loader.LoadFile(dir.File("Chart 1.SLG", std::string(16, '\x01')));
        ADD_FAILURE() << "an .slg log was read";
    } catch (const std::runtime_error &e) {
        EXPECT_EQ(std::string(e.what()),
                  "SLG logs (.slg) are not supported; only SL2 (.sl2) and SL3 (.sl3) logs can "
                  "be read");
    }
    EXPECT_TRUE(p.doc.trk.Empty());
}

TEST(ProjectLoader, DocumentHelpers) {
    model::TGPX doc;
    testdoc::Track(doc).Segment({{.depth = 0.9}, {.depth = -4}, {.depth = 0}});
    model::TGPXtrkseg *seg = doc.trk[0]->First();
    EXPECT_EQ(soundings::GetMaxDepth(*seg), 0); // below 1 cm, negative and 0 all count as none
    EXPECT_TRUE(pipeline::CoordinatesInRange(doc));
    seg->Get(0)->Latitude = 90.5;
    EXPECT_FALSE(pipeline::CoordinatesInRange(doc));
    soundings::RemoveZeroReadings(doc);
    EXPECT_EQ(seg->Count(), 2);
    EXPECT_EQ(pipeline::LowerExtension("/a.b/LAKE.GPX"), ".gpx");
    EXPECT_EQ(pipeline::LowerExtension("/a.b/lake"), "");
}

TEST(ProjectLoader, FlaggedSoundingsStayButDoNotSetTheGreatestDepth) {
    TempDir dir;
    model::TGPX flagged;
    testdoc::Track(flagged)
        .Segment(
            {{47, 8, 420}, {.lat = 47.1, .lon = 8, .depth = 2900, .flagged = true}, {47.2, 8, 430}})
        .Segment({{.lat = 47.3, .lon = 8, .depth = 800, .flagged = true}});
    std::string gpx = dir.File("s.gpx", testdoc::GpxText(flagged));
    Project p;
    ASSERT_EQ(p.loader.LoadFile(gpx), 0);
    const model::TGPXtrk &t = *p.doc.trk[0];
    ASSERT_EQ(t[0]->Count(), 3);
    EXPECT_TRUE(t[0]->Get(1)->Flagged);
    EXPECT_EQ(p.loader.MaxDepth, 430);
    // A segment's maxdepth counts every reading: one of flagged soundings is no shoreline.
    EXPECT_EQ(t[0]->maxdepth, 2900);
    EXPECT_EQ(t[1]->maxdepth, 800);
    EXPECT_EQ(soundings::GetMaxDepth(p.doc), 2900);
}
