// The window's surveys and spikes: offsets kept by "Save Project...", the "Surveys..." table
// in the unit shown, and "Find Spikes" with its sensitivity.
#include "app/EditProject.h"
#include "app/SurveysDialog.h"
#include "app/Unit1.h"
#include "support/AtomicFile.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include "DocBuilder.h"
#include "TestUtil.h"
#include "WindowFixture.h"

#include <gtest/gtest.h>

using app::TForm1;
using testutil::TempDir;

namespace {

// A square shore and one line of soundings at about 5 m read `level` cm deeper, every
// `spacing` degrees of longitude (0.000026: about 2 m), sloping `slope` cm per sounding;
// the sounding `bump` reads 20 cm deeper than its neighbours.
std::string DayGpx(double level, double spacing = 0.000026, int bump = -1, double slope = 0) {
    model::TGPX doc;
    testdoc::Track(doc, "A").Segment(testwin::kSquareShore);
    testdoc::Pts line;
    for (int i = 0; i < 40; ++i)
        line.push_back(
            {47.05, 8.02 + i * spacing, 500 + (i % 3) + slope * i + level + (i == bump ? 20 : 0)});
    testdoc::Track(doc, "S").Segment(line);
    return testdoc::GpxText(doc);
}

struct SurveysWindow : ::testing::Test, testwin::Desk {
    TempDir dir;
    void SetUp() override { Show(); }
    void LoadDays() {
        form.AddFiles({dir.File("day1.gpx", DayGpx(0)), dir.File("day2.gpx", DayGpx(30)),
                       dir.File("day3.gpx", DayGpx(-12))});
        ASSERT_EQ(form.Project.Surveys.size(), 3u);
    }
    // "Surveys..." with the offset cells set to these texts, then "OK".
    void SetOffsets(std::vector<std::string> texts) {
        form.ShowSurveys = [texts](app::TSurveysForm &surveys) {
            for (std::size_t k = 0; k < texts.size(); ++k)
                surveys.tblSurveys->item(static_cast<int>(k), 3)
                    ->setText(QString::fromStdString(texts[k]));
            surveys.btnOKClick();
            return surveys.result() == QDialog::Accepted;
        };
        form.btnSurveysClick();
    }
};

} // namespace

TEST_F(SurveysWindow, SurveysAndTheirOffsetsSurviveASaveAndALoad) {
    LoadDays();
    SetOffsets({"0", "-30", "12.5"});
    ASSERT_TRUE(form.Modified);
    const std::string saved = dir.Path("project.gpx");
    dialogs.saveAnswers = {saved};
    dialogs.yesNoAnswers = {false}; // the depths as recorded
    form.btnTrkSaveGPXClick();
    ASSERT_EQ(dialogs.questions.size(), 1u);
    EXPECT_EQ(dialogs.questions[0].rfind("Write the depths corrected", 0), 0u);
    // The offsets are in the file: closing loses nothing and asks nothing.
    EXPECT_TRUE(form.close());
    EXPECT_EQ(dialogs.questions.size(), 1u);

    for (const bool corrected : {false, true}) {
        SCOPED_TRACE(corrected ? "corrected" : "as recorded");
        if (corrected) {
            dialogs.saveAnswers = {saved};
            dialogs.yesNoAnswers = {true, true}; // overwrite, the corrected depths
            form.btnTrkSaveGPXClick();
        }
        app::ScriptedDialogs quiet;
        TForm1 again;
        again.SetDialogs(&quiet);
        again.AddFiles({saved});
        ASSERT_EQ(again.Project.Surveys.size(), 3u); // three days, not one file
        const double offsets[] = {0, -30, 12.5};
        for (std::size_t k = 0; k < 3; ++k) {
            EXPECT_EQ(again.Project.Surveys[k].Name, "day" + std::to_string(k + 1) + ".gpx");
            EXPECT_EQ(again.Project.Surveys[k].OffsetCm, corrected ? 0 : offsets[k]);
            EXPECT_EQ(again.Project.Surveys[k].TrackCount, 2);
        }
        EXPECT_EQ(again.GPXdata.trk[3]->First()->Get(0)->HBdepth, corrected ? 500 : 530);
        EXPECT_FALSE(again.Modified);
        // Saved once more, the file holds each mark once.
        quiet.saveAnswers = {saved};
        quiet.yesNoAnswers = {true, false};
        again.btnTrkSaveGPXClick();
        const std::string text = support::ReadWholeFile(saved);
        std::size_t marks = 0;
        for (std::size_t at = text.find("<dw:survey"); at != std::string::npos;
             at = text.find("<dw:survey", at + 1))
            ++marks;
        EXPECT_EQ(marks, 6u);
    }
}

TEST_F(SurveysWindow, TheOffsetCellTakesNumbersOnly) {
    LoadDays();
    app::TSurveysForm surveys(form.GPXdata, form.Project.Surveys, dialogs, nullptr);
    surveys.show();
    QTableWidgetItem *cell = surveys.tblSurveys->item(1, 3);
    surveys.tblSurveys->setCurrentItem(cell);
    surveys.tblSurveys->editItem(cell);
    auto *editor = surveys.tblSurveys->findChild<QLineEdit *>("edtOffset");
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, "abc");
    EXPECT_EQ(editor->text().toStdString(), "0.0");
    editor->selectAll();
    QTest::keyClicks(editor, "-12.5x");
    EXPECT_EQ(editor->text().toStdString(), "-12.5");
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents(); // the cell takes the text after the key
    EXPECT_EQ(cell->text().toStdString(), "-12.5");

    // A text that reached a cell some other way keeps the dialog open with its reason.
    surveys.tblSurveys->item(2, 3)->setText("abc");
    surveys.btnOKClick();
    EXPECT_TRUE(surveys.isVisible());
    EXPECT_NE(surveys.result(), QDialog::Accepted);
    EXPECT_EQ(dialogs.Texts().back(), "\"abc\" is not a valid offset for day3.gpx: type a "
                                      "number of centimetres (now 0.0 cm).");
    EXPECT_EQ(surveys.tblSurveys->currentRow(), 2);
    surveys.tblSurveys->item(2, 3)->setText("4");
    surveys.btnOKClick();
    EXPECT_EQ(surveys.result(), QDialog::Accepted);
    EXPECT_EQ(surveys.Surveys()[1].OffsetCm, -12.5);
    EXPECT_EQ(surveys.Surveys()[2].OffsetCm, 4);
}

TEST_F(SurveysWindow, InFeetTheSurveysAreReadAndTypedInFeet) {
    LoadDays();
    form.cbUnits->setCurrentIndex(1); // feet
    dialogs.yesNoAnswers = {true};    // set the offsets estimated
    std::vector<std::string> header, estimated;
    form.ShowSurveys = [&](app::TSurveysForm &surveys) {
        for (int c = 0; c < surveys.tblSurveys->columnCount(); ++c)
            header.push_back(surveys.tblSurveys->horizontalHeaderItem(c)->text().toStdString());
        surveys.btnEstimateClick();
        for (int r = 0; r < 3; ++r)
            estimated.push_back(surveys.tblSurveys->item(r, 4)->text().toStdString());
        surveys.tblSurveys->item(2, 3)->setText("-1");
        surveys.btnOKClick();
        return surveys.result() == QDialog::Accepted;
    };
    form.btnSurveysClick();
    EXPECT_EQ(header[3], "Offset [ft]");
    EXPECT_EQ(header[4], "Estimated [ft]");
    EXPECT_EQ(estimated[0].rfind("+0.00 ± ", 0), 0u) << estimated[0];
    EXPECT_EQ(estimated[1].rfind("-0.98 ± ", 0), 0u) << estimated[1]; // 30 cm
    EXPECT_EQ(estimated[2].rfind("+0.39 ± ", 0), 0u) << estimated[2]; // 12 cm
    // "Yes" is the answer the user came for: Enter gives it.
    EXPECT_EQ(dialogs.yesByDefault,
              std::vector<std::string>{"Set the offsets to the estimated ones?"});
    EXPECT_NEAR(form.Project.Surveys[1].OffsetCm, -30, 0.5); // the estimate, kept exact
    EXPECT_NE(form.Project.Surveys[1].OffsetCm, -30.48 * 0.98);
    EXPECT_EQ(form.Project.Surveys[2].OffsetCm, -30.48); // typed: -1 ft
    EXPECT_EQ(form.StatusText(0).rfind("Level offsets: day1.gpx ", 0), 0u);
    EXPECT_NE(form.StatusText(0).find(" day3.gpx -1.00 ft;"), std::string::npos)
        << form.StatusText(0);
    EXPECT_EQ(form.StatusText(0).find("cm"), std::string::npos) << form.StatusText(0);
}

TEST_F(SurveysWindow, FindSpikesHasASensitivityAndSaysWhatItCouldNotJudge) {
    form.AddFiles({dir.File("bump.gpx", DayGpx(0, 0.000026, 20))});
    ASSERT_NE(edit.cbSpikeSensitivity, nullptr);
    EXPECT_EQ(edit.cbSpikeSensitivity->currentText().toStdString(), "Normal");
    struct Case {
        int sensitivity; // Low, Normal, High
        std::string status;
    };
    // 20 cm at 5 m: within the normal and low limits, beyond the high one.
    for (const Case &c : {Case{0, "0 soundings flagged"}, Case{1, "0 soundings flagged"},
                          Case{2, "1 soundings flagged"}}) {
        edit.cbSpikeSensitivity->setCurrentIndex(c.sensitivity);
        QTest::mouseClick(edit.btnFindSpikes, Qt::LeftButton);
        EXPECT_EQ(form.StatusText(0), c.status) << c.sensitivity;
    }
    EXPECT_TRUE(form.GPXdata.trk[1]->First()->Get(20)->Flagged);

    // Soundings 30 m apart on a slope (a chartplotter's log): none can be judged, and the
    // status says so.
    form.AddFiles({dir.File("sparse.gpx", DayGpx(0, 0.0004, -1, 20))});
    edit.cbSpikeSensitivity->setCurrentIndex(1);
    QTest::mouseClick(edit.btnFindSpikes, Qt::LeftButton);
    const std::string status = form.StatusText(0);
    EXPECT_EQ(status, "0 soundings flagged; 40 could not be judged (40 with fewer than 6 "
                      "neighbours along their track within 20 m: pings too far apart, or too "
                      "few in a row)");
}
