// The "Interpolator" page: the settings and their band preview, the run on worker
// threads, the depth chart with its read-out, and saving images.
#include "app/Unit1.h"

#include "app/ColorModelEditor.h"
#include "app/EditProject.h"

#include "depth/BandRaster.h"
#include "depth/Interpolation.h"
#include "output/ChartPrint.h"
#include "output/DepthChart.h"
#include "output/GisExport.h"
#include "output/Hillshade.h"
#include "output/Legend.h"
#include "output/UnitExport.h"
#include "pipeline/MetricGrid.h"
#include "support/Error.h"
#include "support/FilePath.h"
#include "support/Geodesy.h"
#include "support/ImageFiles.h"
#include "support/NumText.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDate>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <utility>

namespace app {

void TForm1::ConnectInterpolatorPage() {
    connect(udInterpolationWidth, &QSpinBox::valueChanged, this, [this] {
        if (FileLoaded)
            Guarded([&] { UpdateInterpolatorSettings(); });
    });
    connect(udDontCareRadius, &QSpinBox::valueChanged, this, [this] { edtDontCareRadiusChange(); });
    connect(udExtrapolationMetres, &QSpinBox::valueChanged, this, [this] {
        if (FileLoaded)
            Guarded([&] { UpdateInterpolatorSettings(); }); // the band preview follows
    });
    connect(btnInterpolate, &QPushButton::clicked, this,
            [this] { Guarded([&] { btnInterpolateClick(); }); });
    connect(btnInterpolSaveBMP, &QPushButton::clicked, this, [this] {
        Guarded([&] {
            QImage image = ChartImage();
            // The chart's pixels are the frame's cells from the image's corner.
            if (cbLabels->isChecked()) {
                image = image.convertToFormat(QImage::Format_ARGB32);
                output::DrawContoursAndLabels(image, Project.ChartContours(), ChartFrame, Unit());
            }
            SaveImage(image, cbLegend->isChecked(), &ChartFrame);
        });
    });
    connect(btnActionISOChart, &QPushButton::clicked, this, [this] { btnActionISOChartClick(); });
    connect(btnCancelRun, &QPushButton::clicked, this, [this] { btnCancelRunClick(); });
    InterpolatedImage->OnMouseMove = [this](QMouseEvent *e) {
        Guarded([&] { InterpolatedImageMouseMove(e); });
    };
    // The image changes size when the progress bar shows or hides: the chart is drawn again
    // at the new size, so it always covers the whole image.
    InterpolatedImage->OnResize = [this] { Guarded([&] { RefreshInterpolatedImage(); }); };
}

bool TForm1::MetricGridChosen() const {
    return cbGrid->currentIndex() != gcMapWindow;
}

void TForm1::ShowGridChoice() {
    lblGridWindow->setText(
        QString("(%1 × %2 pixels)").arg(GPXImage->width()).arg(GPXImage->height()));
    gridDetail_->setCurrentIndex(cbGrid->currentIndex());
    const bool metric = MetricGridChosen();
    for (QWidget *w : pixelRadii_)
        w->setVisible(!metric);
    for (QWidget *w : metreRadii_)
        w->setVisible(metric);
}

void TForm1::GridChoiceChanged() {
    ShowGridChoice();
    UpdateSizeFreeze();
    UpdateInterpolatorSettings(); // the band preview of the radius now in use
}

std::optional<double> TForm1::ChosenCellMetres() {
    cellReason_.clear();
    if (cbGrid->currentIndex() == gcCellSize)
        return udCellSize->value();
    if (cbGrid->currentIndex() != gcAuto)
        return std::nullopt;
    ShowStep("Measuring the track spacing for the cell size");
    const pipeline::TAutoCell choice = pipeline::AutoCell(GPXdata);
    cellReason_ = "auto: " + choice.Reason;
    Log("Interpolate: cell size " + support::FloatToStrG15(choice.Metres) + " m (" + cellReason_ +
        ")");
    SetStatus(0, "Cell size " + support::FloatToStrG15(choice.Metres) + " m (" + cellReason_ + ")");
    return choice.Metres;
}

void TForm1::ShowStep(const std::string &text, const char *operation) {
    Log(std::string(operation) + ": " + text);
    SetStatus(0, text + "...");
    sbPanels[0]->repaint(); // the steps run on this thread: the text is drawn now, not after
}

void TForm1::edtDontCareRadiusChange() {
    lblDontCareRadius->setText(QString::fromStdString(
        depth::PixelLengthLabel(udDontCareRadius->value(), AvrgPixelDistance)));
}

void TForm1::UpdateInterpolatorSettings() {
    if (!FileLoaded || Interpolating())
        return;
    AvrgPixelDistance = depth::AveragePixelDistance(GPXView.Viewport());
    // The preview is the map window's, whatever grid the run takes: on a metric grid the
    // band's metres in the window's pixels.
    const std::int32_t width =
        MetricGridChosen() && AvrgPixelDistance > 0
            ? static_cast<std::int32_t>(std::clamp(
                  std::round(udExtrapolationMetres->value() / AvrgPixelDistance), 1.0, 999.0))
            : udInterpolationWidth->value();
    ShadowMap = depth::BandImage(depth::ComputeBand(GPXdata, GPXView.Viewport(), width));
    if (InterpLoaded)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    DrawBandPreview();
    lblInterpolationWidth->setText(QString::fromStdString(
        depth::PixelLengthLabel(udInterpolationWidth->value(), AvrgPixelDistance)));
    {
        const QSignalBlocker block(udDontCareRadius);
        udDontCareRadius->setValue(udInterpolationWidth->value());
    }
    edtDontCareRadiusChange();
    depth::DontCareRadii(GPXView.Viewport(), udDontCareRadius->value(), maxDontCareRadius,
                         minDontCareRadius);
    QApplication::restoreOverrideCursor();
}

// The band preview: the project map with the shadow band blended over it.
void TForm1::DrawBandPreview() {
    if (InterpolatedImage->HasPicture()) {
        InterpolatedImage->ClearPicture();
        UpdateActions();
    }
    InterpolatedImage->Layers.clear();
    InterpolatedImage->Control.Bitmap = GPXImage->Control.Bitmap.copy();
    InterpolatedImage->Layers.push_back({ShadowMap.copy(), 50});
    InterpolatedImage->update();
}

void TForm1::RefreshInterpolatedImage() {
    if (InterpLoaded && ChartFrame.Metric())
        InterpolatedImage->update(); // the picture is fitted to the image, not drawn anew
    else if (InterpLoaded)
        DrawInterpolatedImage();
    else if (FileLoaded && !Interpolating() && !ShadowMap.isNull())
        DrawBandPreview();
}

void TForm1::SetRunning(bool running) {
    // The workers read the samples, the mask and the interpolator and write the grid:
    // nothing the user can reach may change or read them until the run ends. What only
    // reads the project or shows what was made before stays usable: "Save Project...",
    // the contour view and its exports, the Debug log, About and the guide. Closing the
    // window still works and stops the run.
    for (QWidget *w : runLocked_)
        w->setEnabled(!running);
    if (EditProjectForm)
        EditProjectForm->setEnabled(!running);
    ColorModelEditorForm->setEnabled(!running);
    pbInterpolate->setVisible(running);
    btnCancelRun->setVisible(running);
    btnCancelRun->setEnabled(running);
    UpdateActions();
}

depth::TInterpolationSettings
TForm1::PageSettings(const std::optional<mapview::TViewport> &metricFrame) {
    // The settings as the boxes show them now: the band also when the page's refresh has
    // not run, both radii also where a refresh overwrote a radius box or it stopped
    // following after a first run (the box would do nothing).
    depth::TInterpolationSettings settings;
    settings.Style = tbInterpolatorStyle->value();
    settings.ThreadsRun = tbInterpolateThrds->value();
    settings.Method = static_cast<depth::TMethod>(cbMethod->currentIndex());
    settings.Tension = udTension->value();
    settings.NodeStep = settings.Method == depth::TMethod::Spline ? SplineNodeStep : 1;
    settings.Extent = static_cast<depth::TChartExtent>(cbExtent->currentIndex());
    settings.SmoothingRuns = udSmoothingRuns->value();
    if (metricFrame) {
        // Both radii in metres on the ground; the band's width in whole cells.
        depth::MetricInterpolatorSettings(*metricFrame, settings, udExtrapolationMetres->value(),
                                          udDontCareMetres->value());
    } else {
        settings.ExtrapolationRadius = udInterpolationWidth->value();
        if (AvrgPixelDistance == 0)
            AvrgPixelDistance = depth::AveragePixelDistance(GPXView.Viewport());
        depth::DontCareRadii(GPXView.Viewport(), udDontCareRadius->value(), maxDontCareRadius,
                             minDontCareRadius);
        settings.maxDontCareRadius = maxDontCareRadius;
        settings.minDontCareRadius = minDontCareRadius;
    }
    return settings;
}

void TForm1::btnInterpolateClick() {
    if (!FileLoaded || Interpolating())
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    struct RestoreCursor {
        ~RestoreCursor() { QApplication::restoreOverrideCursor(); }
    } restoreCursor;

    // The grid first: a metric grid too large for memory (or tracks without area) is refused
    // here, before anything of the project or the chart shown changes.
    const std::optional<double> cellBefore = Project.CellMetres;
    std::optional<mapview::TViewport> metricFrame;
    try {
        Project.CellMetres = ChosenCellMetres();
        if (Project.CellMetres)
            metricFrame = Project.GridFrame();
    } catch (...) {
        Project.CellMetres = cellBefore;
        throw;
    }

    // The chart shown so far is put aside: a cancelled run puts it back. Its contours stay
    // in IsoData, to be viewed and saved during the run.
    if (InterpLoaded) {
        chartBefore_ = std::make_unique<TChartBefore>();
        chartBefore_->Grid = std::exchange(Project.InterpResultArray, depth::TMatSingle());
        chartBefore_->Frame = Project.ChartFrame;
        chartBefore_->MaxDepth = Project.ChartMaxDepth;
        chartBefore_->Mask = Project.ChartMask;
        chartBefore_->Shorelines = Project.ChartShorelines;
        chartBefore_->Coverage = std::exchange(coverage_, depth::TMatSingle());
        if (chartBefore_->Coverage.Empty()) { // its coverage is made from its own soundings
            chartBefore_->InCoord = std::exchange(Project.InCoord, depth::TPointList());
            chartBefore_->InDepth = std::exchange(Project.InDepth, depth::TValueList());
            chartBefore_->ShoreSamples = Project.ShoreSamples;
        }
    }
    InterpLoaded = false; // nothing draws or reads the grid while the workers write it
    try {
        const depth::TInterpolationSettings settings = PageSettings(metricFrame);
        if (metricFrame) {
            // A hundred million cells take a while: the status bar says which step runs.
            Log("Interpolate: grid of " + support::GroupThousands(metricFrame->Width) + " x " +
                support::GroupThousands(metricFrame->Height) + " cells of " +
                support::FloatToStrG15(metricFrame->CellMetres) + " m");
            Project.GatherRunSamples(settings, [this](const std::string &step) { ShowStep(step); });
        } else {
            ShadowMap = depth::BandImage(Project.GatherRunSamples(settings));
        }
        // The run keeps its frame and depth scale: the chart, its read-out and its contours
        // stay where the grid was computed whatever the map does afterwards.
        run_ = Project.PrepareRun(settings, [this](const std::string &l) { Log(l); });
        pbInterpolate->setMaximum(std::max(Project.ChartFrame.Width, 1)); // one step per column
        pbInterpolate->setValue(0);
    } catch (...) {
        run_.reset();
        PutChartBack();
        Project.CellMetres = cellBefore;
        throw;
    }
    btnInterpolate->setEnabled(false);
    SetRunning(true);
    SetStatus(0, "Interpolating: \"Cancel\" stops the run and keeps the chart made before");
    // The last worker hands the end of the run to this thread through its event queue.
    run_->Workers.Start([this] {
        QMetaObject::invokeMethod(
            this, [this] { FinishInterpolation(); }, Qt::QueuedConnection);
    });
    if (!runProgress_) {
        runProgress_ = new QTimer(this);
        runProgress_->setInterval(50);
        connect(runProgress_, &QTimer::timeout, this, [this] { ShowRunProgress(); });
    }
    runProgress_->start();
    tbInterpolateThrds->SetSelEnd(run_->Workers.ThreadsRun()); // every chain starts at once
}

void TForm1::btnCancelRunClick() {
    if (!run_)
        return;
    run_->Workers.Cancel(); // the workers stop after their current column; the last one reports
    btnCancelRun->setEnabled(false);
    SetStatus(0, "Cancelling the interpolation...");
}

// The chart put aside at the start of a run, back as it was; without one, none is shown.
void TForm1::PutChartBack() {
    if (!chartBefore_) {
        Project.DiscardChart();
        InterpLoaded = false;
        return;
    }
    Project.InterpResultArray = std::move(chartBefore_->Grid);
    Project.ChartFrame = chartBefore_->Frame;
    Project.ChartMaxDepth = chartBefore_->MaxDepth;
    Project.ChartMask = std::move(chartBefore_->Mask);
    Project.ChartShorelines = std::move(chartBefore_->Shorelines);
    coverage_ = std::move(chartBefore_->Coverage);
    if (coverage_.Empty()) {
        Project.InCoord = std::move(chartBefore_->InCoord);
        Project.InDepth = std::move(chartBefore_->InDepth);
        Project.ShoreSamples = chartBefore_->ShoreSamples;
    }
    chartBefore_.reset();
    InterpLoaded = true;
}

// The progress bar and the thread slider's band follow the workers' counters.
void TForm1::ShowRunProgress() {
    if (!run_)
        return;
    for (const std::string &line : run_->Workers.TakeLog())
        Log(line);
    pbInterpolate->setValue(run_->Workers.ColumnsDone());
    tbInterpolateThrds->SetSelEnd(run_->Workers.ThreadsRunning());
}

void TForm1::FinishInterpolation() {
    if (!run_)
        return;           // the window was closed during the run
    run_->Workers.Wait(); // joined: everything the workers wrote is ours now
    runProgress_->stop();
    ShowRunProgress();
    // A gridder that failed (GMT or GDAL refused the samples) has charted nothing.
    std::string failure;
    try {
        run_->Rethrow();
    } catch (const std::exception &e) {
        failure = e.what();
    }
    // A "Cancel" that came after the last column has lost nothing: the chart is whole.
    const bool whole = failure.empty() && run_->Workers.Complete();
    run_.reset();
    if (whole) {
        // The new chart replaces the one put aside, and the contours traced from that.
        depth::TMatSingle grid = std::exchange(Project.InterpResultArray, depth::TMatSingle());
        Project.DiscardChart();
        Project.InterpResultArray = std::move(grid);
        Project.KeepChart();
        if (Project.ChartFrame.Metric() && udSmoothingRuns->value() > 0)
            ShowStep("Smoothing the chart");
        Project.Smooth(udSmoothingRuns->value());
        coverage_ = depth::TMatSingle();
        chartBefore_.reset();
        InterpLoaded = true;
        NoChartBecause("");
    } else {
        const bool before = chartBefore_ != nullptr;
        PutChartBack();
        if (!failure.empty())
            SetStatus(0, before ? "Interpolation failed: the chart made before is shown"
                                : "Interpolation failed: no chart was made");
        else
            SetStatus(0, before ? "Interpolation cancelled: the chart made before is shown"
                                : "Interpolation cancelled: no chart was made");
    }
    // Hidden before the chart is drawn: the image is back at its full size then.
    SetRunning(false);
    btnInterpolate->setEnabled(true);
    tbInterpolateThrds->SetSelEnd(0);
    // A window left free by a metric grid may have changed size during the run: the map
    // follows it now that the masks are no longer the workers'.
    if (GPXView.Width() != GPXImage->width() || GPXView.Height() != GPXImage->height())
        GPXImageResize();
    if (InterpLoaded) {
        if (Project.ChartFrame.Metric())
            ShowStep("Drawing the chart");
        DrawInterpolatedImage();
        for (QPushButton *b :
             {btnInterpolSaveBMP, btnActionISOChart, btnIsoMap, btnExportGrid, btnExportKMZ,
              btnExportMBTiles, btnPrint, btnSavePDF, btnLakeStatistics})
            b->setEnabled(true);
        RefreshLakeStatistics();
    } else {
        RefreshInterpolatedImage(); // the band preview again
    }
    if (whole && Project.ChartFrame.Metric())
        SetStatus(0, "Interpolation done: " + support::GroupThousands(ChartFrame.Width) + " x " +
                         support::GroupThousands(ChartFrame.Height) + " cells of " +
                         support::FloatToStrG15(ChartFrame.CellMetres) + " m" +
                         (cellReason_.empty() ? "" : " (" + cellReason_ + ")"));
    else if (whole)
        SetStatus(0, "Interpolation done");
    if (!failure.empty())
        Dialogs->Error(failure);
}

void TForm1::closeEvent(QCloseEvent *e) {
    if (!MayDiscardChanges()) {
        e->ignore();
        return;
    }
    // The workers read the grid, the masks and the samples: stop them and wait for them
    // before any of it goes away.
    if (Interpolating()) {
        run_->Workers.Cancel();
        run_->Workers.Wait();
        runProgress_->stop();
        run_.reset();
        PutChartBack();
        SetRunning(false);
        btnInterpolate->setEnabled(true);
    }
    QMainWindow::closeEvent(e);
}

void TForm1::DrawInterpolatedImage() {
    if (!InterpLoaded)
        return;
    if (ChartFrame.Metric()) {
        // One pixel per cell, whatever the window: the page shows it scaled into the image,
        // and a redraw of the same chart (colours, coverage) keeps the user's zoom.
        QImage chart(ChartFrame.Width, ChartFrame.Height, QImage::Format_ARGB32);
        output::DrawInterpolatedImage(
            chart, InterpResultArray, ChartMask, FGradient(), Project.ChartShorelines,
            0xFF000000u | ((clShallowWater & 0xFF) << 16) | (clShallowWater & 0xFF00) |
                ((clShallowWater >> 16) & 0xFF));
        ShadeChart(chart);
        if (cbCoverage->isChecked())
            output::DrawUncoveredCells(
                chart, output::UncoveredCells(Coverage(), ChartMask, udCoverage->value()),
                output::TCoverageStyle::Hatched);
        InterpolatedImage->Layers.clear();
        InterpolatedImage->SetPicture(std::move(chart), true);
        UpdateActions(); // View's items act on the picture
        return;
    }
    InterpolatedImage->ClearPicture();
    InterpolatedImage->Layers.clear();
    output::DrawInterpolatedImage(InterpolatedImage->Control.Bitmap, InterpResultArray, ChartMask,
                                  FGradient(), Project.ChartShorelines,
                                  0xFF000000u | ((clShallowWater & 0xFF) << 16) |
                                      (clShallowWater & 0xFF00) | ((clShallowWater >> 16) & 0xFF));
    ShadeChart(InterpolatedImage->Control.Bitmap);
    if (cbCoverage->isChecked())
        output::DrawUncoveredCells(
            InterpolatedImage->Control.Bitmap,
            output::UncoveredCells(Coverage(), ChartMask, udCoverage->value()),
            output::TCoverageStyle::Hatched);
    InterpolatedImage->update();
}

void TForm1::ShadeChart(QImage &chart) const {
    if (!cbHillshade->isChecked() || !InterpLoaded)
        return;
    const output::THillshadeLight light;
    const depth::TMatSingle shade =
        output::Hillshade(InterpResultArray, ChartMask, ChartFrame, Project.ChartMaxDepth, light,
                          output::DefaultExaggeration(ChartFrame, Project.ChartMaxDepth),
                          tbInterpolateThrds->value());
    output::BlendHillshade(chart, shade, ChartMask, light);
}

const QImage &TForm1::ChartImage() const {
    return InterpolatedImage->HasPicture() ? InterpolatedImage->Picture()
                                           : InterpolatedImage->Control.Bitmap;
}

const depth::TMatSingle &TForm1::Coverage() {
    if (coverage_.Empty()) {
        // The soundings only: the shore samples would make every shore measured.
        coverage_ = output::SoundingDistance(ChartFrame, Project.Soundings());
    }
    return coverage_;
}

void TForm1::btnExportGridClick() {
    if (!InterpLoaded)
        return;
    std::optional<std::string> path = Dialogs->SaveFile("Export grid", "GeoTIFF|*.tif", "tif");
    if (!path || !app::MayOverwrite(*Dialogs, *path))
        return;
    output::WriteGridGeoTIFF(*path, InterpResultArray, ChartMask, ChartFrame, Project.ChartMaxDepth,
                             Coverage());
    SetStatus(0, "Saved " + support::FileNameOf(*path));
}

void TForm1::btnExportKMZClick() {
    if (!InterpLoaded)
        return;
    std::optional<std::string> path =
        Dialogs->SaveFile("Export KMZ", "Google Earth overlay|*.kmz", "kmz");
    if (!path || !app::MayOverwrite(*Dialogs, *path))
        return;
    output::WriteKMZ(*path, ExportChartImage(), ChartMask, ChartFrame, Project.ChartContours());
    SetStatus(0, "Saved " + support::FileNameOf(*path));
}

void TForm1::btnExportMBTilesClick() {
    if (!InterpLoaded)
        return;
    std::optional<std::string> path =
        Dialogs->SaveFile("Export map tiles", "Map tiles for phones|*.mbtiles", "mbtiles");
    if (!path || !app::MayOverwrite(*Dialogs, *path))
        return;
    const std::string name = support::FileNameOf(*path);
    output::WriteMBTiles(*path, ExportChartImage(), ChartMask, ChartFrame,
                         name.substr(0, name.rfind('.')));
    SetStatus(0, "Saved " + name);
}

QImage TForm1::ExportChartImage() {
    QImage chart(ChartFrame.Width, ChartFrame.Height, QImage::Format_ARGB32);
    output::DrawInterpolatedImage(chart, InterpResultArray, ChartMask, FGradient(),
                                  Project.ChartShorelines);
    ShadeChart(chart);
    if (cbCoverage->isChecked())
        output::DrawUncoveredCells(
            chart, output::UncoveredCells(Coverage(), ChartMask, udCoverage->value()),
            output::TCoverageStyle::Hatched);
    if (cbLabels->isChecked())
        output::DrawContoursAndLabels(chart, Project.ChartContours(), ChartFrame, Unit());
    return chart;
}

QImage TForm1::PrintChartImage() const {
    QImage chart(ChartFrame.Width, ChartFrame.Height, QImage::Format_ARGB32);
    output::DrawInterpolatedImage(chart, InterpResultArray, ChartMask, FGradient(),
                                  Project.ChartShorelines, 0); // the page draws its own shore
    ShadeChart(chart);
    return chart;
}

output::TPrintText TForm1::PrintText() {
    output::TPrintText text;
    std::string offered = "Depth chart";
    if (!Project.Surveys.empty()) {
        offered = Project.Surveys.front().Name;
        offered = offered.substr(0, offered.rfind('.'));
    }
    text.Title = Dialogs->InputBox("Print", "Title of the chart:", offered);
    text.Unit = Unit();
    text.Date = QDate::currentDate().toString(Qt::ISODate).toStdString();
    text.SoundingDates = pipeline::SoundingDatesText(Project.Surveys);
    text.Statistics = output::PrintedStatistics(Project.LakeStatistics(1), text.Unit);
    return text;
}

void TForm1::PaintPrint(QPrinter &printer, const output::TPrintText &text) {
    printer.setFullPage(true); // the layout keeps its own margins from the paper's edge
    const output::TPrintLayout layout = output::LayoutPage(
        ChartFrame, printer.pageLayout().fullRect(QPageLayout::Point).size(), text.Unit);
    const QImage chart = PrintChartImage();
    QPainter painter(&printer);
    const double pointsToDevice = printer.resolution() / 72.0;
    painter.scale(pointsToDevice, pointsToDevice);
    output::PaintChartPage(painter, layout,
                           {chart, ChartMask, ChartFrame, Project.ChartShorelines,
                            Project.ChartContours(), FGradient(), Project.ChartMaxDepth},
                           text);
}

namespace {

// A4, or letter where the system measures in inches; sideways for a lake wider than tall.
output::TPaper LocalPaper() {
    return QLocale().measurementSystem() == QLocale::ImperialUSSystem ? output::TPaper::Letter
                                                                      : output::TPaper::A4;
}
bool Wide(const mapview::TViewport &frame) {
    const output::TRasterBounds b = output::RasterBounds(frame);
    const support::TDegreeMetres m = support::EllipsoidDegreeMetres((b.North + b.South) / 2);
    return (b.East - b.West) * m.Longitude > (b.North - b.South) * m.Latitude;
}

} // namespace

void TForm1::btnPrintClick() {
    if (!InterpLoaded)
        return;
    const output::TPrintText text = PrintText();
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageSize(QPageSize(output::PageSizeOf(LocalPaper())));
    printer.setPageOrientation(Wide(ChartFrame) ? QPageLayout::Landscape : QPageLayout::Portrait);
    printer.setDocName(QString::fromStdString(text.Title));
    QPrintPreviewDialog preview(&printer, this);
    preview.setObjectName("PrintPreview");
    connect(&preview, &QPrintPreviewDialog::paintRequested, this,
            [&](QPrinter *p) { Guarded([&] { PaintPrint(*p, text); }); });
    if (ShowPrintPreview)
        ShowPrintPreview(preview, printer);
    else
        preview.exec();
}

void TForm1::btnSavePDFClick() {
    if (!InterpLoaded)
        return;
    std::optional<std::string> path = Dialogs->SaveFile("Save PDF", "PDF|*.pdf", "pdf");
    if (!path || !app::MayOverwrite(*Dialogs, *path))
        return;
    const output::TPrintText text = PrintText();
    const QImage chart = PrintChartImage();
    const output::TPrintLayout layout =
        output::WriteChartPDF(*path,
                              {chart, ChartMask, ChartFrame, Project.ChartShorelines,
                               Project.ChartContours(), FGradient(), Project.ChartMaxDepth},
                              text, LocalPaper(), Wide(ChartFrame));
    SetStatus(0, "Saved " + support::FileNameOf(*path) + " at " + output::ScaleText(layout.Scale));
}

void TForm1::InterpolatedImageMouseMove(QMouseEvent *e) {
    if (!FileLoaded)
        return;
    QPoint p = MousePixel(e);
    if (InterpolatedImage->HasPicture()) {
        // A metric chart is shown through the page's zoom and pan: the cell under the mouse,
        // placed by the chart's frame (during a run the picture is the chart made before).
        const QPointF cell = InterpolatedImage->ToPicture(e->position());
        p = QPoint(static_cast<int>(std::floor(cell.x())), static_cast<int>(std::floor(cell.y())));
        if (!InterpLoaded) {
            if (chartBefore_)
                ShowPosition(chartBefore_->Frame, p);
            return;
        }
    }
    const std::int32_t x = p.x(), y = p.y();
    ShowPosition(InterpLoaded ? ChartFrame : GPXView.Viewport(), p);
    if (!InterpLoaded)
        return;
    if (ChartMask.InRaster(x, y) && ChartMask.Get(x, y) && x < InterpResultArray.Width() &&
        y < InterpResultArray.Height()) {
        // The grid holds depth / MaxDepth of its run; shown in metres like the sample read-out.
        const double cm = static_cast<double>(InterpResultArray[x][y]) * Project.ChartMaxDepth;
        if (Unit() == depth::TDepthUnit::Metres)
            SetStatus(0, "Depth: " + support::FloatToStrF(cm / 100.0, 4, 2) + " m");
        else
            SetStatus(0,
                      "Depth: " +
                          support::FloatToStrF(depth::CmToUnit(cm, depth::TDepthUnit::Feet), 4, 2) +
                          " ft");
    } else {
        SetStatus(0, "undiscovered area...");
    }
}

void TForm1::SaveImage(const QImage &shown, bool legend, const mapview::TViewport *frame) {
    if (!FileLoaded)
        return;
    std::optional<std::string> path =
        Dialogs->SaveFile("Save image", "Bitmap Image|*.bmp|JPEG Image|*.jpg", "bmp");
    if (!path)
        return;
    if (!app::MayOverwrite(*Dialogs, *path))
        return;
    const QImage image =
        legend && frame
            ? output::AddLegend(shown, FGradient(), Project.ChartMaxDepth, *frame, Unit(),
                                QDate::currentDate().toString(Qt::ISODate).toStdString())
            : shown;
    try {
        support::SaveImage(*path, reinterpret_cast<const std::uint32_t *>(image.constBits()),
                           image.width(), image.height(),
                           static_cast<std::size_t>(image.bytesPerLine()) / 4);
        SetStatus(0, SavedImageText(*path, image.width(), image.height()));
    } catch (const support::UnsupportedExtension &e) {
        Dialogs->Error(e.what(), support::BoxButton::Cancel);
    }
}

void TForm1::btnActionISOChartClick() {
    ShowPage(TabHTBuilder, true);
    PageControl->setCurrentWidget(TabHTBuilder);
}

} // namespace app
