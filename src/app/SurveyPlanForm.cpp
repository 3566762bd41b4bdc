/*
 * A dialog that builds a survey plan from the project and the settings in its boxes, shows a
 * summary and saves the plan. Each edit restarts a 250 ms single-shot timer, whose timeout calls
 * Replan. Replan converts the boxes into metric TPlanSettings through Settings, runs the planner
 * and updates the summary and the Save button. It then hands the plan, or null, to PlanChanged.
 * Lengths and speed are shown in feet and mph or metres and km/h, following the unit. A caller
 * checks PicksStart before passing a clicked point to SetStart, which replans at once. Closing the
 * dialog reports that there is no plan.
 */
#include "app/SurveyPlanForm.h"

#include "output/ContourExport.h"
#include "support/Error.h"
#include "support/FilePath.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>

namespace app {

namespace {

// Exact conversion factors for the international foot and the statute mile.
constexpr double kMetresPerFoot = 0.3048;
constexpr double kKmPerMile = 1.609344;
// The value of a length box that stands for "half the spacing".
constexpr double kHalfSpacing = -1;

// Returns the same pointer, so a widget can be created, named and given a tip in one expression.
template <class W> W *Named(W *w, const char *name, const char *tip) {
    w->setObjectName(name);
    w->setToolTip(tip);
    return w;
}

QDoubleSpinBox *LengthBox(const char *name, const char *tip, double value, const char *unit,
                          bool halfSpacing) {
    auto *box = Named(new QDoubleSpinBox, name, tip);
    // With halfSpacing the minimum is the sentinel -1, which QDoubleSpinBox shows as the special
    // text because that value is the box's minimum.
    box->setRange(halfSpacing ? kHalfSpacing : 0.5, 10000);
    box->setDecimals(1);
    box->setSuffix(QString(" ") + unit);
    if (halfSpacing)
        box->setSpecialValueText("half the spacing");
    // The value is set after the range; setting it first would clamp values such as 150 to the
    // spin box's default maximum.
    box->setValue(value);
    return box;
}

} // namespace

TSurveyPlanForm::TSurveyPlanForm(model::TGPX &project, depth::TDepthUnit unit, Dialogs &dialogs,
                                 QWidget *parent)
    : QDialog(parent), planner_(project), unit_(unit), dialogs_(dialogs) {
    setObjectName("SurveyPlanForm");
    setWindowTitle("Plan Survey");
    const bool feet = unit_ == depth::TDepthUnit::Feet;
    const char *u = feet ? "ft" : "m";
    edSpacing =
        LengthBox("edSpacing", "Distance between neighbouring lines", feet ? 150 : 50, u, false);
    cbAutoHeading = Named(new QCheckBox("Along the long axis"), "cbAutoHeading",
                          "Lines along the lake's long axis need the fewest turns");
    cbAutoHeading->setChecked(true);
    udHeading = Named(new QSpinBox, "udHeading", "The lines' heading, clockwise from north");
    udHeading->setRange(0, 179);
    udHeading->setSuffix(QString::fromUtf8(" °"));
    // Starts disabled because cbAutoHeading starts checked; the toggled connection below keeps the
    // two opposite.
    udHeading->setEnabled(false);
    edMargin =
        LengthBox("edMargin", "Distance kept from every shore and island", kHalfSpacing, u, true);
    cbShoreLaps = Named(new QCheckBox("Lap along the shores"), "cbShoreLaps",
                        "First a lap along every shore at the margin: it reaches the water "
                        "between the shore and the lines' ends");
    cbShoreLaps->setChecked(true);
    udCrossEvery = Named(new QSpinBox, "udCrossEvery",
                         "A cross line at right angles every so many spacings, where the "
                         "surveys' levels can be compared");
    udCrossEvery->setRange(0, 100);
    // At the minimum of 0 the box reads "none" instead of "every 0".
    udCrossEvery->setSpecialValueText("none");
    udCrossEvery->setPrefix("every ");
    cbOnlyGaps = Named(new QCheckBox("Only the gaps"), "cbOnlyGaps",
                       "Only the parts of the lines through water no sounding reaches yet");
    edGapDistance =
        LengthBox("edGapDistance", "Water farther than this from every sounding is a gap",
                  kHalfSpacing, u, true);
    cbStartAtClick = Named(new QCheckBox("Start where I click on the map"), "cbStartAtClick",
                           "The gap lines' tour starts at the point clicked on the project map "
                           "(otherwise at the first sounding of the last survey)");
    edSpeed = Named(new QDoubleSpinBox, "edSpeed", "The boat's speed while surveying");
    edSpeed->setRange(0.5, 100);
    edSpeed->setDecimals(1);
    edSpeed->setSuffix(feet ? " mph" : " km/h");
    edSpeed->setValue(feet ? 5 : 8);
    cbGpxShape = Named(new QComboBox, "cbGpxShape", "How a GPX file holds the plan");
    cbGpxShape->addItems({"GPX as one route", "GPX as one track"});

    auto *heading = new QHBoxLayout;
    heading->addWidget(udHeading);
    heading->addWidget(cbAutoHeading);
    auto *form = new QFormLayout;
    form->addRow("Spacing", edSpacing);
    form->addRow("Heading", heading);
    form->addRow("Margin from shore", edMargin);
    form->addRow("", cbShoreLaps);
    form->addRow("Cross lines", udCrossEvery);
    form->addRow("", cbOnlyGaps);
    form->addRow("Gap distance", edGapDistance);
    form->addRow("", cbStartAtClick);
    form->addRow("Speed", edSpeed);
    lblSummary = Named(new QLabel, "lblSummary", "");
    lblSummary->setWordWrap(true);
    lblSummary->setMinimumWidth(320);
    btnSave = Named(new QPushButton("Save Plan..."), "btnSave",
                    "Save the plan as GPX, KML or HT files for the unit");
    btnClose = Named(new QPushButton("Close"), "btnClose", "");
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(cbGpxShape);
    buttons->addStretch(1);
    buttons->addWidget(btnSave);
    buttons->addWidget(btnClose);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(lblSummary);
    layout->addLayout(buttons);

    // A plan takes a moment on a large lake: it follows the edits after a short pause.
    pause_ = new QTimer(this);
    // Each edit restarts the timer, so a burst of edits within 250 ms leads to a single Replan.
    pause_->setSingleShot(true);
    pause_->setInterval(250);
    connect(pause_, &QTimer::timeout, this, [this] { Replan(); });
    auto later = [this] { pause_->start(); };
    for (QDoubleSpinBox *b : {edSpacing, edMargin, edGapDistance, edSpeed})
        connect(b, &QDoubleSpinBox::valueChanged, this, later);
    for (QSpinBox *b : {udHeading, udCrossEvery})
        connect(b, &QSpinBox::valueChanged, this, later);
    for (QCheckBox *b : {cbAutoHeading, cbShoreLaps, cbOnlyGaps})
        connect(b, &QCheckBox::toggled, this, later);
    connect(cbAutoHeading, &QCheckBox::toggled, this,
            [this](bool on) { udHeading->setEnabled(!on); });
    auto gapsShown = [this] {
        edGapDistance->setEnabled(cbOnlyGaps->isChecked());
        cbStartAtClick->setEnabled(cbOnlyGaps->isChecked());
        udCrossEvery->setEnabled(!cbOnlyGaps->isChecked());
    };
    connect(cbOnlyGaps, &QCheckBox::toggled, this, gapsShown);
    // Called once here so the starting states match the unchecked box: the gap distance and click
    // start are off, and cross lines are on.
    gapsShown();
    connect(btnSave, &QPushButton::clicked, this, [this] { btnSaveClick(); });
    connect(btnClose, &QPushButton::clicked, this, [this] { close(); });
    // Clearing the plan through PlanChanged stops the map from showing a plan for a closed dialog.
    connect(this, &QDialog::finished, this, [this] {
        if (PlanChanged)
            PlanChanged(nullptr); // the map shows no plan once the dialog is gone
    });
}

double TSurveyPlanForm::ToMetres(double shown) const {
    // Example: 150 ft becomes 45.72 m; metric values pass through unchanged.
    return unit_ == depth::TDepthUnit::Feet ? shown * kMetresPerFoot : shown;
}

pipeline::TPlanSettings TSurveyPlanForm::Settings() const {
    pipeline::TPlanSettings s;
    s.SpacingM = ToMetres(edSpacing->value());
    if (!cbAutoHeading->isChecked())
        s.HeadingDeg = udHeading->value();
    // Comparing exactly against -1 is sound because the sentinel is the box's minimum, which
    // setValue reaches exactly; at the sentinel MarginM stays unset.
    if (edMargin->value() != kHalfSpacing)
        s.MarginM = ToMetres(edMargin->value());
    s.ShoreLaps = cbShoreLaps->isChecked();
    s.CrossEvery = udCrossEvery->value();
    s.OnlyGaps = cbOnlyGaps->isChecked();
    if (edGapDistance->value() != kHalfSpacing)
        s.GapDistanceM = ToMetres(edGapDistance->value());
    // Example: 5 mph becomes 8.04672 km/h.
    s.SpeedKmh =
        unit_ == depth::TDepthUnit::Feet ? edSpeed->value() * kKmPerMile : edSpeed->value();
    if (cbStartAtClick->isChecked())
        s.Start = start_;
    return s;
}

void TSurveyPlanForm::Replan() {
    // Stopping the timer keeps a pending timeout from replanning a second time when Replan is
    // called directly, for example from SetStart.
    pause_->stop();
    const pipeline::TPlanSettings settings = Settings();
    try {
        plan_ = planner_.Plan(settings);
        lblSummary->setText(QString::fromStdString(pipeline::PlanSummaryText(
            *plan_, settings.SpeedKmh, unit_ == depth::TDepthUnit::Feet)));
    } catch (const std::exception &e) {
        // A failed plan leaves no plan at all, and the planner's message takes the summary's
        // place.
        plan_.reset();
        lblSummary->setText(QString::fromStdString(e.what()));
    }
    // Save is allowed only for a plan with at least one line.
    btnSave->setEnabled(plan_ && !plan_->Lines.empty());
    if (PlanChanged)
        PlanChanged(plan_ ? &*plan_ : nullptr);
}

bool TSurveyPlanForm::PicksStart() const {
    // True only while the dialog is shown, "Only the gaps" is checked (which enables the box) and
    // the click-start box is checked.
    return isVisible() && cbStartAtClick->isEnabled() && cbStartAtClick->isChecked();
}

void TSurveyPlanForm::SetStart(double latitude, double longitude) {
    // The point is stored even when it is not used; Settings passes it on only while
    // cbStartAtClick is checked.
    start_ = pipeline::TPlanSettings::TStart{latitude, longitude};
    Replan();
}

void TSurveyPlanForm::btnSaveClick() {
    // Repeats the Save button's condition, so a direct call on an empty plan does nothing.
    if (!plan_ || plan_->Lines.empty())
        return;
    const std::optional<std::string> path = dialogs_.SaveFile(
        "Save survey plan", "GPX file|*.gpx|KML file|*.kml|HT files for the unit|*.ht", "gpx");
    if (!path)
        return;
    // HT plans go to the folder as 000.ht, 001.ht, ...: the first of them is what is asked
    // about.
    const bool ht = support::LowerExtension(*path) == ".ht";
    if (!MayOverwrite(dialogs_, ht ? output::HTFolderOf(*path) + "/000.ht" : *path))
        return;
    try {
        const std::vector<std::string> written =
            pipeline::WritePlan(*plan_, *path,
                                cbGpxShape->currentIndex() == 1 ? pipeline::TPlanShape::Track
                                                                : pipeline::TPlanShape::Route);
        std::string text = "Survey plan saved: ";
        // Example: written {"a/000.ht", "a/001.ht"} gives "Survey plan saved: a/000.ht, a/001.ht".
        for (std::size_t i = 0; i < written.size(); ++i)
            text += (i ? ", " : "") + written[i];
        dialogs_.Information(text);
    } catch (const std::exception &e) {
        // Write errors are shown in a box and the dialog stays open, with its plan unchanged.
        dialogs_.Error(e.what());
    }
}

} // namespace app
