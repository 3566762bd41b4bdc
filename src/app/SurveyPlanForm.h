// "Plan Survey..." of the Project Manager page: survey lines over the lake, or only through
// the water no sounding reaches yet, redrawn on the project map as the settings change, with
// their number, length and time and the share of the water they bring within reach; saved
// as GPX, KML or HT files for the unit. The plans are pipeline::TSurveyPlanner's, the batch
// tool's `plan`.
#pragma once

#include "app/Dialogs.h"
#include "depth/Units.h"
#include "pipeline/SurveyPlan.h"

#include <QDialog>

#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTimer;

namespace app {

class TSurveyPlanForm : public QDialog {
  public:
    // Measures the project's lake once; throws support::Error when it has no shoreline.
    // Lengths are shown and typed in metres and km/h, or in feet and mph.
    TSurveyPlanForm(model::TGPX &project, depth::TDepthUnit unit, Dialogs &dialogs,
                    QWidget *parent = nullptr);

    QDoubleSpinBox *edSpacing, *edMargin, *edGapDistance, *edSpeed;
    QCheckBox *cbAutoHeading, *cbShoreLaps, *cbOnlyGaps, *cbStartAtClick;
    QSpinBox *udHeading, *udCrossEvery;
    QComboBox *cbGpxShape; // a GPX plan as one route or one track
    QLabel *lblSummary;
    QPushButton *btnSave, *btnClose;

    // The plan to draw on the project map after each change; nullptr when there is none.
    std::function<void(const pipeline::TSurveyPlan *)> PlanChanged;

    // The plan of the settings shown, at once (edits make it after a short pause).
    void Replan();
    const std::optional<pipeline::TSurveyPlan> &Plan() const { return plan_; }
    pipeline::TPlanSettings Settings() const;
    // While "Start where I click" is ticked, a click on the project map sets the start of
    // the gap lines' tour.
    bool PicksStart() const;
    void SetStart(double latitude, double longitude);
    // "Save Plan...": GPX (route or track, as chosen), KML, or HT files in the chosen folder.
    void btnSaveClick();

  private:
    double ToMetres(double shown) const;
    pipeline::TSurveyPlanner planner_;
    depth::TDepthUnit unit_;
    Dialogs &dialogs_;
    QTimer *pause_;
    std::optional<pipeline::TPlanSettings::TStart> start_;
    std::optional<pipeline::TSurveyPlan> plan_;
};

} // namespace app
