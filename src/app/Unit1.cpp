/*
 * Builds the main window's pages, status bar and menus, and ties the loaded project, the project
 * map, the interpolated chart and the contour chart together. Edits go through ApplyEdit or
 * StepHistory into ProjectEdited, which recomputes the maximum depth, redraws the map and discards
 * any chart made before the edit. DiscardChart clears the chart and greys out the buttons that
 * need one; NoChartBecause writes the reason into their tooltips. ResetProjectState puts labels,
 * buttons, views and pages back to the no-project state at start and on Start Over. Unit() decides
 * whether depths and offsets are shown metric or in feet.
 */
#include "app/Unit1.h"

#include "app/ColorModelEditor.h"
#include "app/EditProject.h"
#include "app/GradientPanel.h"
#include "app/SurveyPlanForm.h"
#include "app/SurveysDialog.h"
#include "depth/Interpolation.h"
#include "depth/MovingSquares.h"
#include "model/Soundings.h"
#include "pipeline/ProjectLoader.h"
#include "soundings/Despike.h"
#include "support/NumText.h"
#include "support/Rounding.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QScrollArea>
#include <QSlider>
#include <QSpinBox>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

#include <thread>

namespace app {

namespace {

QString Q(const std::string &s) {
    return QString::fromStdString(s);
}

} // namespace

// hardware_concurrency may return 0 when the count is unknown; the max keeps the result at least
// 1.
std::uint32_t TForm1::GetCPUCount() {
    return std::max(1u, std::thread::hardware_concurrency());
}

void TForm1::Log(const std::string &line) {
    memDebug->appendPlainText(Q(line));
}

// The panel numbers used in this file are: 0 for the status message, 2 and 4 for depths ("0m" or
// "0ft" when there are none), 3 for the gradient strip, and 5, which is cleared on reset.
void TForm1::SetStatus(int panel, const std::string &text) {
    sbPanels[panel]->setText(Q(text));
    sbPanels[panel]->setToolTip(Q(text)); // a text longer than its panel is read whole here
}
std::string TForm1::StatusText(int panel) const {
    return sbPanels[panel]->text().toStdString();
}

TForm1::TForm1(QWidget *parent) : QMainWindow(parent), Dialogs(&qtDialogs_) {
    setObjectName("Form1");
    setWindowTitle("Quillfen: Depthwright 2D");
    PageControl = new QTabWidget;
    PageControl->setObjectName("PageControl");
    setCentralWidget(PageControl);
    BuildProjectPage();
    BuildInterpolatorPage();
    BuildContourPage();
    BuildDebugPage();
    BuildAboutPage();
    BuildStatusBar();
    BuildMenus();
    // The menu bar takes its own rows: the pages keep the height they had without it.
    resize(1004, 677 + sbMain->sizeHint().height() + menuBar()->sizeHint().height());
    if (QScreen *screen = QApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    // 1. the Debug tab; 2. the masks at the map image's size; 3. the shadow map raster
    PageControl->setTabVisible(PageControl->indexOf(TabDebug), true);
    // The project's masks take the map image's pixel size, and the shadow map is allocated at the
    // same size.
    Project.SetMaskSize(GPXImage->width(), GPXImage->height());
    ShadowMap = QImage(GPXImage->width(), GPXImage->height(), QImage::Format_ARGB32);
    // 4. the slider labels; 5. the size limits
    lblInterpolateThrds->setText("CPUs for calculation: " +
                                 QString::number(tbInterpolateThrds->value()));
    lblInterpolateStyle->setText("Interpolator Style: " +
                                 QString::number(tbInterpolatorStyle->value()));
    setMinimumSize(850, 600);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    // 6.-9. colours, documents and views
    ColorModelEditorForm = new TColorModelEditorForm(qtDialogs_, this);
    // While a run is writing the grid, nothing is redrawn; otherwise the status bar, both views
    // and the interpolated image are redrawn with the new colours.
    ColorModelEditorForm->OnOK = [this] {
        if (Interpolating())
            return; // the grid is being written; the run draws it with the new model
        sbMain->update();
        GPXView.Redraw();
        IsoView.Redraw();
        DrawInterpolatedImage();
    };
    // Panel 3 is the gradient strip. It draws the editor's gradient, and clicking it opens the
    // editor.
    auto *strip = static_cast<TGradientPanel *>(sbPanels[3]);
    strip->SetGradient(&ColorModelEditorForm->FGradient);
    strip->OnClick = [this] { ColorModelEditorForm->show(); };
    ConfigureViews();
    // 10. the processor count bounds the thread slider
    tbInterpolateThrds->setMaximum(static_cast<int>(GetCPUCount()));
    Log(std::to_string(tbInterpolateThrds->maximum()) + " CPUs found");
    tbInterpolateThrds->setValue(tbInterpolateThrds->maximum());
    // 11.
    ResetProjectState();
    ConnectInterpolatorPage();
    ConnectContourPage();
    ConnectShortcuts();
    connect(PageControl, &QTabWidget::currentChanged, this, [this](int i) { PageChanged(i); });
}

TForm1::~TForm1() = default;

const output::TColor32Gradient &TForm1::FGradient() const {
    return ColorModelEditorForm->FGradient;
}

void TForm1::ShowPage(QWidget *page, bool visible) {
    PageControl->setTabVisible(PageControl->indexOf(page), visible);
}

void TForm1::ResetProjectState() {
    FileLoaded = false;
    MaxDepth = 0;
    // Panels 4 and 2 show a zero depth in the unit currently chosen.
    SetStatus(4, Unit() == depth::TDepthUnit::Feet ? "0ft" : "0m");
    for (QLabel *l : {lblMaxDepth, lblMaxDepth1, lblMapSize, lblMapSize1, lblImageSize,
                      lblImageSize1, lblResolution, lblResolution1, lblNumPoints, lblNumPoints1})
        l->clear();
    SetStatus(5, "");
    SetStatus(2, Unit() == depth::TDepthUnit::Feet ? "0ft" : "0m");
    lblGeneratedPoints->clear();
    lblWritePoints->clear();
    lblNumIsoTracks->clear();
    btnInterpolate->setEnabled(false);
    pbInterpolate->hide();
    btnInterpolSaveBMP->setEnabled(false);
    btnActionISOChart->setEnabled(false);
    btnIsoMap->setEnabled(false);
    DiscardChart();
    IsoLoaded = false;
    InCoord.clear();
    InDepth.clear();
    Modified = false;
    History.Clear();
    if (EditProjectForm)
        EditProjectForm->RefreshTV();
    // The project map leaves any mouse mode other than move, and also leaves when a mode button is
    // still held.
    if (GPXView.MouseMode != mapview::mmMove || modeButton_)
        LeaveMouseMode(modeButton_);
    LeaveIsoMouseMode();
    IsoView.Clear();
    IsoData.Clear();
    // Nothing is left to save, zoom or export; both maps show no chart.
    InterpolatedImage->ClearPicture();
    InterpolatedImage->Layers.clear();
    // The interpolated image is cleared to opaque black, and the contour image to the contour
    // view's background colour.
    InterpolatedImage->Control.Bitmap.fill(QColor::fromRgba(0xFF000000));
    InterpolatedImage->update();
    IsoImage->Control.Bitmap.fill(QColor::fromRgba(IsoView.Options.BackGroundColor));
    IsoImage->update();
    for (QPushButton *b : {btnIsoSaveBMP, btnIsoSaveGPX, btnCreateHT, btnExportUnit, btnHtFit,
                           btnHtZoom, btnTrkSaveGPX, btnTrkFit, btnTrkZoom, btnTrkZoomIn,
                           btnTrkZoomOut, btnSurveys, btnPlanSurvey})
        b->setEnabled(false);
    // Only the Project and About pages stay visible, with Project in front.
    PageControl->setCurrentWidget(TabProject);
    ShowPage(TabProject, true);
    ShowPage(TabAbout, true);
    ShowPage(TabInterpolator, false);
    ShowPage(TabHTBuilder, false);
    // With no reason given, the tooltips only say that "Start Interpolator" makes a chart.
    NoChartBecause("");
    UpdateActions();
}

// Drops the interpolated chart and its coverage, and the metric picture if one is shown;
// UpdateActions runs because the actions depend on it. The chart buttons are then disabled. The
// last reason is kept, so callers that know a new one set it afterwards. The interpolator settings
// are refreshed when that page is showing.
void TForm1::DiscardChart() {
    InterpLoaded = false;
    if (SurveyPlanForm) // it measured the project as it was
        SurveyPlanForm->close();
    Project.DiscardChart();
    coverage_ = depth::TMatSingle();
    if (InterpolatedImage->HasPicture()) { // a metric chart: the page shows no chart either
        InterpolatedImage->ClearPicture();
        InterpolatedImage->Control.Bitmap.fill(QColor::fromRgba(0xFF000000));
        UpdateActions();
    }
    for (QPushButton *b : {btnInterpolSaveBMP, btnActionISOChart, btnIsoMap, btnExportGrid,
                           btnExportKMZ, btnExportMBTiles, btnPrint, btnSavePDF, btnLakeStatistics})
        b->setEnabled(false);
    RefreshLakeStatistics();        // says there is no chart
    NoChartBecause(noChartReason_); // the greyed buttons' tips say why
    if (PageControl->currentWidget() == TabInterpolator)
        Guarded([&] { UpdateInterpolatorSettings(); });
}

// With the reason "the project was edited after the chart was made", this reads "No chart to trace
// contours from: the project was edited after the chart was made; "Start Interpolator" makes a new
// one".
std::string TForm1::NoChartText() const {
    return "No chart to trace contours from: " +
           (noChartReason_.empty()
                ? std::string("\"Start Interpolator\" on the Interpolator page makes one")
                : noChartReason_ + "; \"Start Interpolator\" makes a new one");
}

void TForm1::NoChartBecause(const std::string &reason) {
    noChartReason_ = reason;
    const char *tip = "Creates an ISO style contour chart.";
    // While a chart is loaded the tooltips stay plain; otherwise the no-chart text is appended.
    btnIsoMap->setToolTip(InterpLoaded ? tip : Q(tip + (" " + NoChartText())));
    btnActionISOChart->setToolTip(InterpLoaded ? "" : Q(NoChartText()));
}

void TForm1::ApplyEdit(model::TEdit edit) {
    // An empty edit is neither pushed onto the history nor treated as a change. The name is copied
    // before the edit is moved away.
    if (edit.Empty())
        return;
    const std::string what = edit.Name;
    History.Push(std::move(edit));
    ProjectEdited(what);
}

// After an undo or redo the tree and the selection are built anew: what they pointed at
// may be gone or back.
void TForm1::StepHistory(bool redo) {
    // Does nothing while interpolating or when there is no step to take.
    if (Interpolating() || !(redo ? History.CanRedo() : History.CanUndo()))
        return;
    // The selection is cleared before the step because the waypoints it points at may be removed
    // by it.
    GPXView.wptSelection = nullptr;
    GPXdata.Selection.Clear();
    const std::string what = redo ? History.Redo() : History.Undo();
    if (EditProjectForm)
        EditProjectForm->RefreshTV();
    ProjectEdited((redo ? "Redone: " : "Undone: ") + what);
}

void TForm1::FindSpikes(soundings::TSpikeSensitivity sensitivity) {
    if (!FileLoaded || Interpolating())
        return;
    const pipeline::TSpikeSearch search = Project.FlagSpikes(sensitivity);
    // All soundings flagged in one search become a single undoable "Find Spikes" edit. ApplyEdit
    // then discards any chart through ProjectEdited.
    model::TEdit edit("Find Spikes");
    for (model::TGPXwpt *p : search.Flagged)
        edit.NoteFlag(*p, false);
    ApplyEdit(std::move(edit));
    RedrawProjectMap();
    const std::string found = std::to_string(search.Flagged.size()) + " soundings flagged" +
                              soundings::UnjudgedText(search.Counts);
    Log("Find Spikes: " + found);
    SetStatus(0, found);
}

void TForm1::ShowLevelOffsets() {
    // Per-track offsets are drawn only when the project has level offsets; otherwise the list
    // stays empty.
    GPXView.TrackDepthOffsets.clear();
    if (Project.HasLevelOffsets())
        GPXView.TrackDepthOffsets = soundings::TrackOffsetsCm(Project.Surveys, GPXdata.trk.Count());
}

void TForm1::btnSurveysClick() {
    if (!FileLoaded || Interpolating())
        return;
    // The dialog edits a copy of the surveys. Only OffsetCm is copied back, matched by index, and
    // the change is not pushed onto History.
    TSurveysForm form(
        GPXdata, Project.Surveys, *Dialogs, [this](const std::string &l) { Log(l); }, Unit(), this);
    if (!ShowSurveys(form))
        return;
    bool changed = false;
    for (std::size_t k = 0; k < Project.Surveys.size(); ++k)
        if (Project.Surveys[k].OffsetCm != form.Surveys()[k].OffsetCm) {
            Project.Surveys[k].OffsetCm = form.Surveys()[k].OffsetCm;
            changed = true;
        }
    if (!changed)
        return;
    Modified = true;
    ShowLevelOffsets();
    // hadChart is read before DiscardChart clears InterpLoaded. DiscardChart reapplies the old
    // reason, which the next line then replaces.
    const bool hadChart = InterpLoaded;
    DiscardChart(); // the chart was made with the old offsets
    if (hadChart)
        NoChartBecause("the level offsets changed after the chart was made");
    RedrawProjectMap();
    std::string text = "Level offsets:"; // in the unit the table shows them
    for (const soundings::TSurvey &s : Project.Surveys)
        text += " " + s.Name + " " + TSurveysForm::OffsetText(s.OffsetCm, Unit()) + " " +
                TSurveysForm::OffsetUnit(Unit()) + ";";
    SetStatus(0, text);
}

void TForm1::ProjectEdited(const std::string &what) {
    Modified = true;
    // Keeps the surveys in step with the edited project before the statistics and the per-track
    // offsets are recomputed from it.
    Project.SyncSurveys();
    MaxDepth = soundings::GetMaxUnflaggedDepth(GPXdata); // a statistic like the others
    GPXView.MaxDepth = MaxDepth;
    ShowLevelOffsets();
    RedrawProjectMap(); // before the chart goes: the band preview copies the map
    // As with the level offsets, a chart made before the edit is discarded, and the reason is set
    // only if there was one.
    const bool hadChart = InterpLoaded;
    DiscardChart();
    UpdateStatistics();
    UpdateActions();
    if (!hadChart) {
        SetStatus(0, what);
        return;
    }
    // Why "Start Contour Builder" and the chart's exports are greyed out now.
    NoChartBecause("the project was edited after the chart was made");
    SetStatus(0, what + "; the chart no longer shows the project and was discarded");
}

bool TForm1::MayDiscardChanges() {
    // Asks only when there are unsaved changes; otherwise it allows the discard at once.
    return !Modified ||
           Dialogs->AskYesNo("The project has changes that were not saved. Discard them?");
}

void TForm1::btnStartOverClick() {
    if (Interpolating() || !MayDiscardChanges())
        return;
    // The views and the project are cleared, and the shadow map is filled white before the reset.
    GPXView.Clear();
    Project.Clear();
    IsoView.Clear();
    ShadowMap.fill(QColor::fromRgba(0xFFFFFFFF));
    ResetProjectState();
    // The project no longer holds the window at the size of its map.
    UpdateSizeFreeze();
    SetStatus(0, "Started over: the files, the chart and the contours were removed");
}

depth::TDepthUnit TForm1::Unit() const {
    // Item 1 of cbUnits means feet; any other index means metres.
    return cbUnits->currentIndex() == 1 ? depth::TDepthUnit::Feet : depth::TDepthUnit::Metres;
}

std::string TForm1::DepthText(double cm) const {
    // Metric depths are shown as whole centimetres, truncated toward zero (123.9 gives "123 cm");
    // feet are shown with one decimal.
    if (Unit() == depth::TDepthUnit::Metres)
        return std::to_string(static_cast<long long>(cm)) + " cm";
    return support::FloatToStrF(depth::CmToUnit(cm, depth::TDepthUnit::Feet), 15, 1) + " ft";
}

std::string TForm1::SampleDepthText(double cm) const {
    if (Unit() == depth::TDepthUnit::Metres)
        return support::FloatToStrF(cm / 100, 4, 2) + "m";
    return support::FloatToStrF(depth::CmToUnit(cm, depth::TDepthUnit::Feet), 4, 2) + "ft";
}

void TForm1::UnitsChanged() {
    const bool feet = Unit() == depth::TDepthUnit::Feet;
    for (QLabel *l : {lblIsoStepUnit, lblIsoStartUnit})
        l->setText(feet ? "ft" : "cm");
    // A contour step of 100 cm is no step in feet: the boxes follow with a usual one.
    if (feet && edtIsoStep->text() == "100" && edtIsoStart->text() == "100") {
        edtIsoStep->setText("5");
        edtIsoStart->setText("5");
    } else if (!feet && edtIsoStep->text() == "5" && edtIsoStart->text() == "5") {
        edtIsoStep->setText("100");
        edtIsoStart->setText("100");
    }
    SetStatus(2, feet ? "0ft" : "0m");
    RefreshLakeStatistics();
    // With a file loaded, the statistics are recomputed in the new unit; otherwise only the zero
    // depth is shown.
    if (FileLoaded)
        UpdateStatistics();
    else
        SetStatus(4, feet ? "0ft" : "0m");
}

void TForm1::UpdateStatistics() {
    const std::string depth = DepthText(GPXView.MaxDepth);
    SetStatus(4, depth);
    model::TPoint4D2 c;
    c.Longitude = GPXView.XToLo(0);
    c.Latitude = GPXView.YToLa(0);
    // W and H are ground distances in metres along the view's top and left edges. Each is measured
    // between the corner pixels converted to longitude and latitude.
    const std::int64_t W = support::Round(
        c.WGS84Distance(GPXView.XToLo(GPXView.Width() - 1), GPXView.YToLa(0), false));
    const std::int64_t H = support::Round(
        c.WGS84Distance(GPXView.XToLo(0), GPXView.YToLa(GPXView.Height() - 1), false));
    // The pixel counts are clamped to at least 1 so the resolution division cannot divide by zero.
    const int iw = std::max(GPXImage->width(), 1), ih = std::max(GPXImage->height(), 1);
    const std::int64_t points = model::CountPoints(GPXdata);
    const std::pair<QLabel *, QLabel *> labels[] = {{lblMaxDepth, lblMaxDepth1},
                                                    {lblMapSize, lblMapSize1},
                                                    {lblImageSize, lblImageSize1},
                                                    {lblResolution, lblResolution1},
                                                    {lblNumPoints, lblNumPoints1}};
    // Resolution is the ground size per pixel: a W of 1000 m over 1000 px gives 100 cm, or
    // 100/30.48 = 3.28 ft. Each text goes to both labels of its pair.
    const std::string texts[] = {
        "Max Depth: " + depth, "Area: " + std::to_string(W) + " x " + std::to_string(H) + " m",
        "Screen Size: " + std::to_string(GPXImage->width()) + " x " +
            std::to_string(GPXImage->height()) + " px",
        Unit() == depth::TDepthUnit::Metres
            ? "Resolution: " + std::to_string(W * 100 / iw) + " x " + std::to_string(H * 100 / ih) +
                  " cm"
            : "Resolution: " + support::FloatToStrF(W * 100.0 / iw / 30.48, 15, 2) + " x " +
                  support::FloatToStrF(H * 100.0 / ih / 30.48, 15, 2) + " ft",
        "Samples: " + std::to_string(points)};
    for (int i = 0; i < 5; ++i) {
        labels[i].first->setText(Q(texts[i]));
        labels[i].second->setText(Q(texts[i]));
    }
}

void TForm1::PageChanged(int index) {
    QWidget *page = PageControl->widget(index);
    if (page == TabProject)
        SetStatus(0, "Add files to database and select mapping area");
    else if (page == TabInterpolator) {
        SetStatus(0, Interpolating() ? "Interpolating: \"Cancel\" stops the run and keeps the "
                                       "chart made before"
                                     : "Generate interpolated map");
        // The settings are refreshed on entry only when no chart is loaded.
        if (!InterpLoaded)
            Guarded([&] { UpdateInterpolatorSettings(); });
    } else if (page == TabHTBuilder)
        SetStatus(0, InterpLoaded || Interpolating()
                         ? "Create a HT track of the ISO chart to upload"
                         : NoChartText());
    else if (page == TabAbout)
        SetStatus(0, "Thank you!");
    // Runs after every page change, because View acts on the map of the page shown.
    UpdateActions(); // View acts on the map of the page shown
}

void TForm1::btnActionInterpolateClick() {
    ShowPage(TabInterpolator, true);
    PageControl->setCurrentWidget(TabInterpolator);
}

void TForm1::keyPressEvent(QKeyEvent *e) {
    // F11 reveals the Debug tab. KeyWaitsForRun may then take the key before the default handling.
    if (e->key() == Qt::Key_F11)
        ShowPage(TabDebug, true);
    if (KeyWaitsForRun(e))
        return;
    QMainWindow::keyPressEvent(e);
}

void TForm1::resizeEvent(QResizeEvent *e) {
    QMainWindow::resizeEvent(e);
    // Warns only while a loaded project holds the size frozen and the window is visible.
    if (!FileLoaded || !isVisible() || !SizeFrozen())
        return;
    // Events closer together than this, or while the box is open, are one attempt.
    constexpr qint64 kBurstMs = 500;
    // An event belongs to the same attempt if the warning box is open or the last event came
    // within 500 ms. The timer restarts on every event, so a long drag stays one attempt.
    const bool sameAttempt =
        resizeWarningOpen_ || (lastResize_.isValid() && lastResize_.elapsed() < kBurstMs);
    lastResize_.start();
    if (sameAttempt)
        return;
    // The flag covers the whole time the box is up, so resize events arriving meanwhile do not
    // raise a second warning.
    resizeWarningOpen_ = true;
    Dialogs->Warning("Resizing is only allowed before a project is opened or tracks added.");
    resizeWarningOpen_ = false;
    // The events the box's closing brings belong to this attempt too.
    lastResize_.start();
    RefreshInterpolatedImage(); // the box covered it
}

bool TForm1::SizeFrozen() const {
    // Choosing a metric grid lets the window resize even with a project loaded.
    return FileLoaded && !MetricGridChosen();
}

void TForm1::UpdateSizeFreeze() {
    // Frozen means the minimum and maximum are pinned to the current size. Unfreezing restores the
    // constructor's limits.
    if (SizeFrozen()) {
        setMinimumSize(size());
        setMaximumSize(size());
    } else {
        setMinimumSize(850, 600);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
}

void TForm1::GPXImageResize() {
    ShowGridChoice();
    // While interpolating, the masks belong to the workers, so they are neither resized nor
    // touched here.
    if (Interpolating())
        return; // the masks are the workers' (FinishInterpolation catches up)
    const int w = GPXImage->width(), h = GPXImage->height();
    // The masks follow the image size. The view is resized and redrawn, and the statistics
    // updated, only when a file is loaded.
    Project.SetMaskSize(w, h);
    if (FileLoaded) {
        GPXView.Resize(mapview::TRect{0, 0, w, h});
        GPXView.Redraw();
        UpdateStatistics();
    }
}

} // namespace app
