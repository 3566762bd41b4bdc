// "Surveys": the files of soundings of the project with their dates, soundings and level
// offsets; "Estimate Levels" works the offsets out where the surveys' tracks cross.
// Offsets are shown and typed in centimetres, or in feet when the window shows feet.
#pragma once

#include "app/Dialogs.h"
#include "depth/Units.h"
#include "soundings/Levels.h"

#include <QDialog>

#include <string>
#include <vector>

class QPushButton;
class QTableWidget;

namespace app {

class TSurveysForm : public QDialog {
  public:
    // Edits a copy of the surveys; Surveys() is what "OK" leaves.
    TSurveysForm(const model::TGPX &project, std::vector<soundings::TSurvey> surveys,
                 app::Dialogs &dialogs, support::LogLine log,
                 depth::TDepthUnit unit = depth::TDepthUnit::Metres, QWidget *parent = nullptr);

    QTableWidget *tblSurveys;
    QPushButton *btnEstimate, *btnReference, *btnOK, *btnCancel;

    const std::vector<soundings::TSurvey> &Surveys() const { return surveys_; }
    std::size_t Reference() const { return reference_; }
    void btnEstimateClick();
    void btnReferenceClick();
    void btnOKClick(); // closes only when every offset typed is a number

    // An offset as the table shows it: "-12.5" (cm) or "-0.41" (ft); its unit's name.
    static std::string OffsetText(double cm, depth::TDepthUnit unit);
    static const char *OffsetUnit(depth::TDepthUnit unit);

  private:
    void Fill();
    // The offset column into surveys_; false (after saying so, the cell selected) when a
    // cell holds no number.
    bool TakeOffsets();
    const model::TGPX &project_;
    std::vector<soundings::TSurvey> surveys_;
    std::vector<soundings::TLevelEstimate> estimates_;
    std::vector<std::string> shown_; // the offset texts as filled in, so untouched ones stay exact
    std::size_t reference_ = 0;
    app::Dialogs &dialogs_;
    support::LogLine log_;
    depth::TDepthUnit unit_;
};

} // namespace app
