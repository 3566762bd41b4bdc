// The main window: the five pages from loading data to exporting contours, the project
// state (documents, map views, masks, samples, grid) and the event flow. The pipeline
// steps themselves are pipeline::TProject's, shared with the batch tool.
#pragma once

#include "app/ImageView.h"
#include "app/QtDialogs.h"
#include "app/SelectionSlider.h"
#include "depth/Grid.h"
#include "depth/ShepardInterp.h"
#include "mapview/GPXDraw.h"
#include "model/EditHistory.h"
#include "model/GPX.h"
#include "output/ChartPrint.h"
#include "output/ColorModel.h"
#include "pipeline/Project.h"
#include "pipeline/SurveyPlan.h"
#include "pipeline/Tuning.h"
#include "soundings/Despike.h"

#include "depth/ShepardThread.h"
#include "output/ContourExport.h"

#include <QMainWindow>

#include <QElapsedTimer>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPrintPreviewDialog;
class QPrinter;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;
class QStackedWidget;
class QStatusBar;
class QTabWidget;
class QTimer;
class QUrl;
class QVBoxLayout;

namespace app {

class TColorModelEditorForm;
class TEditProjectForm;
class TChartQualityView;
class TLakeStatisticsView;
class TSurveyPlanForm;
class TUnitExportForm;
class TSurveysForm;

class TForm1 : public QMainWindow {
  public:
    explicit TForm1(QWidget *parent = nullptr);
    ~TForm1() override;

    // Everything that talks to the user; tests put a scripted one in its place.
    void SetDialogs(app::Dialogs *dialogs) { Dialogs = dialogs ? dialogs : &qtDialogs_; }
    app::Dialogs *Dialogs;
    TEditProjectForm *EditProjectForm = nullptr; // created after the window, not owned

    // Project state: the pipeline shared with the batch tool, under the window's names.
    pipeline::TProject Project;
    bool FileLoaded = false;
    bool InterpLoaded = false;
    bool IsoLoaded = false;
    depth::TPointList &InCoord = Project.InCoord;
    depth::TValueList &InDepth = Project.InDepth;
    depth::TMatSingle &InterpResultArray = Project.InterpResultArray;
    std::int32_t &MaxDepth = Project.MaxDepth;
    float maxDontCareRadius = 0, minDontCareRadius = 0;
    model::TGPX &GPXdata = Project.GPXdata, &IsoData = Project.IsoData;
    mapview::TGPXDraw &GPXView = Project.GPXView;
    mapview::TGPXDraw IsoView;
    std::uint32_t clShallowWater = 0x00FF00, clDeepWater = 0xFF0000; // red in the low byte
    QImage ShadowMap;
    double AvrgPixelDistance = 0;
    // The chart of the last run (see TProject): a load, an edit or "Start over" discard it.
    const mapview::TViewport &ChartFrame = Project.ChartFrame;
    const depth::TMaskArray &ChartMask = Project.ChartMask;
    // How far each cell of the chart lies from the nearest of the soundings it was made from
    // (metres), for "Show coverage" and the grid's export.
    const depth::TMatSingle &Coverage();
    // The project holds changes that "Save Project..." has not written.
    bool Modified = false;
    // Every edit of the project's tracks, for Ctrl+Z and Ctrl+Y, until a save or "Start over".
    model::TEditHistory History;
    void ApplyEdit(model::TEdit edit); // an edit just made joins the history
    void Undo() { StepHistory(false); }
    void Redo() { StepHistory(true); }
    void StepHistory(bool redo);
    // "Find Spikes": flags the suspected spikes of every track, as one edit; the status bar
    // says how many, and how many could not be judged and why.
    void
    FindSpikes(soundings::TSpikeSensitivity sensitivity = soundings::TSpikeSensitivity::Normal);
    // In the sample-picking mode: the picked sounding is flagged instead of deleted.
    bool PickToFlag = false;
    // The map colours soundings by their depth corrected by their survey's offset.
    void ShowLevelOffsets();
    // The colour model editor holds the one colour model every drawing reads.
    TColorModelEditorForm *ColorModelEditorForm;
    const output::TColor32Gradient &FGradient() const;

    // Pages and controls, named as the user interface names them
    QTabWidget *PageControl;
    QWidget *TabProject, *TabInterpolator, *TabHTBuilder, *TabDebug, *TabAbout;
    QPushButton *btnSurveys;    // "Surveys...": the level offsets of the survey days
    QPushButton *btnPlanSurvey; // "Plan Survey...": survey lines over the lake or its gaps
    QPushButton *btnAddFiles, *BitBtn1, *btnTrkSaveGPX, *btnTrkFit, *btnTrkZoom, *btnTrkZoomIn,
        *btnTrkZoomOut, *btnActionHTFile, *btnActionInterpolate, *btnStartOver;
    QCheckBox *cbAddDepth, *cbAddOffset;
    QLabel *lblMaxDepth, *lblMapSize, *lblImageSize, *lblResolution, *lblNumPoints;
    TImageView *GPXImage;

    QPushButton *btnInterpolate, *btnInterpolSaveBMP, *btnActionISOChart;
    // The chart where other tools can use it, and how it is shown.
    QPushButton *btnExportGrid, *btnExportKMZ, *btnExportMBTiles;
    // "Print..." (a preview, then any printer) and "Save PDF..." (georeferenced): the chart on
    // a page at a round scale, with its contours, depths, legend and scale bar.
    QPushButton *btnPrint, *btnSavePDF;
    QCheckBox *cbLegend, *cbIsoLegend, *cbCoverage;
    QCheckBox *cbLabels;    // "Depth labels": the contours with their depths on the saved chart
    QCheckBox *cbHillshade; // "Shaded relief": the bottom lit from the north-west
    QSpinBox *udCoverage; // metres from the nearest sounding beyond which a cell is "not measured"
    QComboBox *cbUnits;   // metres or feet for every depth shown and entered
    QLabel *lblIsoStepUnit, *lblIsoStartUnit;
    depth::TDepthUnit Unit() const;
    void UnitsChanged();
    std::string DepthText(double cm) const;       // "2341 cm" in metres, "76.8 ft" in feet
    std::string SampleDepthText(double cm) const; // "5.67m" in metres, "18.60ft" in feet
    void btnExportGridClick();
    void btnExportKMZClick();
    // "Export Map Tiles...": the chart as web-mercator tiles (MBTiles) for map apps on phones.
    void btnExportMBTilesClick();
    // The chart at the grid's size as the KMZ and the tiles show it: shaded, hatched and
    // labelled as the page's boxes say.
    QImage ExportChartImage();
    void btnPrintClick();
    // Shows the print preview; tests put a script in its place.
    std::function<void(QPrintPreviewDialog &, QPrinter &)> ShowPrintPreview;
    void btnSavePDFClick();
    // The page as it prints on `printer` (its paper and orientation), with the title asked.
    void PaintPrint(QPrinter &printer, const output::TPrintText &text);
    // What the printed page says: the title asked for (the first survey's name offered), the
    // unit, today, the soundings' days and the lake's figures.
    output::TPrintText PrintText();
    // The chart as the page shows it: coloured (and shaded) as on screen, no screen shoreline.
    QImage PrintChartImage() const;
    // "Lake Statistics": the chart's areas and volumes by depth in a window of their own
    // (LakeStatisticsView.cpp), made when first opened and figured anew when the chart changes.
    QPushButton *btnLakeStatistics;
    TLakeStatisticsView *LakeStatisticsView = nullptr;
    void btnLakeStatisticsClick();
    void RefreshLakeStatistics();
    QLabel *lblInterpolateThrds, *lblInterpolateStyle, *lblInterpolationWidth, *lblDontCareRadius;
    TSelectionSlider *tbInterpolateThrds;
    QSlider *tbInterpolatorStyle;
    QSpinBox *udInterpolationWidth, *udDontCareRadius, *udSmoothingRuns;
    // The grid of the next run (cbGrid): the map window's (the default), square cells of
    // udCellSize metres, or a cell size measured from the survey. On a metric grid both radii
    // are metres (udExtrapolationMetres, udDontCareMetres), shown in place of the pixel boxes.
    enum TGridChoice { gcMapWindow, gcCellSize, gcAuto }; // cbGrid's items
    QComboBox *cbGrid;
    QLabel *lblGridWindow; // the window grid's size, "(W × H)"
    QDoubleSpinBox *udCellSize;
    QSpinBox *udExtrapolationMetres, *udDontCareMetres;
    bool MetricGridChosen() const;
    // The cell size the choice asks for: none for the window's grid; "Auto" measures the
    // tracks (pipeline::AutoCell) and says what it chose and why in the log and status bar.
    std::optional<double> ChosenCellMetres();
    void GridChoiceChanged();
    // How the cells get their depths (cbMethod: Shepard, splines of udTension, triangulation)
    // and which water is charted (cbExtent: the band, also its enclosed gaps, the whole lake).
    QComboBox *cbMethod, *cbExtent;
    QDoubleSpinBox *udTension;
    // A spline chosen from a tuning keeps the nodes it was measured on; a method or tension
    // set by hand charts on every cell.
    std::int32_t SplineNodeStep = 1;
    // The settings of the next run as the page shows them; a metric grid's frame, when one is
    // chosen, gives the radii in whole cells.
    depth::TInterpolationSettings
    PageSettings(const std::optional<mapview::TViewport> &metricFrame);
    // "Cross-validate" and "Tune": the chart's error measured from the soundings, and the
    // settings that make it least (Unit1Quality.cpp), shown in ChartQualityView. Both run off
    // the window's thread behind a progress box with "Cancel".
    QPushButton *btnCrossValidate, *btnTune;
    TChartQualityView *ChartQualityView = nullptr;
    void btnCrossValidateClick();
    void btnTuneClick();
    // Sets the page to a tried setting and starts the interpolator.
    void ChartWith(const pipeline::TTried &tried);
    // The Chart Quality window, made when first needed, shown and raised.
    TChartQualityView &QualityView();
    QLabel *lblMaxDepth1, *lblMapSize1, *lblImageSize1, *lblResolution1, *lblNumPoints1;
    TImageView *InterpolatedImage;
    QProgressBar *pbInterpolate;

    QPushButton *btnIsoMap, *btnCreateHT, *btnHtFit, *btnHtZoom, *btnIsoSaveBMP, *btnIsoSaveGPX;
    QPushButton
        *btnExportUnit; // "Export for Unit...": the card of a Garmin, Lowrance or Humminbird unit
    QLineEdit *edtIsoStep, *edtIsoStart, *edtTrackName;
    QCheckBox *cbManualOrder;
    QLabel *lblNumIsoTracks, *lblGeneratedPoints, *lblWritePoints;
    TImageView *IsoImage;

    QGroupBox *rgDebugView;
    QRadioButton *rbDebugLog, *rbDebugImage;
    QPushButton *btnDebugUpdateArrays, *btnShowMask, *btnShowShore;
    QPlainTextEdit *memDebug;
    TImageView *imgDebug;
    QPlainTextEdit *memAbout;
    QPushButton *btnHelp; // opens the user guide, as F1 does

    QStatusBar *sbMain;
    QLabel *sbPanels[6];

    // The menu bar: the buttons' actions with their keys, in one place. A menu item does
    // what its button does and is enabled when the button is (View acts on the map of the
    // page shown).
    QMenu *mnuFile, *mnuEdit, *mnuView, *mnuHelp;
    QAction *actAddFiles, *actSaveProject, *actSaveChartImage, *actExportGrid, *actExportKMZ,
        *actExportMBTiles, *actPrint, *actSavePDF, *actSaveContourImage, *actSaveContourTracks,
        *actSaveHT, *actExportUnit, *actStartOver, *actQuit;
    QAction *actUndo, *actRedo, *actEditProject, *actSurveys, *actPlanSurvey;
    QAction *actFit, *actZoomArea, *actZoomIn, *actZoomOut;
    QAction *actUserGuide, *actAbout;
    void UpdateActions(); // after anything that may enable or disable one
    // View's items on the Interpolator page act on a metric chart's picture: fit, zoom in, out.
    bool ChartPictureShown() const;
    void ViewChartPicture(const QAction *action);

    // A run under way: its progress, readable, and "Cancel", which stops it after the
    // current column and leaves the chart made before (if any).
    QPushButton *btnCancelRun;
    void btnCancelRunClick();

    // Operations other parts of the program use
    static std::uint32_t GetCPUCount();
    void Log(const std::string &line);
    void ResetProjectState();
    void UpdateStatistics();
    void SetStatus(int panel, const std::string &text);
    std::string StatusText(int panel) const;
    void RedrawProjectMap() { GPXView.Redraw(); }
    // After an edit of the project (a delete or a cut): the chart made before is stale,
    // the statistics change, and the status bar says what was removed.
    void ProjectEdited(const std::string &what);
    void DiscardChart();
    // Asks before unsaved changes are thrown away; true when the user agrees (or none).
    bool MayDiscardChanges();

    // Event handlers
    void btnAddFilesClick();
    void AddFiles(const std::vector<std::string> &files); // "Add Files..." after the dialog
    void btnTrkSaveGPXClick();
    void btnStartOverClick();
    // "Surveys...": shows the surveys; Show replaces the modal dialog in tests.
    void btnSurveysClick();
    std::function<bool(TSurveysForm &)> ShowSurveys;
    // "Plan Survey...": opens the plan dialog beside the map (a new one each time: it measures
    // the project as it is); the plan it shows is drawn over the project map.
    void btnPlanSurveyClick();
    TSurveyPlanForm *SurveyPlanForm = nullptr;
    void btnTrkFitClick();
    void btnTrkZoomClick();
    void btnTrkZoomInClick();
    void btnTrkZoomOutClick();
    void btnActionInterpolateClick();
    // The mouse wheel zooms a map about the pointer.
    void GPXImageWheel(QWheelEvent *e);
    void IsoImageWheel(QWheelEvent *e);
    void GPXImageMouseDown(QMouseEvent *e);
    void GPXImageMouseMove(QMouseEvent *e);
    void GPXImageMouseUp(QMouseEvent *e);
    void GPXImageResize();
    // The plan of "Plan Survey..." over the project map: the laps and lines in orange, the legs
    // between them dashed, the start of the route marked.
    void DrawSurveyPlan(QPainter &p) const;
    std::optional<pipeline::TSurveyPlan> shownPlan_;
    void SetMouseMode(mapview::TMouseMode mode, QPushButton *button, const std::string &status);
    void LeaveMouseMode(QPushButton *button); // back to mmMove

    // Interpolator page
    void UpdateInterpolatorSettings();
    void edtDontCareRadiusChange();
    void btnInterpolateClick();
    bool Interpolating() const { return run_ != nullptr; }
    void DrawInterpolatedImage();
    void RefreshInterpolatedImage(); // the chart, else the band preview, at the image's size
    // The chart as "Save Image..." writes it: the window's image on the window's grid, one
    // pixel per cell on a metric grid (the page shows that picture scaled into the window).
    const QImage &ChartImage() const;
    // With "Shaded relief": the chart's water shaded by the bottom's relief.
    void ShadeChart(QImage &chart) const;
    void InterpolatedImageMouseMove(QMouseEvent *e);
    // The "Save Image..." of both pages; with `legend`, the colour bar, a scale bar for
    // `frame`, the north arrow and the date beside the image.
    void SaveImage(const QImage &image, bool legend = false,
                   const mapview::TViewport *frame = nullptr);
    void btnActionISOChartClick();

    // Contour Builder page
    // Shows the save-order dialog of "Seperate by Depth"; tests put a script in its place.
    std::function<void(output::TChangeSaveOrder &)> ShowSaveOrder;
    void btnIsoMapClick();
    void UpdateIsoImage();
    void btnCreateHTClick();
    // "Export for Unit...": the contours (and for Garmin the chart as map tiles) in the folders
    // of the unit's SD card; Show replaces the modal dialog in tests.
    void btnExportUnitClick();
    std::function<bool(TUnitExportForm &)> ShowUnitExport;
    void btnIsoSaveGPXClick();
    void btnActionHTFileClick();
    void btnHtFitClick();
    void btnHtZoomClick();
    void IsoImageMouseDown(QMouseEvent *e);
    void IsoImageMouseMove(QMouseEvent *e);
    void IsoImageMouseUp(QMouseEvent *e);
    void IsoImageResize();
    void LeaveIsoMouseMode();

    // The user guide: where it is looked for (the installed copy, the one beside the
    // program, the source tree's), and F1 and "Help" showing the first one found.
    static std::vector<std::string> UserGuidePlaces();
    void ShowUserGuide();
    std::function<bool(const QUrl &)> OpenUrl; // QDesktopServices::openUrl; tests look instead
    // The status bar's word after a save: "Saved name.gpx: 5 tracks, 4,671 points".
    static std::string SavedText(const std::string &path, const model::TGPX &doc);
    static std::string SavedImageText(const std::string &path, int width, int height);
    static std::string SavedHTText(const std::vector<std::string> &paths, std::int64_t points);
    // Why the map stays black and no chart can be made of points without an area between.
    static std::string NoAreaText();

  protected:
    void closeEvent(QCloseEvent *e) override;
    // Files dropped on the window are added as "Add Files..." adds them.
    void dragEnterEvent(QDragEnterEvent *e) override;
    void dragMoveEvent(QDragMoveEvent *e) override;
    void dropEvent(QDropEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

  private:
    void BuildProjectPage();
    void BuildInterpolatorPage();
    void BuildContourPage();
    void BuildDebugPage();
    void BuildAboutPage();
    void BuildStatusBar();
    void BuildMenus();
    void ConfigureViews();
    void ShowPage(QWidget *page, bool visible);
    void PageChanged(int index);
    // After a load the window keeps its size while the window's grid is chosen (that grid is
    // the window); a metric grid leaves it free.
    void UpdateSizeFreeze();
    bool SizeFrozen() const;
    // One attempt at resizing a frozen window (a drag of its border, a maximise) sends a burst
    // of resize events: the warning is shown once for the burst.
    QElapsedTimer lastResize_;
    bool resizeWarningOpen_ = false;
    void ShowGridChoice(); // the window's size on its button, the radius boxes of the grid
    // Says which long step of a run's preparation runs, in the status bar at once.
    void ShowStep(const std::string &text, const char *operation = "Interpolate");
    // Runs a handler; an error it raises is shown in an error box, the window goes on.
    template <class F> void Guarded(F f) {
        try {
            f();
        } catch (const std::exception &e) {
            Dialogs->Error(e.what());
        }
    }

    // The mouse on a map: its pixel and the read-out.
    static QPoint MousePixel(QMouseEvent *e);
    model::TPoint4D2 ShowPosition(const mapview::TViewport &frame, QPoint p);
    void DrawBandPreview();
    void SetRunning(bool running); // a run locks out everything that reads or writes its data
    void ShowRunProgress();
    void FinishInterpolation();
    void PutChartBack();
    void ConnectInterpolatorPage();
    void ConnectContourPage();
    void ConnectShortcuts(); // keys, drops and the wheel
    // A key whose action is locked while the interpolator runs: the status bar says why.
    bool KeyWaitsForRun(QKeyEvent *e);
    // The button a menu item stands for now (View follows the page shown); null for none.
    QPushButton *ButtonOf(const QAction *action) const;
    bool eventFilter(QObject *watched, QEvent *e) override;

    TQtDialogs qtDialogs_{this};
    QPushButton *modeButton_ = nullptr; // the button whose mode is active
    // The run under way: the estimator and the workers; a timer shows their progress.
    std::unique_ptr<pipeline::TRun> run_;
    depth::TMatSingle
        coverage_; // distance of each chart cell to its nearest sounding; made when first shown
    QTimer *runProgress_ = nullptr;
    // What a run locks (the controls that change or read what the workers use); the
    // other pages and "Save Project..." stay usable.
    std::vector<QWidget *> runLocked_;
    // The chart shown before the run, kept until the run ends: a cancelled run puts it back.
    struct TChartBefore {
        depth::TMatSingle Grid;
        mapview::TViewport Frame;
        std::int32_t MaxDepth = 0;
        depth::TMaskArray Mask{0, 0};
        depth::TArrayOfArrayOfFloatPoint Shorelines;
        depth::TMatSingle Coverage;
        // The samples it was made from, for its coverage while that is not made yet.
        depth::TPointList InCoord;
        depth::TValueList InDepth;
        std::size_t ShoreSamples = 0;
    };
    std::unique_ptr<TChartBefore> chartBefore_;
    // Runs `work` on a thread of its own behind a window-modal progress box titled `title`;
    // `progress` (step, steps, text) may be called from that thread. Returns false when the
    // user cancelled (the work saw `cancelled` turn true and threw pipeline::TCancelled); a
    // failure is rethrown here.
    bool RunWithProgress(
        const std::string &title,
        const std::function<void(const std::function<void(int, int, const std::string &)> &progress,
                                 const std::function<bool()> &cancelled)> &work);
    // Why there is no chart to trace contours from, for the status bar and the greyed
    // buttons' tips ("" while there is one, or before the first run).
    std::string noChartReason_;
    void NoChartBecause(const std::string &reason);
    std::string NoChartText() const;
    std::vector<std::pair<QAction *, QPushButton *>> actionButtons_; // fixed links
    std::vector<QWidget *> pixelRadii_, metreRadii_; // the radius boxes of each kind of grid
    QStackedWidget *gridDetail_; // under cbGrid: the window's size, the cell size, or a note
    std::string cellReason_;     // why "Auto" chose the cell size of the last run ("" otherwise)
};

} // namespace app
