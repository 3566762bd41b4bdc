// Makes the pictures of the user guide from the real program: start-up, the sample lake
// loaded, the project editing dialog in use, the band preview, the depth chart, the
// contours, the save-order dialog, the colour model editor, a chart on a metric grid and its
// lake statistics, the surveys and a survey plan through their gaps, the export for a unit
// and a tile of the Garmin map it writes, a chart in shaded relief;
// with SPIKY_DIR (shore.gpx and spiky.gpx of bench/make_spiky_lake.py) the spikes "Find
// Spikes" flags there, under review.
// usage: depthwright-screenshots LAKE_DIR OUT_DIR [SPIKY_DIR]
#include "app/ChangeSaveOrder.h"
#include "app/ChartQualityView.h"
#include "app/ColorModelEditor.h"
#include "app/EditProject.h"
#include "app/LakeStatisticsView.h"
#include "app/SurveyPlanForm.h"
#include "app/SurveysDialog.h"
#include "app/Unit1.h"
#include "app/UnitExportForm.h"
#include "output/Legend.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <cpl_vsi.h>
#include <gdal.h>

#include <iostream>

namespace {
void Settle() {
    for (int i = 0; i < 10; ++i)
        QApplication::processEvents();
}
// A picture stored in a zip archive (a KMZ), read as the unit reads it.
QImage ZipImage(const std::string &zip, const std::string &entry) {
    VSILFILE *f = VSIFOpenL(("/vsizip/" + zip + "/" + entry).c_str(), "rb");
    if (!f)
        return {};
    QByteArray bytes;
    char buffer[65536];
    for (std::size_t n; (n = VSIFReadL(buffer, 1, sizeof buffer, f)) > 0;)
        bytes.append(buffer, static_cast<qsizetype>(n));
    VSIFCloseL(f);
    return QImage::fromData(bytes);
}
// A PDF's page as GDAL renders it, `dpi` dots to the inch.
QImage PdfPage(const std::string &pdf, int dpi) {
    GDALAllRegister();
    const std::string option = "DPI=" + std::to_string(dpi);
    const char *options[] = {option.c_str(), nullptr};
    GDALDatasetH ds = GDALOpenEx(pdf.c_str(), GDAL_OF_RASTER, nullptr, options, nullptr);
    if (!ds)
        return {};
    QImage page(GDALGetRasterXSize(ds), GDALGetRasterYSize(ds), QImage::Format_RGB888);
    for (int band = 1; band <= 3; ++band)
        if (GDALRasterIO(GDALGetRasterBand(ds, band), GF_Read, 0, 0, page.width(), page.height(),
                         page.bits() + band - 1, page.width(), page.height(), GDT_Byte, 3,
                         page.bytesPerLine()) != CE_None)
            page = QImage();
    GDALClose(ds);
    return page;
}
} // namespace

int main(int argc, char **argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName("Sonderline");
    if (argc < 3) {
        std::cerr << "usage: depthwright-screenshots LAKE_DIR OUT_DIR [SPIKY_DIR]\n";
        return 2;
    }
    const QString lake = argv[1], out = argv[2];
    QDir().mkpath(out);
    app::TForm1 form;
    app::ScriptedDialogs dialogs; // nothing is asked of the user here
    form.SetDialogs(&dialogs);
    app::TEditProjectForm edit(form);
    form.EditProjectForm = &edit;
    form.show();
    Settle();
    form.grab().save(out + "/startup.png");

    std::vector<std::string> files;
    for (const QString &f : QDir(lake).entryList({"*.gpx"}, QDir::Files, QDir::Name))
        files.push_back(QDir(lake).filePath(f).toStdString());
    form.AddFiles(files);
    Settle();
    form.grab().save(out + "/project-map.png");

    edit.show();
    edit.move(form.geometry().topRight() - QPoint(320, -60));
    Settle();
    QTreeWidgetItem *tracks = edit.tvItems->topLevelItem(0)->child(0);
    edit.tvItems->setCurrentItem(tracks->child(tracks->childCount() - 1)->child(2));
    edit.btnDeleteSampleClick();
    const mapview::TGPXDraw &view = form.GPXView;
    const model::TGPXwpt *p = form.GPXdata.trk.Last()->Get(2)->Get(40);
    QMouseEvent move(QEvent::MouseMove, QPointF(view.LoToX(p->Longitude), view.LaToY(p->Latitude)),
                     QPointF(), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(form.GPXImage, &move);
    Settle();
    QPixmap both = form.grab();
    {
        QPainter painter(&both);
        painter.drawPixmap(both.width() - edit.width() - 20, 60, edit.grab());
    }
    both.save(out + "/edit-project.png");
    edit.btnDeleteSampleClick(); // leave the mode
    edit.hide();

    // The interpolator page with the band preview, then the finished chart and its read-out.
    form.btnActionInterpolateClick();
    Settle();
    form.grab().save(out + "/band-preview.png");
    form.btnInterpolateClick();
    while (form.Interpolating())
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    Settle();
    const model::TGPXwpt *deep = form.GPXdata.trk.Last()->Get(5)->Get(60);
    QMouseEvent over(QEvent::MouseMove,
                     QPointF(view.LoToX(deep->Longitude), view.LaToY(deep->Latitude)), QPointF(),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(form.InterpolatedImage, &over);
    Settle();
    form.grab().save(out + "/depth-chart.png");

    // The chart with its legend as "Save Image..." writes it, and the coverage view with the
    // export controls.
    output::AddLegend(form.InterpolatedImage->Control.Bitmap, form.FGradient(),
                      form.Project.ChartMaxDepth, form.ChartFrame, depth::TDepthUnit::Metres,
                      "2026-12-11")
        .save(out + "/chart-legend.png");
    form.cbLegend->setChecked(true);
    form.udCoverage->setValue(15);
    form.cbCoverage->setChecked(true);
    Settle();
    form.grab().save(out + "/coverage.png");
    form.cbCoverage->setChecked(false);

    // Contours, the save-order dialog of "Seperate by Depth", the colour model editor.
    form.btnActionISOChartClick();
    form.btnIsoMapClick();
    Settle();
    form.grab().save(out + "/contours.png");

    // "Export for Unit..." for a Garmin unit, and a tile of the custom map it wrote.
    QTemporaryDir card;
    form.ShowUnitExport = [&](app::TUnitExportForm &unit) {
        unit.edCard->setText(card.path());
        unit.show();
        Settle();
        unit.grab().save(out + "/unit-export.png");
        return true;
    };
    form.btnExportUnit->click();
    const QImage tile = ZipImage(card.filePath("Garmin/CustomMaps/Lake.kmz").toStdString(),
                                 "files/tile-000-000.jpg");
    tile.copy(tile.width() / 4, tile.height() / 4, 640, 420).save(out + "/garmin-tile.png");
    // The chart on paper: Qt's print preview, and the A4 page "Save PDF..." writes.
    form.ShowPrintPreview = [&](QPrintPreviewDialog &preview, QPrinter &) {
        preview.resize(1100, 820);
        preview.show();
        Settle();
        preview.grab().save(out + "/print-preview.png");
        preview.hide();
    };
    dialogs.inputAnswers = {std::string("Sample Lake")};
    form.btnPrint->click();
    dialogs.saveAnswers = {card.filePath("lake.pdf").toStdString()};
    dialogs.inputAnswers = {std::string("Sample Lake")};
    form.btnSavePDF->click();
    PdfPage(card.filePath("lake.pdf").toStdString(), 110).save(out + "/print-a4.png");
    output::TChangeSaveOrder order;
    order.AddTrackNames(form.IsoData);
    app::TChangeSaveOrderForm saveOrder(order, &form);
    saveOrder.show();
    Settle();
    saveOrder.grab().save(out + "/save-order.png");
    saveOrder.hide();
    form.ColorModelEditorForm->show();
    Settle();
    form.ColorModelEditorForm->grab().save(out + "/color-editor.png");
    form.ColorModelEditorForm->hide();

    // The chart on a grid of 2 m cells over the whole lake, radii in metres about half the
    // track spacing: the page shows it fitted into the window.
    form.PageControl->setCurrentWidget(form.TabInterpolator);
    form.cbGrid->setCurrentIndex(app::TForm1::gcCellSize);
    form.udCellSize->setValue(2.0);
    form.udExtrapolationMetres->setValue(150);
    form.udDontCareMetres->setValue(300);
    form.btnInterpolateClick();
    while (form.Interpolating())
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    Settle();
    form.grab().save(out + "/metric-chart.png");
    // The same chart in shaded relief.
    form.cbHillshade->setChecked(true);
    Settle();
    form.grab().save(out + "/shaded-chart.png");
    form.cbHillshade->setChecked(false);

    // "Lake Statistics" of that chart, with the lake lowered by a metre beside today's.
    form.btnLakeStatisticsClick();
    form.LakeStatisticsView->udLevel->setValue(-1);
    Settle();
    form.LakeStatisticsView->grab().save(out + "/lake-statistics.png");
    form.LakeStatisticsView->hide();

    // "Tune" on cells of 10 m: every method tried, the table of their errors, and the chart
    // made with the least.
    form.udCellSize->setValue(10.0);
    form.btnTuneClick();
    while (form.Interpolating())
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    Settle();
    form.ChartQualityView->grab().save(out + "/chart-quality.png");
    form.ChartQualityView->hide();
    form.cbMethod->setCurrentIndex(0);
    form.tbInterpolatorStyle->setValue(5);
    form.udSmoothingRuns->setValue(6);
    form.cbGrid->setCurrentIndex(app::TForm1::gcMapWindow);

    // Spikes under review: the lake whose soundings are dense enough to judge, "Find Spikes"
    // pressed, and "Spike >" on the first spike it flagged, beside the dialog.
    if (argc > 3) {
        const QDir spiky(argv[3]);
        dialogs.yesNoAnswers = {true}; // should anything be unsaved
        form.btnStartOverClick();
        form.AddFiles(
            {spiky.filePath("shore.gpx").toStdString(), spiky.filePath("spiky.gpx").toStdString()});
        edit.show();
        const QPoint at(form.width() - edit.width() - 20, 40);
        edit.move(form.mapToGlobal(at));
        Settle();
        edit.btnFindSpikes->click();
        edit.btnNextSpike->click();
        Settle();
        QPixmap spikes = form.grab();
        {
            QPainter painter(&spikes);
            painter.drawPixmap(at, edit.grab());
        }
        spikes.save(out + "/spikes.png");
        edit.hide();
    }

    // Two survey days at their water levels: the surveys dialog after "Estimate Levels".
    dialogs.yesNoAnswers = {true, true}; // discard the flags; take the estimates
    form.btnStartOverClick();
    form.AddFiles({QDir(lake).filePath("shoreline.gpx").toStdString(),
                   QDir(lake).filePath("by-day/soundings-day1.gpx").toStdString(),
                   QDir(lake).filePath("by-day/soundings-day2.gpx").toStdString()});
    form.ShowSurveys = [&](app::TSurveysForm &surveys) {
        surveys.show();
        surveys.btnEstimateClick();
        Settle();
        surveys.grab().save(out + "/surveys.png");
        return false;
    };
    form.btnSurveysClick();

    // The second trip: the lines through the water the first day's soundings left, over the
    // project map, beside the plan dialog.
    form.btnPlanSurveyClick();
    app::TSurveyPlanForm &plan = *form.SurveyPlanForm;
    plan.edSpacing->setValue(50);
    plan.cbOnlyGaps->setChecked(true);
    plan.Replan();
    plan.adjustSize();
    Settle();
    QPixmap planned = form.grab();
    {
        QPainter painter(&planned);
        painter.drawPixmap(planned.width() - plan.width() - 20, 60, plan.grab());
    }
    planned.save(out + "/survey-plan.png");
    plan.close();

    for (const auto &shown : dialogs.shown)
        std::cerr << "shown: " << shown.text << "\n";
    return 0;
}
