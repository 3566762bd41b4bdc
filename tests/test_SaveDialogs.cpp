// The contour exports' save dialogs: "Save as HT File" with a save dialog per file, the
// question before replacing one, the boxes of a failure, the save order and the closing
// information; "Save Tracks..." in every format of the registry.
#include "app/SaveDialogs.h"
#include "pipeline/FormatRegistry.h"

#include "formats/GPXFile.h"
#include "formats/HTConvert.h"
#include "support/AtomicFile.h"

#include "ContourFixtures.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <optional>

namespace fs = std::filesystem;
using namespace contourtest;
using formats::THTConvert;
using output::kNewFileMarker;
using output::TChangeSaveOrder;
using testutil::TempDir;

// The file choices of the desktop program: one save dialog per file.
struct Chosen {
    TempDir dir;
    app::ScriptedDialogs dialogs;
    std::vector<std::string> log;
    app::THTDialogExport ex{dialogs, [this](const std::string &l) { log.push_back(l); }};
    model::TGPX doc; // two files: 19996 and 5005 points
    Chosen() { AddTrack(doc, "ISO 100 cm", {25000}); }
    void Answer(std::initializer_list<std::optional<std::string>> paths) {
        for (const auto &p : paths)
            dialogs.saveAnswers.push_back(p ? std::optional(dir.Path(*p)) : std::nullopt);
    }
    void Existing(const std::string &name) { dir.File(name, "keep"); }
    std::string Content(const std::string &name) { return support::ReadWholeFile(dir.Path(name)); }
};
struct ChosenHT : ::testing::Test, Chosen {};

TEST_F(ChosenHT, EveryFileGoesWhereTheUserSays) {
    Answer({"a.ht", "b.ht"});
    EXPECT_EQ(ex.CreateHT(doc, 0), 2);
    EXPECT_EQ(ex.Written, (std::vector<std::string>{dir.Path("a.ht"), dir.Path("b.ht")}));
    EXPECT_EQ(ReadHTFile(dir.Path("b.ht")).name, "NewTrack001");
    EXPECT_TRUE(Contains(log, "WriteHTFile" + dir.Path("a.ht")));
    EXPECT_TRUE(dialogs.questions.empty());

    // The desktop's own dialog is offered the default name.
    std::vector<std::string> proposed;
    ex.SaveFileAs = [&](const std::string &title, const std::string &filter, const std::string &ext,
                        const std::string &name) {
        EXPECT_EQ(title, "Save ISO Lines as HT Track");
        EXPECT_EQ(filter, "HT-Track|*.ht");
        EXPECT_EQ(ext, "ht");
        proposed.push_back(name);
        return std::optional(dir.Path("c" + fs::path(name).filename().string()));
    };
    EXPECT_EQ(ex.CreateHT(doc, 7), 9);
    // In the folder of the files before, as the same action goes on.
    EXPECT_EQ(proposed, (std::vector<std::string>{dir.Path("007.ht"), dir.Path("008.ht")}));
}

TEST_F(ChosenHT, LaterDialogsStartInTheFolderOfTheFileBefore) {
    fs::create_directory(dir.path / "card");
    fs::create_directory(dir.path / "other");
    std::deque<std::string> answers = {dir.Path("card/a.ht"), dir.Path("other/b.ht"),
                                       dir.Path("card/c.ht")};
    std::vector<std::string> proposed;
    ex.SaveFileAs = [&](const std::string &, const std::string &, const std::string &,
                        const std::string &name) {
        proposed.push_back(name);
        std::optional<std::string> answer = answers.front();
        answers.pop_front();
        return answer;
    };
    model::TGPX three; // 19996 + 19996 + 10 points
    AddTrack(three, "ISO 100 cm", {40000});
    EXPECT_EQ(ex.CreateHT(three, 0), 3);
    // The first in the current folder, each later one where the one before went.
    EXPECT_EQ(proposed, (std::vector<std::string>{"000.ht", dir.Path("card/001.ht"),
                                                  dir.Path("other/002.ht")}));
    EXPECT_EQ(ex.Written.size(), 3u);

    // A new action starts again in the current folder.
    answers = {dir.Path("card/d.ht")};
    proposed.clear();
    model::TGPX small;
    AddTrack(small, "ISO 100 cm", {5});
    app::btnCreateHTClick(small, ex, dialogs, false);
    EXPECT_EQ(proposed, std::vector<std::string>{"000.ht"});
}

TEST_F(ChosenHT, FileNotWrittenEndsTheDocument) {
    struct Case {
        const char *what;
        std::function<void(Chosen &)> setUp;
        std::vector<std::string> questions, errors;
    };
    const std::vector<Case> cases = {
        {"cancelled",
         [](Chosen &t) {
             t.Answer({"a.ht", std::nullopt, "c.ht"});
         },
         {},
         {}},
        {"overwrite declined",
         [](Chosen &t) {
             t.Existing("b.ht");
             t.Answer({"a.ht", "b.ht", "c.ht"});
             t.dialogs.yesNoAnswers = {false};
         },
         {"b.ht"},
         {}},
        // The box names the system's reason.
        {"write error",
         [](Chosen &t) {
             t.Answer({"a.ht", "missing/b.ht", "c.ht"});
         },
         {},
         {"Error while writing 001.ht: No such file or directory"}},
        {"write error, a file in the folder's place",
         [](Chosen &t) {
             t.Existing("notes");
             t.Answer({"a.ht", "notes/b.ht", "c.ht"});
         },
         {},
         {"Error while writing 001.ht: Not a directory"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Chosen t;
        c.setUp(t);
        EXPECT_EQ(t.ex.CreateHT(t.doc, 0), 1); // the number of the file not written
        EXPECT_EQ(t.ex.Written, std::vector<std::string>{t.dir.Path("a.ht")});
        EXPECT_EQ(t.ex.NotWritten, std::vector<std::string>{"001.ht"});
        EXPECT_EQ(t.ex.PointsWritten, 19996);        // only what reached a file
        EXPECT_EQ(t.dialogs.saveAnswers.size(), 1u); // no dialog for a third file
        EXPECT_FALSE(fs::exists(t.dir.Path("c.ht")));
        std::vector<std::string> questions;
        for (const std::string &q : c.questions)
            questions.push_back("Overwrite existing " + t.dir.Path(q) + " ?");
        EXPECT_EQ(t.dialogs.questions, questions);
        EXPECT_EQ(t.dialogs.Texts(), c.errors);
        for (const auto &s : t.dialogs.shown) {
            EXPECT_EQ(s.kind, support::BoxKind::Error);
            EXPECT_EQ(s.button, support::BoxButton::Ok);
        }
        if (!c.questions.empty()) {
            EXPECT_EQ(t.Content("b.ht"), "keep");
        }
    }
}

TEST_F(ChosenHT, OverwriteAccepted) {
    Existing("a.ht");
    Answer({"a.ht"});
    dialogs.yesNoAnswers = {true};
    model::TGPX small;
    AddTrack(small, "T", {10});
    EXPECT_EQ(ex.CreateHT(small, 0), 1);
    EXPECT_EQ(ReadHTFile(dir.Path("a.ht")).n, 13u);
}

TEST_F(ChosenHT, RefusedByTheWriterIsNotWritten) {
    // A position no HT file can hold: the writer says why, the export adds its own box.
    model::TGPX bad;
    AddTrack(bad, "T", {2}).First()->Last()->Longitude = 1e5;
    Answer({"a.ht"});
    EXPECT_EQ(ex.CreateHT(bad, 0), 0);
    EXPECT_TRUE(ex.Written.empty());
    // The writer has given the reason in its own box; the export's box only names the file.
    EXPECT_EQ(dialogs.Texts(), (std::vector<std::string>{"Position out of range for an HT file.",
                                                         "Error while writing 000.ht"}));
    EXPECT_EQ(dialogs.shown[1].button, support::BoxButton::Ok);
    EXPECT_FALSE(fs::exists(dir.Path("a.ht")));
}

// ---------------------------------------------------------------------------------------
// "Save as HT File"

namespace {

// A folder export whose boxes are kept.
struct Boxed : Folder {
    app::ScriptedDialogs dialogs;
};

} // namespace

TEST(SaveAsHTExport, WithoutGroupingOneRunAndTheInformation) {
    Boxed f;
    model::TGPX doc;
    Contours(doc);
    EXPECT_EQ(app::btnCreateHTClick(doc, f.ex, f.dialogs, false), 1);
    EXPECT_EQ(ReadHTFile(f.dir.Path("000.ht")).n, 22u + 12u);
    ASSERT_EQ(f.dialogs.shown.size(), 1u);
    EXPECT_EQ(f.dialogs.shown[0].kind, support::BoxKind::Information);
    EXPECT_EQ(f.dialogs.shown[0].text,
              "To upload the generated files to your Humminbird, copy them\n"
              "into a folder \"matrix\" on a SD-Card.\n"
              "The generated files should be named 000.ht, 001.ht and so on.\n"
              "\n"
              "Enter the SD-card in your Humminbird and upload the files, when asked for.\n"
              "To colorize them by depth, you have to set the track style to \"color by depth\".\n"
              "\n"
              "Please note: It is NOT possible to load the generated file as a project again.\n"
              "To save this project, use the GPX format.");
}

TEST(SaveAsHTExport, GroupedByTheSaveOrderList) {
    // The proposed list kept: the leading marker writes nothing, all goes into one file.
    {
        Boxed f;
        model::TGPX doc;
        Contours(doc);
        std::vector<std::string> proposed;
        EXPECT_EQ(app::btnCreateHTClick(doc, f.ex, f.dialogs, true,
                                        [&](TChangeSaveOrder &form) { proposed = form.Items; }),
                  1);
        EXPECT_EQ(proposed, (std::vector<std::string>{kNewFileMarker, "Shoreline", "ISO 100 cm",
                                                      "ISO 200 cm"}));
        EXPECT_EQ(f.Files(), std::vector<std::string>{"000.ht"});
        // Every listed track once; the writer puts the first track first and the others
        // from the last back.
        const std::vector<int> d = DepthsIn(f.dir.Path("000.ht"));
        EXPECT_EQ(d, (std::vector<int>{0,   0,   0,   200, 200, 200, 200, 200, 200, 100, 100,
                                       100, 100, 100, 100, 100, 100, 100, 100, 100, 100}));
        EXPECT_EQ(f.dialogs.shown.back().kind, support::BoxKind::Information);
    }
    // A marker before the 200 cm entry starts a new file, numbered after the run before.
    {
        Boxed f;
        model::TGPX doc;
        Contours(doc);
        app::btnCreateHTClick(doc, f.ex, f.dialogs, true, [](TChangeSaveOrder &form) {
            form.ItemIndex = 3;
            form.btnAddFileClick();
            form.btnOKClick();
        });
        EXPECT_EQ(f.Files(), (std::vector<std::string>{"000.ht", "001.ht"}));
        const std::vector<int> first = DepthsIn(f.dir.Path("000.ht"));
        const std::vector<int> second = DepthsIn(f.dir.Path("001.ht"));
        EXPECT_EQ(CountOf(first, 200), 0);
        EXPECT_EQ(CountOf(first, 100), 12);
        EXPECT_EQ(second, std::vector<int>(5, 200));
        EXPECT_EQ(ReadHTFile(f.dir.Path("001.ht")).name, "NewTrack001");
    }
    // Unlisted tracks are left out; a name listed twice is exported twice; markers in a
    // list closed without "OK" do no harm.
    {
        Boxed f;
        model::TGPX doc;
        Contours(doc);
        EXPECT_EQ(app::btnCreateHTClick(doc, f.ex, f.dialogs, true,
                                        [](TChangeSaveOrder &form) {
                                            form.Items = {kNewFileMarker, kNewFileMarker,
                                                          "ISO 200 cm",   kNewFileMarker,
                                                          "ISO 200 cm",   kNewFileMarker,
                                                          "Not there"};
                                        }),
                  2);
        EXPECT_EQ(f.Files(), (std::vector<std::string>{"000.ht", "001.ht"}));
        EXPECT_EQ(DepthsIn(f.dir.Path("001.ht")), std::vector<int>(5, 200));
    }
}

TEST(SaveAsHTExport, CancelledGroupLeavesItsNumberToTheNext) {
    TempDir dir;
    app::ScriptedDialogs dialogs;
    app::THTDialogExport ex(dialogs);
    model::TGPX doc;
    Contours(doc);
    dialogs.saveAnswers = {std::nullopt, dir.Path("x.ht")};
    const int next = app::btnCreateHTClick(doc, ex, dialogs, true, [](TChangeSaveOrder &form) {
        form.Items = {"Shoreline", kNewFileMarker, "ISO 200 cm"};
    });
    EXPECT_EQ(next, 1);
    EXPECT_EQ(ex.NotWritten, std::vector<std::string>{"000.ht"});
    EXPECT_EQ(ReadHTFile(dir.Path("x.ht")).name, "NewTrack000");
    EXPECT_EQ(DepthsIn(dir.Path("x.ht")), std::vector<int>(5, 200));
    EXPECT_EQ(ex.PointsWritten, 6);

    // Every file cancelled: no upload instructions for files that are not there, and the
    // counts are this action's.
    dialogs.shown.clear();
    EXPECT_EQ(app::btnCreateHTClick(doc, ex, dialogs, false), 0);
    EXPECT_TRUE(ex.Written.empty());
    EXPECT_EQ(ex.NotWritten, std::vector<std::string>{"000.ht"});
    EXPECT_EQ(ex.PointsWritten, 0);
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST(SaveAsHTExport, NothingToWriteSaysSo) {
    model::TGPX noTracks, emptySegments;
    AddTrack(emptySegments, "Shoreline", {0, 0});
    AddTrack(emptySegments, "ISO 100 cm", {});
    for (const model::TGPX *doc : {&noTracks, &emptySegments})
        for (bool grouped : {false, true}) {
            SCOPED_TRACE(testing::Message() << doc->trk.Count() << " tracks, grouped " << grouped);
            Boxed f;
            f.dialogs.saveAnswers = {f.dir.Path("x.ht")};
            bool orderShown = false;
            EXPECT_EQ(app::btnCreateHTClick(*doc, f.ex, f.dialogs, grouped,
                                            [&](TChangeSaveOrder &) { orderShown = true; }),
                      0);
            ASSERT_EQ(f.dialogs.shown.size(), 1u);
            EXPECT_EQ(f.dialogs.shown[0].kind, support::BoxKind::Information);
            EXPECT_EQ(f.dialogs.shown[0].text,
                      "There is nothing to write: build the contours first.");
            EXPECT_FALSE(orderShown);
            EXPECT_TRUE(f.ex.Written.empty() && f.ex.NotWritten.empty());
            EXPECT_TRUE(f.Files().empty());
        }
}

// ---------------------------------------------------------------------------------------
// "Save Tracks..."

TEST(IsoSaveGPXExport, WritesOnlyWhenAllowed) {
    TempDir dir;
    model::TGPX iso;
    Contours(iso);
    const std::string path = dir.Path("iso.gpx");
    auto readBack = [&] {
        model::TGPX back;
        formats::TGPXFile file;
        file.GPXd = &back;
        file.ImportGPXFile(path);
        return back.trk.Count();
    };

    app::ScriptedDialogs d1;
    d1.saveAnswers = {path};
    EXPECT_FALSE(app::btnIsoSaveGPXClick(iso, false, d1)); // no project
    EXPECT_EQ(d1.saveAnswers.size(), 1u);

    app::ScriptedDialogs d2; // cancelled
    EXPECT_FALSE(app::btnIsoSaveGPXClick(iso, true, d2));
    EXPECT_FALSE(fs::exists(path));

    app::ScriptedDialogs d3;
    d3.saveAnswers = {path};
    EXPECT_TRUE(app::btnIsoSaveGPXClick(iso, true, d3));
    EXPECT_TRUE(d3.questions.empty());
    EXPECT_EQ(readBack(), 4);

    model::TGPX other;
    AddTrack(other, "Other", {3});
    app::ScriptedDialogs d4; // existing file, overwrite declined
    d4.saveAnswers = {path};
    EXPECT_FALSE(app::btnIsoSaveGPXClick(other, true, d4));
    EXPECT_EQ(d4.questions, std::vector<std::string>{"Overwrite existing " + path + " ?"});
    EXPECT_EQ(readBack(), 4);

    app::ScriptedDialogs d5;
    d5.saveAnswers = {path};
    d5.yesNoAnswers = {true};
    EXPECT_TRUE(app::btnIsoSaveGPXClick(other, true, d5));
    EXPECT_EQ(readBack(), 1);

    app::ScriptedDialogs d6; // write error: shown, not reported as written
    d6.saveAnswers = {dir.Path("missing/iso.gpx")};
    EXPECT_FALSE(app::btnIsoSaveGPXClick(other, true, d6));
    ASSERT_EQ(d6.shown.size(), 1u);
    EXPECT_EQ(d6.shown[0].kind, support::BoxKind::Error);
}

// Contours saved as .ht through "Save Tracks..." (or the batch tool's --contours): split as
// "Save as HT File" splits them, beside the name chosen, and the contours stay as they were.
TEST(IsoSaveGPXExport, HTIsSplitBesideTheNameAndLeavesTheContours) {
    TempDir dir;
    model::TGPX iso;
    AddTrack(iso, "Shoreline", {30}, 0, 0);
    AddTrack(iso, "ISO 100 cm", {25000}, 100, 100);
    AddTrack(iso, "ISO 200 cm", {40, 50}, 25200, 200);
    auto shape = [](const model::TGPX &doc) {
        std::vector<std::pair<std::string, std::vector<int>>> out;
        for (const auto &t : doc.trk.Items()) {
            std::vector<int> counts;
            for (const auto &s : t->Items())
                counts.push_back(s->Count());
            out.emplace_back(t->name, counts);
        }
        return out;
    };
    const auto before = shape(iso);

    app::ScriptedDialogs dialogs;
    dialogs.saveAnswers = {dir.Path("lake.ht")};
    std::vector<std::string> written;
    ASSERT_TRUE(
        app::btnIsoSaveGPXClick(iso, true, dialogs, depth::TDepthUnit::Metres, &written, "Lake"));
    EXPECT_EQ(written, (std::vector<std::string>{dir.Path("000.ht"), dir.Path("001.ht")}));
    EXPECT_FALSE(fs::exists(dir.Path("lake.ht")));
    EXPECT_EQ(dialogs.Texts().back(),
              "2 HT files written to " + dir.path.string() + ": 000.ht to 001.ht");
    EXPECT_EQ(shape(iso), before); // the writer only reads what it writes
    long long points = 0;
    for (const std::string &f : written) {
        const HTFile ht = ReadHTFile(f);
        EXPECT_EQ(ht.size, THTConvert::kFileSize);
        EXPECT_LE(ht.n, 20000u);
        EXPECT_EQ(ht.name.substr(0, 4), "Lake");
        points += static_cast<long long>(ht.pos.size());
    }
    EXPECT_EQ(points, 30 + 25000 + 90 + 1); // the files share the point where they meet

    // The same contours written afterwards keep their names and depths.
    const std::string gpx = dir.Path("iso.gpx");
    pipeline::FormatOf(gpx)->Write(gpx, iso, {});
    model::TGPX back;
    formats::TGPXFile reader;
    reader.GPXd = &back;
    reader.ImportGPXFile(gpx);
    ASSERT_EQ(back.trk.Count(), 3);
    EXPECT_EQ(back.trk[2]->name, "ISO 200 cm");
    EXPECT_EQ(back.trk[2]->Get(1)->Get(0)->HBdepth, 200);

    // 000.ht is there now: asked about, and kept on No.
    app::ScriptedDialogs declined;
    declined.saveAnswers = {dir.Path("other.ht")};
    EXPECT_FALSE(app::btnIsoSaveGPXClick(iso, true, declined));
    EXPECT_EQ(declined.questions,
              std::vector<std::string>{"Overwrite existing " + dir.Path("000.ht") + " ?"});

    // Nothing to write is an error of the writer, not an empty success.
    model::TGPX empty;
    EXPECT_THROW(pipeline::FormatOf(dir.Path("e.ht"))->Write(dir.Path("e.ht"), empty, {}),
                 std::runtime_error);
}
