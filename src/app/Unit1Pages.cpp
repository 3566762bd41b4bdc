// The main window's pages and status bar: their widgets, names, captions and hints, laid out
// as the window shows them. The event flow is in Unit1.cpp and the pages' own files.
#include "app/ColorModelEditor.h"
#include "app/EditProject.h"
#include "app/GradientPanel.h"
#include "app/SurveysDialog.h"
#include "app/Unit1.h"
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
#include <QDoubleSpinBox>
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
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>
#include <thread>

namespace app {

namespace {

// Sets the object name and, only when a hint is given, the tool tip, decoded as UTF-8. It returns
// the same pointer with its own type W, so a call such as Named(new QCheckBox(...), ...) can be
// assigned straight to a QCheckBox member without a cast.
template <class W> W *Named(W *w, const char *name, const char *hint = nullptr) {
    w->setObjectName(name);
    if (hint)
        w->setToolTip(QString::fromUtf8(hint));
    return w;
}

// The button is made without a parent. It gets one when a layout adds it, since Qt reparents a
// widget added to a layout onto the layout's widget, and it is deleted with that widget.
QPushButton *Button(const char *name, const char *caption, const char *hint = nullptr) {
    return Named(new QPushButton(QString::fromUtf8(caption)), name, hint);
}

// Word wrap lets a long text break onto several lines inside the 160-pixel panel instead of
// widening it. Labels made without a text start empty.
QLabel *Label(const char *name, const char *text = "") {
    auto *l = Named(new QLabel(QString::fromUtf8(text)), name);
    l->setWordWrap(true);
    return l;
}

// A framed box of the side panel.
QGroupBox *Box(QVBoxLayout *panel, std::initializer_list<QWidget *> widgets) {
    // Stacks the widgets top to bottom in a new frame with 6-pixel margins and appends the frame
    // to the panel below what is already there. It returns the frame so that a caller can keep it,
    // for example in runLocked_, and disable all of its contents at once.
    auto *box = new QGroupBox;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(6, 6, 6, 6);
    for (QWidget *w : widgets)
        layout->addWidget(w);
    panel->addWidget(box);
    return box;
}

// Controls kept together without a frame, so that they can be locked as one.
QWidget *Group(std::initializer_list<QWidget *> widgets) {
    // Zero margins keep the grouped controls aligned with their siblings in the surrounding box.
    // Disabling the returned widget disables every child it holds, which is what runLocked_ relies
    // on.
    auto *group = new QWidget;
    auto *layout = new QVBoxLayout(group);
    layout->setContentsMargins(0, 0, 0, 0);
    for (QWidget *w : widgets)
        layout->addWidget(w);
    return group;
}

// The caption of a check box, wrapped onto the narrow side panel; a click on it toggles
// the box as a click on the caption would.
class CaptionLabel : public QLabel {
  public:
    // The text and tool tip are copied once, here. A later change to the check box's text or tool
    // tip does not reach the label.
    CaptionLabel(QCheckBox *box) : QLabel(box->text()), box_(box) {
        setWordWrap(true);
        setToolTip(box->toolTip());
    }

  protected:
    // Any mouse button toggles the box, on press rather than release, because the event is not
    // inspected.
    void mousePressEvent(QMouseEvent *) override { box_->toggle(); }

  private:
    QCheckBox *box_;
};

// The label must be built before setText("") below, because CaptionLabel reads the box's text and
// tool tip in its constructor. In the other order the label would be empty.
QWidget *Wrapping(QCheckBox *box) {
    auto *w = new QWidget;
    auto *row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    auto *label = new CaptionLabel(box);
    box->setAccessibleName(box->text()); // the caption stays the box's name
    box->setText("");
    // Aligned to the top, the box sits beside the first line of a caption that wraps onto several
    // lines, while the label takes all the remaining width with stretch 1.
    row->addWidget(box, 0, Qt::AlignTop);
    row->addWidget(label, 1);
    return w;
}

// The validator accepts only the digits 0 to 9: no sign, no decimal point. An empty text also
// matches "[0-9]*", so whoever reads the field must handle "". With maxLength 4 the largest value
// is 9999. The validator is parented to the field and is deleted with it.
QLineEdit *Digits(const char *name, const char *text, int maxLength, const char *hint = nullptr) {
    auto *e = Named(new QLineEdit(QString::fromUtf8(text)), name, hint);
    e->setMaxLength(maxLength);
    e->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), e));
    return e;
}

QSpinBox *Spin(const char *name, int min, int max, int step, int value, int maxLength,
               const char *hint = nullptr) {
    auto *s = Named(new QSpinBox, name, hint);
    // The range is set before the value because setValue clamps to the current range. With the
    // default 0..99 range, a value of 500 would be stored as 99.
    s->setRange(min, max);
    s->setSingleStep(step);
    s->setValue(value);
    (void)maxLength; // the range keeps the text within its length
    return s;
}

// A page with a 160-pixel side panel on the left and the image area filling the rest.
// The panel scrolls where the window is too low for it: every control keeps its height.
QVBoxLayout *SidePanel(QWidget *page, QWidget *image) {
    // The row layout is installed on the page itself. The scroll area is named after the page, for
    // example "TabProjectPanel" for "TabProject". The returned column is where callers add their
    // boxes, top to bottom, in the order they call Box.
    auto *row = new QHBoxLayout(page);
    row->setContentsMargins(2, 2, 2, 2);
    auto *side = new QWidget;
    auto *panel = new QVBoxLayout(side);
    panel->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea;
    scroll->setObjectName(page->objectName() + "Panel");
    scroll->setWidget(side);
    // A resizable widget is stretched to the viewport's width. With the horizontal bar off, the
    // panel only ever scrolls vertically.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Room for the scroll bar beside the panel's 160 pixels, so that it never narrows them.
    scroll->setFixedWidth(160 + scroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    row->addWidget(scroll);
    // Stretch 1 gives the image every pixel the fixed-width scroll area leaves free, so resizing
    // the window only resizes the image.
    row->addWidget(image, 1);
    return panel;
}

const char *kAddFilesHint =
    "Add *.KML or *.GPX files without depth reading (i.e. exported from Google Earth) to setup the "
    "shoreline and islands. Load *.GPX or *.HT files downloaded from your echo to setup depth "
    "recordings. The options below will be applied on the track you'll load now.";
const char *kSaveProjectHint = "Save all loaded data (shoreline and depth records) in a file. You "
                               "could load this file the next time using \"Add files...\"";

} // namespace

void TForm1::ConfigureViews() {
    // The lambda calls FGradient() on every call rather than capturing a colour. Each draw
    // therefore sees the gradient as it is at that moment, without the views' DepthColor being
    // assigned again. Both views share this same function.
    auto depthColor = [this](float offset) { return FGradient().ColorAt(offset); };
    GPXView.Options.BackGroundColor = 0xFF000000;
    GPXView.DepthColorShallow = 0xFF00FF00;
    GPXView.DepthColor = depthColor;
    GPXView.ShowFlags = true;
    // The bitmaps are filled before anything is drawn, so each image shows a plain background
    // until its first render. Colours are ARGB values passed to QColor::fromRgba.
    GPXImage->Control.Bitmap.fill(QColor::fromRgba(GPXView.Options.BackGroundColor));
    InterpolatedImage->Control.Bitmap.fill(QColor::fromRgba(0xFF000000));
    imgDebug->Control.Bitmap.fill(QColor::fromRgba(0xFF000000));
    IsoView.Options.BackGroundColor = 0xFF000000;
    IsoView.DepthColorShallow = 0xFF00FF00;
    IsoView.DepthColor = depthColor;
    IsoImage->Control.Bitmap.fill(QColor::fromRgba(IsoView.Options.BackGroundColor));
}

// Builds the first tab: loading and editing controls, zoom, units, actions and a box of figure
// labels, over the map in GPXImage. Saving, Surveys, the zoom buttons and Plan Survey start
// disabled here.
void TForm1::BuildProjectPage() {
    TabProject = Named(new QWidget, "TabProject");
    GPXImage = Named(new TImageView, "GPXImage");
    QVBoxLayout *panel = SidePanel(TabProject, GPXImage);
    btnAddFiles = Button("btnAddFiles", "Add Files...", kAddFilesHint);
    BitBtn1 = Button("BitBtn1", "Edit Project...", "Edit loaded tracks.");
    cbAddDepth =
        Named(new QCheckBox("Enter depth when loading data /wo depth"), "cbAddDepth",
              "This will allow you to load *.KML or *.GPX tracks and enter the depth for "
              "each track. You will be able to copy existing depth maps into your "
              "Humminbird device (You don't have to map! Yust add the files, enter the depth "
              "and export on this tab with \"Save Tracks...\" -> HT-File)");
    cbAddOffset =
        Named(new QCheckBox("Enter depth offset (+/-)"), "cbAddOffset",
              "When enabling this checkbox, you will be asked to enter a depth offset which "
              "is applied to the next loaded tracks. The depth offset could be either "
              "positive or negative value in cm.");
    btnTrkSaveGPX = Button("btnTrkSaveGPX", "Save Project...", kSaveProjectHint);
    btnTrkSaveGPX->setEnabled(false);
    btnSurveys = Button("btnSurveys", "Surveys...",
                        "The files of soundings with their days and water levels: estimate and "
                        "apply level offsets.");
    btnSurveys->setEnabled(false);
    // Saving only reads the project: it stays usable while the interpolator runs.
    QWidget *edits =
        Group({btnAddFiles, BitBtn1, Wrapping(cbAddDepth), Wrapping(cbAddOffset), btnSurveys});
    Box(panel, {edits, btnTrkSaveGPX});
    btnTrkFit = Button("btnTrkFit", "Fit to Screen", "Fit all tracks to the viewport.");
    btnTrkZoom = Button("btnTrkZoom", "Zoom Area", "Select a screen area to magnify.");
    btnTrkZoomIn = Button("btnTrkZoomIn", "Zoom In");
    btnTrkZoomOut = Button("btnTrkZoomOut", "Zoom Out");
    for (QPushButton *b : {btnTrkFit, btnTrkZoom, btnTrkZoomIn, btnTrkZoomOut})
        b->setEnabled(false);
    QGroupBox *zoom = Box(panel, {btnTrkFit, btnTrkZoom, btnTrkZoomIn, btnTrkZoomOut});
    cbUnits = Named(new QComboBox, "cbUnits",
                    "Depths shown and entered in metres or in feet (files keep their own units).");
    // The item order fixes the indices: 0 is metres, 1 is feet.
    cbUnits->addItems({"Metres", "Feet"});
    auto *unitsRow = new QWidget;
    auto *unitsLayout = new QHBoxLayout(unitsRow);
    unitsLayout->setContentsMargins(0, 0, 0, 0);
    unitsLayout->addWidget(new QLabel("Units"));
    unitsLayout->addWidget(cbUnits, 1);
    QGroupBox *units = Box(panel, {unitsRow});
    btnActionHTFile = Button("btnActionHTFile", "Make HT File...");
    btnActionInterpolate = Button("btnActionInterpolate", "Interpolate...");
    btnPlanSurvey = Button("btnPlanSurvey", "Plan Survey...",
                           "Survey lines over the lake, or through the water no sounding reaches "
                           "yet, to follow on the unit.");
    btnPlanSurvey->setEnabled(false);
    btnStartOver = Button("btnStartOver", "Start over", "Clear all loaded data and start over.");
    QGroupBox *actions =
        Box(panel, {btnActionHTFile, btnActionInterpolate, btnPlanSurvey, btnStartOver});
    // GPXImage itself is in the list, so the map takes no mouse clicks while it is disabled. The
    // Save button and the figure labels are outside every listed widget and stay usable.
    runLocked_.insert(runLocked_.end(), {edits, zoom, units, actions, GPXImage});
    // The stretch after the action boxes pushes the figures box to the bottom of the panel.
    panel->addStretch(1);
    lblMaxDepth = Label("lblMaxDepth");
    lblMapSize = Label("lblMapSize");
    lblImageSize = Label("lblImageSize");
    lblResolution = Label("lblResolution");
    lblNumPoints = Label("lblNumPoints");
    Box(panel, {lblMaxDepth, lblMapSize, lblImageSize, lblResolution, lblNumPoints});
    PageControl->addTab(TabProject, "Project Manager");

    // Each connection uses this as its context object, so Qt drops it when the form is destroyed
    // and no lambda runs on a dead form.
    connect(btnAddFiles, &QPushButton::clicked, this, [this] { btnAddFilesClick(); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] {
        // With no EditProjectForm the click does nothing.
        if (EditProjectForm)
            EditProjectForm->show();
    });
    connect(btnTrkSaveGPX, &QPushButton::clicked, this, [this] { btnTrkSaveGPXClick(); });
    connect(btnSurveys, &QPushButton::clicked, this,
            [this] { Guarded([&] { btnSurveysClick(); }); });
    // The dialog runs modally through exec(). Only an accepted dialog returns true; a rejected or
    // closed one returns false.
    ShowSurveys = [](TSurveysForm &form) { return form.exec() == QDialog::Accepted; };
    connect(btnPlanSurvey, &QPushButton::clicked, this,
            [this] { Guarded([&] { btnPlanSurveyClick(); }); });
    connect(btnTrkFit, &QPushButton::clicked, this, [this] { btnTrkFitClick(); });
    connect(btnTrkZoom, &QPushButton::clicked, this, [this] { btnTrkZoomClick(); });
    connect(btnTrkZoomIn, &QPushButton::clicked, this, [this] { btnTrkZoomInClick(); });
    connect(btnTrkZoomOut, &QPushButton::clicked, this, [this] { btnTrkZoomOutClick(); });
    connect(btnActionInterpolate, &QPushButton::clicked, this,
            [this] { btnActionInterpolateClick(); });
    connect(btnStartOver, &QPushButton::clicked, this, [this] { btnStartOverClick(); });
    connect(cbUnits, &QComboBox::currentIndexChanged, this, [this] { UnitsChanged(); });
    GPXImage->setCursor(Qt::SizeAllCursor);
    // The map's mouse and resize callbacks pass the event straight on to the form's handlers.
    GPXImage->OnMouseDown = [this](QMouseEvent *e) { Guarded([&] { GPXImageMouseDown(e); }); };
    GPXImage->OnMouseMove = [this](QMouseEvent *e) { Guarded([&] { GPXImageMouseMove(e); }); };
    GPXImage->OnMouseUp = [this](QMouseEvent *e) { Guarded([&] { GPXImageMouseUp(e); }); };
    GPXImage->OnResize = [this] { Guarded([&] { GPXImageResize(); }); };
    // The overlay is painted with the view's own painter, on top of the map, for the survey plan.
    GPXImage->Overlay = [this](QPainter &p) { DrawSurveyPlan(p); };
}

// Builds the second tab: the chart image with its progress row, the run controls, the grid and
// method settings, the export and quality boxes, and a second set of figure labels.
void TForm1::BuildInterpolatorPage() {
    TabInterpolator = Named(new QWidget, "TabInterpolator");
    InterpolatedImage = Named(new TImageView, "InterpolatedImage");
    InterpolatedImage->setCursor(Qt::CrossCursor);
    auto *imageArea = new QWidget;
    auto *imageColumn = new QVBoxLayout(imageArea);
    imageColumn->setContentsMargins(0, 0, 0, 0);
    imageColumn->addWidget(InterpolatedImage, 1);
    // The run's progress and its "Cancel", under the image while a run is under way.
    pbInterpolate = Named(new QProgressBar, "pbInterpolate");
    pbInterpolate->setFormat("Interpolating: %p %");
    // The progress bar and Cancel start hidden and take no room in the image column until shown.
    pbInterpolate->hide();
    btnCancelRun = Button("btnCancelRun", "Cancel",
                          "Stop the interpolation; the chart made before stays as it was.");
    btnCancelRun->hide();
    auto *progressRow = new QHBoxLayout;
    progressRow->addWidget(pbInterpolate, 1);
    progressRow->addWidget(btnCancelRun);
    imageColumn->addLayout(progressRow);
    QVBoxLayout *panel = SidePanel(TabInterpolator, imageArea);

    btnInterpolate = Button("btnInterpolate", "Start Interpolator",
                            "Start the interpolation process with the parameters set below.");
    lblInterpolateThrds = Label("lblInterpolateThrds");
    tbInterpolateThrds = Named(new TSelectionSlider, "tbInterpolateThrds",
                               "Number of CPU cores the mapping process will use.");
    // With a range of 1..1 the slider can hold only the value 1.
    tbInterpolateThrds->setRange(1, 1);
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    lblInterpolateStyle = Label("lblInterpolateStyle");
    tbInterpolatorStyle = Named(new QSlider(Qt::Horizontal), "tbInterpolatorStyle",
                                "Using this slider, you can influence the mapping style.");
    // Styles run from 2 to 8, starting at 5.
    tbInterpolatorStyle->setRange(2, 8);
    tbInterpolatorStyle->setValue(5);
    auto *ends = new QWidget;
    auto *endsRow = new QHBoxLayout(ends);
    endsRow->setContentsMargins(0, 0, 0, 0);
    endsRow->addWidget(new QLabel("smooth"));
    endsRow->addStretch(1);
    endsRow->addWidget(new QLabel("hard"));
    // The grid the chart is computed on: the map window's pixels, as always, or square cells
    // of a size in metres over the whole lake, independent of the window. A list and one line
    // under it for what the choice takes: the narrow panel keeps its height.
    cbGrid = Named(new QComboBox, "cbGrid",
                   "Map window: the chart's cells are the map window's pixels, a quick look, not "
                   "true to scale away from 49° N; the window keeps its size.\nCell size: square "
                   "cells of so many metres over the whole lake at its own latitude: 1 m for "
                   "ponds, 2-5 m for typical lakes, 10 m for big lakes.\nAuto: one tenth of the "
                   "typical spacing of the survey's tracks.");
    // The item order must match the pages of gridDetail_ added below: index 0 is the window grid,
    // 1 is the cell size, 2 is auto.
    cbGrid->addItems({"Map window", "Cell size", "Auto"});
    lblGridWindow = Label("lblGridWindow");
    lblGridWindow->setWordWrap(false);
    udCellSize = Named(new QDoubleSpinBox, "udCellSize", "Metres of a cell's side");
    // Cell sides run from 0.1 to 1000 m in steps of 0.5, starting at 2.0 m. With one decimal, a
    // typed 2.25 is held at tenths.
    udCellSize->setRange(0.1, 1000);
    udCellSize->setDecimals(1);
    udCellSize->setSingleStep(0.5);
    udCellSize->setValue(2.0);
    auto *cellRow = new QWidget;
    auto *cellLayout = new QHBoxLayout(cellRow);
    cellLayout->setContentsMargins(0, 0, 0, 0);
    cellLayout->addWidget(udCellSize, 1);
    cellLayout->addWidget(new QLabel("m"));
    auto *autoText = new QLabel("from the track spacing");
    gridDetail_ = new QStackedWidget; // in the order of the list's items
    // Page i of the stack belongs to cbGrid's item i. Choosing "Cell size" (index 1) should show
    // cellRow with its metre box.
    for (QWidget *w : std::initializer_list<QWidget *>{lblGridWindow, cellRow, autoText})
        gridDetail_->addWidget(w);
    auto *gridRow = new QWidget;
    auto *gridRowLayout = new QHBoxLayout(gridRow);
    gridRowLayout->setContentsMargins(0, 0, 0, 0);
    gridRowLayout->addWidget(new QLabel("Grid"));
    gridRowLayout->addWidget(cbGrid, 1);
    auto *gridChoice = Group({gridRow, gridDetail_});
    // Pixel radius of the window grid: 1 to 999, in steps of 5, starting at 50.
    udInterpolationWidth = Spin("udInterpolationWidth", 1, 999, 5, 50, 3,
                                "This will specify the distance of extrapolation to the left and "
                                "right side of any recorded track ");
    lblInterpolationWidth = Label("lblInterpolationWidth", "px");
    // Steps of 1 here, unlike the step of 5 of the extrapolation box above, with the same 1..999
    // range and starting value of 50.
    udDontCareRadius =
        Spin("udDontCareRadius", 1, 999, 1, 50, 3,
             "Set this value to speed up the interpolation process by ignoring events "
             "outside the specified area. Should be set to two times the extrapolation "
             "radius for best results.");
    lblDontCareRadius = Label("lblDontCareRadius", "px");
    // On a metric grid both radii are metres on the ground: boxes of their own, so that the
    // pixels of the window's grid keep their values.
    udExtrapolationMetres = Spin("udExtrapolationMetres", 1, 9999, 5, 50, 4,
                                 "How far the chart is filled to each side of a recorded track, "
                                 "in metres");
    udDontCareMetres = Spin("udDontCareMetres", 1, 9999, 5, 50, 4,
                            "Soundings farther than this from a cell are not looked at, in "
                            "metres: it speeds the run up; about twice the extrapolation "
                            "radius gives the best chart.");
    // Returns the row rather than the box, so that the whole row, "m" included, can be shown or
    // hidden as one.
    auto inMetres = [](QSpinBox *box) {
        auto *row = new QWidget;
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(box, 1);
        layout->addWidget(new QLabel("m"));
        return row;
    };
    QWidget *extrapolationMetres = inMetres(udExtrapolationMetres);
    QWidget *dontCareMetres = inMetres(udDontCareMetres);
    auto *extrapolationPixels = Group({udInterpolationWidth, lblInterpolationWidth});
    auto *dontCarePixels = Group({udDontCareRadius, lblDontCareRadius});
    // Both pairs keep the same order, extrapolation first and don't-care second. Both pairs are
    // also in the settings group below, so each is locked during a run whichever is shown.
    pixelRadii_ = {extrapolationPixels, dontCarePixels};
    metreRadii_ = {extrapolationMetres, dontCareMetres};
    // Smoothing runs: 0 to 10, starting at 6. A value of 0 is allowed.
    udSmoothingRuns =
        Spin("udSmoothingRuns", 0, 10, 1, 6, 2, "Smooth the generated map. Default = 2");
    auto *smoothRow = new QWidget;
    auto *smoothLayout = new QHBoxLayout(smoothRow);
    smoothLayout->setContentsMargins(0, 0, 0, 0);
    smoothLayout->addWidget(udSmoothingRuns);
    smoothLayout->addWidget(new QLabel("times"));
    cbMethod = Named(new QComboBox, "cbMethod",
                     "Shepard: the depth weighted by the inverse distance to the soundings, the "
                     "style its power.\nSplines in tension: the smooth surface marine surveyors "
                     "grid soundings with; tension 0 is the smoothest, 1 follows the soundings "
                     "most tightly.\nTriangulation: linear between the three nearest soundings, "
                     "never beyond their range.");
    // The indices are fixed by this order: showMethod below treats 0 as Shepard and 1 as the
    // splines.
    cbMethod->addItems({"Shepard", "Splines in tension", "Triangulation"});
    udTension = Named(new QDoubleSpinBox, "udTension", "The tension of the splines, 0 .. 1");
    // The tension keeps QDoubleSpinBox's starting value of 0, the lower end of its 0..1 range.
    // Three decimals allow values such as 0.025 between the 0.05 steps.
    udTension->setRange(0, 1);
    udTension->setDecimals(3);
    udTension->setSingleStep(0.05);
    // Each list under its name: beside it the panel would grow wider.
    auto *methodRow = Group({new QLabel("Method"), cbMethod});
    auto *tensionRow = new QWidget;
    auto *tensionLayout = new QHBoxLayout(tensionRow);
    tensionLayout->setContentsMargins(0, 0, 0, 0);
    tensionLayout->addWidget(new QLabel("Tension"));
    tensionLayout->addWidget(udTension, 1);
    cbExtent = Named(new QComboBox, "cbExtent",
                     "Band: the water within the extrapolation radius of a track.\nBand and "
                     "enclosed gaps: also the water the band encloses all round.\nWhole lake: "
                     "every cell of water (with splines; \"Cross-validate\" says how far to "
                     "trust it).");
    cbExtent->addItems({"Band", "Band and enclosed gaps", "Whole lake"});
    // The narrow panel keeps its width: the lists show their longer items when opened.
    for (QComboBox *list : {cbMethod, cbExtent}) {
        // The closed list is sized for about 8 characters plus an icon, not for its longest item.
        // "Band and enclosed gaps" would otherwise widen the panel.
        list->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        list->setMinimumContentsLength(8);
    }
    auto *extentRow = Group({new QLabel("Chart"), cbExtent});
    // The thread slider stays readable during a run: its band shows the workers at work.
    auto *gridLine = new QFrame;
    gridLine->setFrameShape(QFrame::HLine);
    // The group holds every setting a run reads. The start button and the thread slider stay
    // outside it, in the same box.
    QWidget *settings =
        Group({gridChoice, gridLine, methodRow, lblInterpolateStyle, tbInterpolatorStyle, ends,
               tensionRow, extentRow, new QLabel("Extrapolation Radius"), extrapolationPixels,
               extrapolationMetres, new QLabel("Don't Care Radius"), dontCarePixels, dontCareMetres,
               new QLabel("Apply Smoothing"), smoothRow});
    Box(panel, {btnInterpolate, lblInterpolateThrds, tbInterpolateThrds, line, settings});
    btnInterpolSaveBMP =
        Button("btnInterpolSaveBMP", "Save Image...", "Save current view to a graphic file.");
    cbLegend = Named(new QCheckBox("with legend"), "cbLegend",
                     "Add the colour bar with its depths, a scale bar, the north arrow and the "
                     "date to the saved image.");
    cbLabels = Named(new QCheckBox("Depth labels"), "cbLabels",
                     "Draw the contours of the Contour Builder, their depths written along them, "
                     "on the saved image and the KMZ.");
    cbHillshade = Named(new QCheckBox("Shaded relief"), "cbHillshade",
                        "Shade the chart as if lit from the north-west, the depths exaggerated, "
                        "so that the shape of the bottom shows; also in the saved image, the "
                        "KMZ and a unit's map.");
    btnExportGrid = Button("btnExportGrid", "Export Grid...",
                           "Save the depth grid as a GeoTIFF: depth in metres and the distance to "
                           "the nearest sounding.");
    btnExportKMZ = Button("btnExportKMZ", "Export KMZ...",
                          "Save the chart and its contours as a Google Earth overlay.");
    btnExportMBTiles = Button("btnExportMBTiles", "Export Map Tiles...",
                              "Save the chart as map tiles (MBTiles) that offline map apps on "
                              "phones show.");
    btnPrint = Button("btnPrint", "Print...",
                      "Print the chart at a round scale with the contours of the Contour Builder "
                      "and their depths, the legend, a scale bar and the lake's figures.");
    btnSavePDF = Button("btnSavePDF", "Save PDF...",
                        "Save the printed page as a PDF that map apps and GIS programs place "
                        "(A4, or letter where the system's locale measures in inches).");
    cbCoverage = Named(new QCheckBox("Show coverage"), "cbCoverage",
                       "Hatch the cells farther from any sounding than the distance below: only "
                       "interpolated there.");
    udCoverage = Spin("udCoverage", 1, 9999, 5, 25, 4, "Metres from the nearest sounding");
    auto *coverageRow = new QWidget;
    auto *coverageLayout = new QHBoxLayout(coverageRow);
    coverageLayout->setContentsMargins(0, 0, 0, 0);
    coverageLayout->addWidget(udCoverage);
    coverageLayout->addWidget(new QLabel("m"));
    btnLakeStatistics = Button("btnLakeStatistics", "Lake Statistics",
                               "The lake's area and volume by depth: the table, the hypsographic "
                               "and volume curves, and a water level raised or lowered.");
    // The export, print and statistics buttons start disabled.
    for (QPushButton *b :
         {btnExportGrid, btnExportKMZ, btnExportMBTiles, btnPrint, btnSavePDF, btnLakeStatistics})
        b->setEnabled(false);
    QGroupBox *chart = Box(panel, {btnInterpolSaveBMP, cbLegend, cbLabels, cbHillshade,
                                   btnExportGrid, btnExportKMZ, btnExportMBTiles, btnPrint,
                                   btnSavePDF, btnLakeStatistics, cbCoverage, coverageRow});
    btnCrossValidate = Button("btnCrossValidate", "Cross-validate",
                              "Measure the chart's error from the soundings: pieces of track are "
                              "left out in turn and the chart of the others compared with them.");
    btnTune = Button("btnTune", "Tune",
                     "Try every method with its settings on the same soundings left out, and "
                     "chart with the one of least error.");
    QGroupBox *quality = Box(panel, {btnCrossValidate, btnTune});
    btnActionISOChart = Button("btnActionISOChart", "Make Isometric Chart");
    QGroupBox *iso = Box(panel, {btnActionISOChart});
    // Appended after the project page's widgets, so runLocked_ gathers the locked parts of every
    // page in one list.
    runLocked_.insert(runLocked_.end(), {settings, chart, quality, iso});
    panel->addStretch(1);
    lblMaxDepth1 = Label("lblMaxDepth1");
    lblMapSize1 = Label("lblMapSize1");
    lblImageSize1 = Label("lblImageSize1");
    lblResolution1 = Label("lblResolution1");
    lblNumPoints1 = Label("lblNumPoints1");
    Box(panel, {lblMaxDepth1, lblMapSize1, lblImageSize1, lblResolution1, lblNumPoints1});
    PageControl->addTab(TabInterpolator, "Interpolator");

    // The caption is set only on a change of value, so it stays empty until the slider first
    // moves.
    connect(tbInterpolateThrds, &QSlider::valueChanged, this, [this](int v) {
        lblInterpolateThrds->setText("CPUs for calculation: " + QString::number(v));
    });
    connect(btnExportGrid, &QPushButton::clicked, this,
            [this] { Guarded([&] { btnExportGridClick(); }); });
    connect(btnExportKMZ, &QPushButton::clicked, this,
            [this] { Guarded([&] { btnExportKMZClick(); }); });
    connect(btnExportMBTiles, &QPushButton::clicked, this,
            [this] { Guarded([&] { btnExportMBTilesClick(); }); });
    connect(btnPrint, &QPushButton::clicked, this, [this] { Guarded([&] { btnPrintClick(); }); });
    connect(btnSavePDF, &QPushButton::clicked, this,
            [this] { Guarded([&] { btnSavePDFClick(); }); });
    connect(btnLakeStatistics, &QPushButton::clicked, this,
            [this] { Guarded([&] { btnLakeStatisticsClick(); }); });
    // Toggling the hatching or the relief redraws the chart from what it already holds, without a
    // new run.
    connect(cbCoverage, &QCheckBox::toggled, this,
            [this] { Guarded([&] { DrawInterpolatedImage(); }); });
    connect(cbHillshade, &QCheckBox::toggled, this,
            [this] { Guarded([&] { DrawInterpolatedImage(); }); });
    connect(udCoverage, &QSpinBox::valueChanged, this, [this] {
        // A changed distance redraws only while hatching is on. With it off, the distance has
        // nothing to draw.
        if (cbCoverage->isChecked())
            Guarded([&] { DrawInterpolatedImage(); });
    });
    connect(tbInterpolatorStyle, &QSlider::valueChanged, this, [this](int v) {
        lblInterpolateStyle->setText("Interpolator Style: " + QString::number(v));
    });
    connect(cbGrid, &QComboBox::currentIndexChanged, this,
            [this] { Guarded([&] { GridChoiceChanged(); }); });
    // The style is Shepard's, the tension the splines'; a hand-set method charts every cell.
    auto showMethod = [this] {
        // Index 0 enables the style slider, index 1 the tension. With Triangulation (index 2) both
        // are disabled.
        const bool shepard = cbMethod->currentIndex() == 0;
        lblInterpolateStyle->setEnabled(shepard);
        tbInterpolatorStyle->setEnabled(shepard);
        udTension->setEnabled(cbMethod->currentIndex() == 1);
    };
    // showMethod is captured by copy, so the connected lambda keeps its own copy after this
    // function returns. A capture by reference would dangle.
    connect(cbMethod, &QComboBox::currentIndexChanged, this, [this, showMethod] {
        // A change of method or of tension sets SplineNodeStep back to 1 before the controls are
        // re-enabled.
        SplineNodeStep = 1;
        showMethod();
    });
    connect(udTension, &QDoubleSpinBox::valueChanged, this, [this] { SplineNodeStep = 1; });
    // Called once by hand because cbMethod already sat at index 0 before the connection was made.
    // This disables the tension box for the starting Shepard method.
    showMethod();
    connect(btnCrossValidate, &QPushButton::clicked, this,
            [this] { Guarded([&] { btnCrossValidateClick(); }); });
    connect(btnTune, &QPushButton::clicked, this, [this] { Guarded([&] { btnTuneClick(); }); });
    // Called last, once cbGrid, the detail stack and both radius pairs all exist.
    ShowGridChoice();
}

// Builds the third tab: the contour run with its step and minimum depth, the track file options,
// export, zoom and save, over the contour image.
void TForm1::BuildContourPage() {
    TabHTBuilder = Named(new QWidget, "TabHTBuilder");
    IsoImage = Named(new TImageView, "IsoImage");
    QVBoxLayout *panel = SidePanel(TabHTBuilder, IsoImage);
    btnIsoMap = Button("btnIsoMap", "Start Contour Builder", "Creates an ISO style contour chart.");
    // Step and minimum depth start at 100 and take up to 4 digits, so 0 to 9999. An empty field
    // passes the validator.
    edtIsoStep = Digits("edtIsoStep", "100", 4);
    edtIsoStart = Digits("edtIsoStart", "100", 4);
    // The unit label is written back through the reference, so lblIsoStepUnit and lblIsoStartUnit
    // point at the "cm" labels made here.
    auto withUnit = [](QLineEdit *e, QLabel *&unit) {
        auto *w = new QWidget;
        auto *row = new QHBoxLayout(w);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(e);
        unit = new QLabel("cm");
        row->addWidget(unit);
        return w;
    };
    // Tracing reads the grid a run writes; the contours made before stay to be viewed and saved.
    runLocked_.push_back(
        Box(panel, {btnIsoMap, new QLabel("Step size"), withUnit(edtIsoStep, lblIsoStepUnit),
                    new QLabel("Min depth"), withUnit(edtIsoStart, lblIsoStartUnit)}));
    btnCreateHT =
        Button("btnCreateHT", "Save as HT File",
               "This will create an HT file which could be uploaded to your Humminbird unit");
    edtTrackName = Named(new QLineEdit("NewTrack"), "edtTrackName");
    // The track name is cut off at 17 characters as it is typed or set.
    edtTrackName->setMaxLength(17);
    cbManualOrder = Named(new QCheckBox("Seperate by Depth"), "cbManualOrder");
    Box(panel, {btnCreateHT, new QLabel("Track name"), edtTrackName, cbManualOrder});
    btnExportUnit = Button("btnExportUnit", "Export for Unit...",
                           "The contours for a Garmin, Lowrance or Humminbird unit, in the "
                           "folders of its SD card; for Garmin also the chart as a custom map");
    // Export for Unit starts disabled.
    btnExportUnit->setEnabled(false);
    Box(panel, {btnExportUnit});
    btnHtFit = Button("btnHtFit", "Fit to Screen", "Fit all tracks to the viewport.");
    btnHtZoom = Button("btnHtZoom", "Zoom Area", "Select a screen area to magnify.");
    btnHtFit->setFlat(true);
    btnHtZoom->setFlat(true);
    Box(panel, {btnHtFit, btnHtZoom});
    btnIsoSaveBMP =
        Button("btnIsoSaveBMP", "Save Image...", "Save current view to a graphic file.");
    btnIsoSaveGPX =
        Button("btnIsoSaveGPX", "Save Tracks...",
               "Save current view to GPX, or to a GeoPackage, shapefile, KML or GeoJSON file");
    cbIsoLegend = Named(new QCheckBox("with legend"), "cbIsoLegend",
                        "Add the colour bar with its depths, a scale bar, the north arrow and the "
                        "date to the saved image.");
    Box(panel, {btnIsoSaveBMP, cbIsoLegend, btnIsoSaveGPX});
    panel->addStretch(1);
    lblNumIsoTracks = Label("lblNumIsoTracks");
    lblGeneratedPoints = Label("lblGeneratedPoints");
    lblWritePoints = Label("lblWritePoints");
    Box(panel, {lblNumIsoTracks, lblGeneratedPoints, lblWritePoints});
    PageControl->addTab(TabHTBuilder, "Contour Builder");
}

// Builds the debug tab: a fixed 160-pixel column with no scroll area, and a log and an image
// sharing the rest, only one of them visible at a time.
void TForm1::BuildDebugPage() {
    TabDebug = Named(new QWidget, "TabDebug");
    auto *row = new QHBoxLayout(TabDebug);
    auto *side = new QWidget;
    side->setFixedWidth(160);
    auto *panel = new QVBoxLayout(side);
    panel->setContentsMargins(0, 0, 0, 0);
    rgDebugView = Named(new QGroupBox("Debug View"), "rgDebugView");
    auto *radios = new QVBoxLayout(rgDebugView);
    rbDebugLog = new QRadioButton("Log");
    rbDebugImage = new QRadioButton("Image");
    // The log is the starting view, so imgDebug is hidden below to match.
    rbDebugLog->setChecked(true);
    radios->addWidget(rbDebugLog);
    radios->addWidget(rbDebugImage);
    panel->addWidget(rgDebugView);
    btnDebugUpdateArrays = Button("btnDebugUpdateArrays", "Update");
    btnShowMask = Button("btnShowMask", "MaskArray");
    btnShowShore = Button("btnShowShore", "ShoreArray");
    for (QPushButton *b : {btnDebugUpdateArrays, btnShowMask, btnShowShore})
        panel->addWidget(b);
    runLocked_.push_back(btnDebugUpdateArrays); // it gathers the samples a run reads
    panel->addStretch(1);
    row->addWidget(side);
    memDebug = Named(new QPlainTextEdit, "memDebug");
    memDebug->setReadOnly(true);
    imgDebug = Named(new TImageView, "imgDebug");
    imgDebug->hide();
    row->addWidget(memDebug, 1);
    row->addWidget(imgDebug, 1);
    PageControl->addTab(TabDebug, "Debug");

    // The radios share their group box and exclude each other. Checking Image unchecks Log, which
    // emits toggled(false) and swaps the views. A single connection therefore serves both radios.
    connect(rbDebugLog, &QRadioButton::toggled, this, [this](bool log) {
        memDebug->setVisible(log);
        imgDebug->setVisible(!log);
    });
    connect(btnShowMask, &QPushButton::clicked, this, [this] {
        // The mask is drawn into the bitmap whichever view is showing. update() only schedules a
        // repaint, which appears once Image is selected.
        Project.Shorelines.Mask.MaskToImage(imgDebug->Control.Bitmap);
        imgDebug->update();
    });
    connect(btnShowShore, &QPushButton::clicked, this, [this] {
        Project.Shorelines.Shore.MaskToImage(imgDebug->Control.Bitmap);
        imgDebug->update();
    });
    connect(btnDebugUpdateArrays, &QPushButton::clicked, this, [this] {
        // Returns at once while a run is under way, so the samples are not gathered again while
        // they are in use.
        if (Interpolating())
            return;
        Guarded([&] {
            // The shoreline masks are rebuilt first, then the band of the chosen width is computed
            // and its samples gathered, in that order.
            Project.ShorelineMasks();
            // The band's width in the grid's cells: the metres of a metric grid in whole cells.
            const std::int32_t width =
                Project.CellMetres
                    ? depth::CellsOf(Project.GridFrame(), udExtrapolationMetres->value())
                    : udInterpolationWidth->value();
            Project.GatherSamples(Project.Band(width));
        });
    });
}

void TForm1::BuildAboutPage() {
    TabAbout = Named(new QWidget, "TabAbout");
    auto *layout = new QVBoxLayout(TabAbout);
    memAbout = Named(new QPlainTextEdit, "memAbout");
    memAbout->setReadOnly(true);
    // "Depthwright 2D Version " DEPTHWRIGHT_VERSION_TEXT "\n" joins at compile time, so the macro
    // must expand to a string literal. QString(54, '#') adds a line of 54 '#' characters, and
    // operator+ turns the whole text into a QString.
    memAbout->setPlainText(
        "Depthwright 2D Version " DEPTHWRIGHT_VERSION_TEXT "\n" + QString(54, '#') +
        "\n\nDepthwright 2D is part of Quillfen, a collection of programs to enhance Humminbird "
        "devices.\n\nThis program is free software, free of charge: you may use, share and change "
        "it under the terms of the GNU General Public License, version 3 or (at your option) any "
        "later version (the file LICENSE).\n\n"
        "There is no warranty of any kind: use it at your own risk, and never navigate by a chart "
        "you made yourself alone.\n\nCredits:\n"
        "- inverse distance (Shepard) interpolation\n- marching squares contour tracing\n"
        "- libjpeg for JPEG images\n- Qt for the user interface\n");
    layout->addWidget(memAbout);
    btnHelp = Button("btnHelp", "Help", "Open the user guide.");
    // The Help button is left-aligned and keeps its own size instead of spanning the page.
    layout->addWidget(btnHelp, 0, Qt::AlignLeft);
    PageControl->addTab(TabAbout, "About");
}

// Six status bar panels in a fixed order. Panels are addressed by their index in sbPanels, so the
// order of texts and widths must not change.
void TForm1::BuildStatusBar() {
    sbMain = Named(new QStatusBar, "sbMain");
    setStatusBar(sbMain);
    const char *texts[6] = {"Properties", "", "min", "Gradient", "max", "Coord"};
    // A width of 0 hides panel 1 through setVisible below. It is still added, so the indices of
    // the panels after it stay the same.
    const int widths[6] = {490, 0, 30, 150, 100, 150};
    for (int i = 0; i < 6; ++i) {
        // Panel 3 is the gradient strip of the colour model; a click on it opens the editor.
        sbPanels[i] = i == 3 ? new TGradientPanel : new QLabel(texts[i]);
        sbPanels[i]->setObjectName(QString("sbPanel%1").arg(i));
        sbPanels[i]->setFixedWidth(widths[i]);
        // For panel 5 the fixed width from the table is replaced by the width of the longest
        // coordinate text in the panel's font plus 12 pixels of margin.
        if (i == 5) // wide enough for the longest position text, hemispheres included
            sbPanels[i]->setFixedWidth(
                sbPanels[i]->fontMetrics().horizontalAdvance("89.999999° S, 179.999999° W") + 12);
        sbPanels[i]->setVisible(widths[i] > 0);
        sbMain->addWidget(sbPanels[i]);
    }
}

} // namespace app
