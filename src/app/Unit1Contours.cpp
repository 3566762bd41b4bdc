// The "Contour Builder" page: tracing the contours, the contour view with its navigation,
// and the exports (HT files, GPX, image) and "Make HT File..." of the project page.
#include "app/Unit1.h"

#include "app/ChangeSaveOrder.h"
#include "app/SaveDialogs.h"
#include "app/UnitExportForm.h"
#include "depth/MovingSquares.h"
#include "output/ContourExport.h"
#include "output/DepthChart.h"
#include "output/UnitExport.h"
#include "support/Error.h"
#include "support/FilePath.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabWidget>

namespace app {

// Wires the Contour Builder page. Each handler except the zoom button's runs inside Guarded, so an
// exception it raises becomes an error box and the window carries on. ShowSaveOrder and
// ShowUnitExport are set here to the modal dialogs, and tests replace them with scripts.
void TForm1::ConnectContourPage() {
    ShowSaveOrder = [this](output::TChangeSaveOrder &order) {
        TChangeSaveOrderForm dialog(order, this);
        dialog.exec();
    };
    connect(btnIsoMap, &QPushButton::clicked, this, [this] { Guarded([&] { btnIsoMapClick(); }); });
    connect(btnCreateHT, &QPushButton::clicked, this,
            [this] { Guarded([&] { btnCreateHTClick(); }); });
    connect(btnExportUnit, &QPushButton::clicked, this,
            [this] { Guarded([&] { btnExportUnitClick(); }); });
    ShowUnitExport = [](TUnitExportForm &form) { return form.exec() == QDialog::Accepted; };
    connect(btnIsoSaveGPX, &QPushButton::clicked, this,
            [this] { Guarded([&] { btnIsoSaveGPXClick(); }); });
    // The frame is read from the contour view as it is drawn now, so the legend's scale bar
    // matches the picture being saved.
    connect(btnIsoSaveBMP, &QPushButton::clicked, this, [this] {
        Guarded([&] {
            const mapview::TViewport frame = IsoView.Viewport();
            SaveImage(IsoImage->Control.Bitmap, cbIsoLegend->isChecked(), &frame);
        });
    });
    connect(btnActionHTFile, &QPushButton::clicked, this,
            [this] { Guarded([&] { btnActionHTFileClick(); }); });
    connect(btnHtFit, &QPushButton::clicked, this, [this] { Guarded([&] { btnHtFitClick(); }); });
    connect(btnHtZoom, &QPushButton::clicked, this, [this] { btnHtZoomClick(); });
    IsoImage->setCursor(Qt::SizeAllCursor);
    IsoImage->OnMouseDown = [this](QMouseEvent *e) { Guarded([&] { IsoImageMouseDown(e); }); };
    IsoImage->OnMouseMove = [this](QMouseEvent *e) { Guarded([&] { IsoImageMouseMove(e); }); };
    IsoImage->OnMouseUp = [this](QMouseEvent *e) { Guarded([&] { IsoImageMouseUp(e); }); };
    IsoImage->OnResize = [this] { Guarded([&] { IsoImageResize(); }); };
}

// Binds IsoView to IsoData and to the image's bitmap, sizes it to the widget, then fits the
// bounding box to every contour. IsoLoaded set here is what Fit, Zoom, the mouse moves and the
// resize handler check first.
void TForm1::UpdateIsoImage() {
    IsoView.GPXd = &IsoData;
    IsoLoaded = true;
    IsoView.MaxDepth = MaxDepth;
    IsoView.Image = &IsoImage->Control;
    IsoView.SetWidth(IsoImage->width());
    IsoView.SetHeight(IsoImage->height());
    // The contours of a metric chart keep its aspect, true at the lake's latitude; anything
    // else is drawn as the project map draws it.
    IsoView.LonFactor =
        InterpLoaded && ChartFrame.Metric() ? ChartFrame.LonFactor : mapview::TGPXDraw::k;
    IsoView.ResetBBox(true, true);
    IsoView.Redraw();
}

void TForm1::btnIsoMapClick() {
    btnIsoMap->setEnabled(false);
    IsoView.Clear();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Restores the button and the cursor when the block ends, including when TraceContours throws.
    // Without it a failed trace would leave the button greyed and the wait cursor stuck.
    struct Finally {
        TForm1 &f;
        ~Finally() {
            f.btnIsoMap->setEnabled(true);
            QApplication::restoreOverrideCursor();
        }
    };
    {
        Finally done{*this};
        // Only a metric chart gets the step in the status bar, so only it needs the page's message
        // put back afterwards.
        if (ChartFrame.Metric())
            ShowStep("Tracing the contours", "Contour Builder");
        // Start and step go in as the boxes' text. Each level is coloured by the gradient at a
        // fraction o of the depth range, and the trace also draws into the Debug page's bitmap.
        depth::TContourSummary summary = Project.TraceContours(
            edtIsoStart->text().toStdString(), edtIsoStep->text().toStdString(),
            &imgDebug->Control.Bitmap, [this](float o) { return FGradient().ColorAt(o); }, Unit());
        lblNumIsoTracks->setText(QString::fromStdString(summary.NumIsoTracksText()));
        lblGeneratedPoints->setText(QString::fromStdString(summary.GeneratedPointsText()));
        if (ChartFrame.Metric()) // the step is done: the page's word again
            SetStatus(0, "Create a HT track of the ISO chart to upload");
    }
    // Zoom mode is dropped before the new contours are fitted, so the view starts in move mode.
    LeaveIsoMouseMode();
    UpdateIsoImage();
    IsoView.ResetBBox(true, true);
    IsoView.Redraw();
    // After a trace every export and both navigation buttons are usable.
    for (QPushButton *b :
         {btnIsoSaveBMP, btnIsoSaveGPX, btnCreateHT, btnExportUnit, btnHtFit, btnHtZoom})
        b->setEnabled(true);
    ShowPage(TabHTBuilder, true);
}

void TForm1::btnCreateHTClick() {
    THTDialogExport exporter(*Dialogs, [this](const std::string &l) { Log(l); });
    exporter.TrackName = edtTrackName->text().toStdString();
    // The proposing save dialog is used only with the real dialogs. Scripted dialogs keep the
    // exporter's default save so tests can answer it.
    if (Dialogs == &qtDialogs_) // the real dialog proposes 000.ht, 001.ht, ...
        exporter.SaveFileAs = [this](const std::string &title, const std::string &filter,
                                     const std::string &ext, const std::string &proposed) {
            return qtDialogs_.SaveFileProposing(title, filter, ext, proposed);
        };
    app::btnCreateHTClick(IsoData, exporter, *Dialogs, cbManualOrder->isChecked(), ShowSaveOrder);
    lblWritePoints->setText("# Written: " + QString::number(exporter.Written.size()) + " files, " +
                            QString::number(exporter.PointsWritten) + " points");
    // When nothing was written (for example the first save was cancelled), the status bar keeps
    // its text.
    if (!exporter.Written.empty())
        SetStatus(0, SavedHTText(exporter.Written, exporter.PointsWritten));
}

void TForm1::btnExportUnitClick() {
    TUnitExportForm form("Lake", this);
    if (!ShowUnitExport(form))
        return;
    output::TUnitExportOptions o = form.Options();
    o.Unit = Unit();
    o.TrackName = edtTrackName->text().toStdString();
    // This image stays null unless the brand is Garmin, since only a Garmin export turns the chart
    // into map tiles.
    QImage chart; // the tiles of a Garmin map: the chart as shown, at the grid's size
    if (o.Brand == output::TUnitBrand::Garmin) {
        // An error thrown here reaches Guarded, which shows it in an error box.
        if (!InterpLoaded)
            throw support::Error("A Garmin custom map is made of the chart: make the chart on the "
                                 "Interpolator page first.");
        chart = QImage(ChartFrame.Width, ChartFrame.Height, QImage::Format_ARGB32);
        output::DrawInterpolatedImage(chart, InterpResultArray, ChartMask, FGradient(),
                                      Project.ChartShorelines);
        ShadeChart(chart);
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    output::TUnitExport e;
    // The wait cursor is restored before the exception goes on to Guarded. Otherwise it would stay
    // over the error box.
    try {
        e = output::ExportForUnit(o, chart, ChartMask, ChartFrame, IsoData);
    } catch (...) {
        QApplication::restoreOverrideCursor();
        throw;
    }
    QApplication::restoreOverrideCursor();
    // Each written path goes on its own line under the summary in the information box.
    std::string files;
    for (const std::string &f : e.Files)
        files += "\n" + f;
    Dialogs->Information(output::UnitExportText(e) + files);
    SetStatus(0, output::UnitExportText(e));
}

void TForm1::btnIsoSaveGPXClick() {
    std::vector<std::string> files;
    if (!app::btnIsoSaveGPXClick(IsoData, FileLoaded, *Dialogs, Unit(), &files,
                                 edtTrackName->text().toStdString()))
        return;
    // One file that is not .ht is reported with its track and point counts. Anything else is
    // treated as a set of HT files, for example two .ht files give HTFilesWrittenText.
    if (files.size() == 1 && support::LowerExtension(files.front()) != ".ht")
        SetStatus(0, SavedText(files.front(), IsoData));
    else
        SetStatus(0, output::HTFilesWrittenText(files));
}

void TForm1::btnActionHTFileClick() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The project's tracks are added to the contours already in IsoData, and the view then refits
    // to all of them.
    Project.AppendTracksToContours();
    UpdateIsoImage();
    ShowPage(TabHTBuilder, true);
    PageControl->setCurrentWidget(TabHTBuilder);
    QApplication::restoreOverrideCursor();
    // Only the HT and unit exports and the navigation are enabled here; the image and GPX saves
    // keep their state.
    for (QPushButton *b : {btnCreateHT, btnExportUnit, btnHtFit, btnHtZoom})
        b->setEnabled(true);
}

void TForm1::btnHtFitClick() {
    if (!IsoLoaded)
        return;
    IsoView.ResetBBox(true, true);
    IsoView.Redraw();
}

void TForm1::LeaveIsoMouseMode() {
    IsoView.MouseMode = mapview::mmMove;
    IsoImage->setCursor(Qt::SizeAllCursor);
    btnHtZoom->setDown(false);
}

void TForm1::btnHtZoomClick() {
    if (!IsoLoaded)
        return;
    // In zoom mode the next left-button drag draws a rectangle instead of panning, and setDown
    // shows the button held in.
    IsoView.MouseMode = mapview::mmZoom;
    IsoImage->setCursor(Qt::CrossCursor);
    btnHtZoom->setDown(true);
}

void TForm1::IsoImageMouseDown(QMouseEvent *e) {
    if (!FileLoaded)
        return;
    // The pressed pixel becomes the anchor that panning and the zoom rectangle measure from.
    IsoView.MouseX = MousePixel(e).x();
    IsoView.MouseY = MousePixel(e).y();
}

void TForm1::IsoImageMouseMove(QMouseEvent *e) {
    const QPoint p = MousePixel(e);
    const std::int32_t x = p.x(), y = p.y();
    if (!IsoLoaded)
        return;
    // The position read-out follows the mouse with or without a button held.
    ShowPosition(IsoView.Viewport(), p);
    if (!(e->buttons() & Qt::LeftButton))
        return;
    if (IsoView.MouseMode == mapview::mmMove) {
        IsoView.MoveMouseTo(x, y);
        IsoView.Redraw();
    } else if (IsoView.MouseMode == mapview::mmZoom) {
        // Redrawing first wipes the previous rectangle, so only the current one from the anchor
        // shows.
        IsoView.Redraw();
        IsoView.DrawMouseSelectionRectTo(x, y, mapview::kSelectedColor);
    }
}

void TForm1::IsoImageMouseUp(QMouseEvent *e) {
    const std::int32_t x = MousePixel(e).x(), y = MousePixel(e).y();
    if (IsoView.MouseMode == mapview::mmZoom) {
        // Holding Alt keeps zoom mode so another rectangle can be drawn straight away.
        if (!(e->modifiers() & Qt::AltModifier))
            LeaveIsoMouseMode();
        IsoView.ZoomMouseTo(x, y);
        IsoView.Redraw();
    } else if (IsoView.MouseMode != mapview::mmMove) {
        LeaveIsoMouseMode();
        IsoView.Redraw();
    }
}

void TForm1::IsoImageResize() {
    // Black fill first, so an image with no contours yet shows black at its new size.
    IsoImage->Control.Bitmap.fill(QColor::fromRgba(0xFF000000));
    if (!IsoLoaded)
        return;
    IsoImage->Control.Bitmap.fill(QColor::fromRgba(IsoView.Options.BackGroundColor));
    // The viewport follows the widget's new size before the redraw, or the contours would be drawn
    // for the old size.
    IsoView.Resize(mapview::TRect{0, 0, IsoImage->width(), IsoImage->height()});
    IsoView.Redraw();
}

} // namespace app
