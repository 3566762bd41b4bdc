// The main window's project map: adding files, saving the project, fitting and zooming,
// and the mouse on the map in each mouse mode.
#include "app/Unit1.h"

#include "app/EditProject.h"
#include "app/ImportCoordinates.h"
#include "app/JoinDBF.h"
#include "app/SurveyPlanForm.h"
#include "depth/MovingSquares.h"
#include "depth/Units.h"
#include "formats/GPXFile.h"
#include "model/Soundings.h"
#include "pipeline/FormatRegistry.h"
#include "pipeline/ProjectLoader.h"
#include "support/AtomicFile.h"
#include "support/FilePath.h"
#include "support/NumText.h"

#include <QApplication>
#include <QCheckBox>
#include <QEventLoop>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProgressDialog>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cmath>
#include <exception>
#include <filesystem>
#include <optional>
#include <thread>

namespace app {

namespace {

// The hourglass for the lifetime of the guard.
struct WaitCursor {
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

// Runs f on the window's thread: at once when called there, else through the window's
// event queue, waiting for it. What f throws is thrown to the caller.
template <class R, class F> R OnWindowThread(QObject *window, F &&f) {
    if (QThread::currentThread() == window->thread())
        return f();
    std::optional<R> result;
    std::exception_ptr error;
    QMetaObject::invokeMethod(
        window,
        [&] {
            try {
                result = f();
            } catch (...) {
                error = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (error)
        std::rethrow_exception(error);
    return *result;
}

// Files this big are read on a thread of their own while the window shows that it is
// reading: a bar for readers that say how far they are, else a busy bar.
constexpr std::uintmax_t kReadAsideBytes = std::uintmax_t{16} << 20;

int ReadFile(pipeline::TProjectLoader &loader, const std::string &file, QProgressDialog &progress,
             const std::function<void()> &showProgress) {
    std::error_code ec;
    const std::uintmax_t bytes = std::filesystem::file_size(file, ec);
    if (ec || bytes < kReadAsideBytes)
        return loader.LoadFile(file);
    progress.setLabelText(QString::fromStdString("Reading " + support::FileNameOf(file) + " (" +
                                                 std::to_string(bytes >> 20) + " MB)..."));
    progress.setRange(0, 0);
    progress.setCancelButton(nullptr); // until the reader says it can stop
    progress.show();
    int result = -1;
    std::exception_ptr error;
    QEventLoop loop;
    std::thread reader([&] {
        try {
            result = loader.LoadFile(file);
        } catch (...) {
            error = std::current_exception();
        }
        QMetaObject::invokeMethod(
            &loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    });
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &progress, [&] { showProgress(); });
    poll.start(100);
    loop.exec();
    reader.join();
    poll.stop();
    progress.reset();
    if (error)
        std::rethrow_exception(error);
    return result;
}

} // namespace

void TForm1::btnAddFilesClick() {
    try {
        std::vector<std::string> files =
            Dialogs->OpenFiles("Open project...", pipeline::OpenFilter());
        if (!files.empty())
            AddFiles(files);
    } catch (const std::exception &e) {
        Dialogs->Error(e.what());
    }
}

void TForm1::AddFiles(const std::vector<std::string> &files) {
    if (Interpolating())
        return; // a run reads the project; loading waits until it ends
    WaitCursor wait;
    // A big file is read on a thread of its own while this one shows its progress (see
    // below); what the loader asks or logs meanwhile is done here, on the window's thread.
    pipeline::TProjectLoader loader(GPXdata, [this](const std::string &l) {
        OnWindowThread<int>(this, [&] {
            Log(l);
            return 0;
        });
    });
    loader.Options.Read.PrepareShapefile = [this](formats::TShapefile &shp) {
        OnWindowThread<int>(this, [&] {
            Dialogs->Show(shp.Messages); // what the reads found, before the import dialogs
            shp.Messages.clear();
            TImportCoordinatesForm coordinates(shp, *Dialogs, this);
            coordinates.exec();
            TJoinDBFForm table(shp, *Dialogs, this, Unit());
            table.exec();
            return 0;
        });
    };
    // A depth the user types for a segment or file, in the unit shown: "Cancel" gives 0, a
    // text that is not a number fails that file.
    const depth::TDepthUnit unit = Unit();
    const std::string unitText = unit == depth::TDepthUnit::Feet ? "[ft]:" : "[cm]:";
    auto askDepth = [this, unit](const std::string &caption, const std::string &prompt) {
        return OnWindowThread<std::int32_t>(this, [&] {
            const std::string answer = Dialogs->InputBox(caption, prompt, "0");
            if (unit == depth::TDepthUnit::Metres) {
                const std::optional<std::int32_t> v = support::TryStrToInt(answer);
                if (!v)
                    throw std::runtime_error("\"" + answer + "\" is not a valid integer value");
                return *v;
            }
            const std::optional<double> feet = support::TryStrToFloat(answer);
            const double cm = feet ? depth::UnitToCm(*feet, unit) : 0;
            if (!feet || !(std::fabs(cm) < 2e9))
                throw std::runtime_error("\"" + answer + "\" is not a depth in feet");
            return static_cast<std::int32_t>(std::lround(cm));
        });
    };
    loader.InterpolatorEnabled = btnInterpolate->isEnabled();
    // Long reads show their progress; those of a reader that reports it (sonar recordings,
    // big CSV files) can be cancelled, and a cancelled file adds nothing.
    QProgressDialog progress(this);
    progress.setWindowTitle("Add Files...");
    progress.setCancelButtonText("Cancel");
    progress.setRange(0, 1000);
    progress.setMinimumDuration(400);
    // Modal to every window: while a file is read aside, nothing may touch the project.
    progress.setWindowModality(Qt::ApplicationModal);
    progress.setAutoReset(false);
    progress.reset();
    std::string reading;
    std::atomic<std::uint64_t> readDone{0}, readTotal{0};
    std::atomic<bool> readCancelled{false};
    connect(&progress, &QProgressDialog::canceled, this, [&] { readCancelled = true; });
    auto showProgress = [&] {
        const std::uint64_t total = readTotal;
        if (total == 0)
            return; // busy until the reader says how far it is
        if (progress.maximum() == 0) {
            progress.setRange(0, 1000);
            progress.setCancelButtonText("Cancel");
        }
        progress.setLabelText(QString::fromStdString("Reading " + support::FileNameOf(reading)));
        progress.setValue(
            static_cast<int>(std::min<std::uint64_t>(readDone, total) * 1000 / total));
    };
    loader.Options.Read.Progress = [&](std::uint64_t done, std::uint64_t total) {
        readDone = done;
        readTotal = total;
        if (QThread::currentThread() == thread())
            showProgress(); // also handles events
        return !readCancelled;
    };
    // Every chosen file is read, also after one that failed; the failures are named, each
    // with its reason, in one box after the last file.
    std::vector<std::string> failed, emptyFiles;
    std::vector<std::string> addedFiles;
    const int tracksBefore = GPXdata.trk.Count();
    const std::int64_t pointsBefore = model::CountPoints(GPXdata);
    for (const std::string &file : files) {
        // The check boxes count as they stand when each file is read.
        loader.Options.DepthFor = nullptr;
        loader.Options.OffsetFor = nullptr;
        if (cbAddDepth->isChecked())
            loader.Options.DepthFor = [&](const std::string &what) {
                return askDepth("Apply depth to dataset", what + " Depth " + unitText);
            };
        if (cbAddOffset->isChecked())
            loader.Options.OffsetFor = [&](const std::string &what) {
                return askDepth("Add value to dataset", what + " Add Depth " + unitText);
            };
        reading = file;
        readDone = 0;
        readTotal = 0;
        try {
            const int before = GPXdata.trk.Count();
            const int result = ReadFile(loader, file, progress, showProgress);
            if (result == 0 && GPXdata.trk.Count() > before) {
                addedFiles.push_back(support::FileNameOf(file));
                Project.AddFile(file, before, support::FileNameOf(file),
                                [this](const std::string &l) { Log(l); });
            } else if (result == 0) {
                // Read, but nothing in it becomes a shoreline or sounding: say so, and why.
                emptyFiles.push_back(
                    support::FileNameOf(file) + ": nothing added: it holds " +
                    (loader.LeftOut.empty() ? "no tracks" : loader.LeftOut + " and no tracks") +
                    " (only tracks are loaded)");
                Log(emptyFiles.back());
            } else
                failed.push_back(file + (support::FileExists(file) ? "" : ": file not found"));
        } catch (const support::UnsupportedExtension &e) {
            failed.push_back(e.what()); // "File extension not supported: " and the path
        } catch (const std::exception &e) {
            if (readCancelled) // the user's choice, not a fault of the file
                break;
            failed.push_back(file + ": " + e.what());
        }
    }
    progress.reset();
    if (!failed.empty()) {
        std::string text = "Error while loading file.";
        for (const std::string &f : failed)
            text += "\n" + f;
        Dialogs->Error(text);
    }
    for (const std::string &w : loader.Warnings) // damaged files: what was read is kept
        Dialogs->Warning(w);
    if (!emptyFiles.empty())
        SetStatus(0, emptyFiles.front() +
                         (emptyFiles.size() > 1
                              ? " (and " + std::to_string(emptyFiles.size() - 1) + " more)"
                              : ""));
    if (addedFiles.empty())
        return;
    const bool hadChart = InterpLoaded;
    DiscardChart(); // the chart was made without the new tracks
    if (hadChart)
        NoChartBecause("files were added after the chart was made");
    // What was added is shown, also when a later file failed.
    MaxDepth = loader.MaxDepth;
    GPXView.MaxDepth = MaxDepth;
    btnInterpolate->setEnabled(loader.InterpolatorEnabled);
    FileLoaded = true;
    GPXView.GPXd = &GPXdata;
    GPXView.Image = &GPXImage->Control;
    GPXView.SetWidth(GPXImage->width());
    GPXView.SetHeight(GPXImage->height());
    GPXView.ResetBBox(true, true);
    ShowLevelOffsets();
    GPXView.Redraw();
    UpdateStatistics();
    if (EditProjectForm)
        EditProjectForm->RefreshTV();
    for (QPushButton *b : {btnTrkFit, btnTrkZoom, btnTrkZoomIn, btnTrkZoomOut, btnTrkSaveGPX,
                           btnSurveys, btnPlanSurvey})
        b->setEnabled(true);
    UpdateSizeFreeze();
    if (!emptyFiles.empty())
        return;
    std::string names;
    for (const std::string &name : addedFiles)
        names += (names.empty() ? "" : ", ") + name;
    const int tracks = GPXdata.trk.Count() - tracksBefore;
    const std::int64_t points = model::CountPoints(GPXdata) - pointsBefore;
    std::string text =
        "Added " + (addedFiles.size() <= 3 ? names : std::to_string(addedFiles.size()) + " files") +
        ": " + std::to_string(tracks) + (tracks == 1 ? " track, " : " tracks, ") +
        support::GroupThousands(points) + (points == 1 ? " point" : " points");
    // The map is fitted around the points: with no area between them it has no scale and
    // stays black.
    SetStatus(0, GPXView.BBox.Rm > 0 ? text : NoAreaText());
}

std::string TForm1::NoAreaText() {
    return pipeline::NoAreaText();
}

void TForm1::btnTrkSaveGPXClick() {
    Guarded([&] {
        if (!FileLoaded)
            return;
        std::optional<std::string> path =
            Dialogs->SaveFile("Save current project...", "GPX file|*.gpx", "gpx");
        if (!path)
            return;
        const bool exists = support::FileExists(*path);
        if (!app::MayOverwrite(*Dialogs, *path))
            return;
        if (support::LowerExtension(*path) != ".gpx") {
            Dialogs->Error("File extension not supported: " + *path, support::BoxButton::Cancel);
            return;
        }
        if (exists) {
            std::filesystem::path backup(*path);
            backup.replace_extension(".bak");
            // A failed backup is not reported; made atomically, it cannot cost the old one.
            try {
                support::CopyFileAtomically(*path, backup.string());
            } catch (const support::FileError &) {
            }
        }
        // The recorded depths stay in the project unless the user asks for the corrected ones.
        std::unique_ptr<model::TGPX> corrected;
        if (Project.HasLevelOffsets() &&
            Dialogs->AskYesNo("Write the depths corrected by the surveys' level offsets? (No "
                              "writes the depths as recorded.)"))
            corrected = Project.CorrectedCopy();
        formats::TGPXFile writer;
        writer.GPXd = corrected ? corrected.get() : &GPXdata;
        // The surveys and their offsets go with the tracks, to be found again on a load.
        const soundings::TSurveyMarks marks(*writer.GPXd, Project.Surveys, corrected != nullptr);
        writer.ExportGPX(*path);
        SetStatus(0, SavedText(*path, *writer.GPXd));
        Modified = false;
        History.Clear(); // what is saved can no longer be undone
        if (EditProjectForm)
            EditProjectForm->ForgetSpike(); // the points the history held are freed
        Project.ForgetRemovedTracks();
    });
}

void TForm1::btnTrkFitClick() {
    Guarded([&] {
        GPXView.ResetBBox(true, true);
        GPXView.Redraw();
        UpdateStatistics();
    });
}

void TForm1::btnTrkZoomInClick() {
    Guarded([&] {
        GPXView.ZoomIn();
        GPXView.Redraw();
        UpdateStatistics();
    });
}

void TForm1::btnTrkZoomOutClick() {
    Guarded([&] {
        GPXView.ZoomOut();
        GPXView.Redraw();
        UpdateStatistics();
    });
}

void TForm1::SetMouseMode(mapview::TMouseMode mode, QPushButton *button,
                          const std::string &status) {
    if (modeButton_ && modeButton_ != button)
        modeButton_->setStyleSheet("");
    PickToFlag = false; // "Flag Sample..." sets it again after entering its mode
    GPXView.MouseMode = mode;
    GPXImage->setCursor(mode == mapview::mmDeleteTrackPoint ? Qt::PointingHandCursor
                                                            : Qt::CrossCursor);
    button->setStyleSheet("color: red");
    modeButton_ = button;
    SetStatus(0, status);
}

void TForm1::LeaveMouseMode(QPushButton *button) {
    GPXView.MouseMode = mapview::mmMove;
    PickToFlag = false;
    GPXImage->setCursor(Qt::SizeAllCursor);
    if (button)
        button->setStyleSheet("");
    if (modeButton_ == button)
        modeButton_ = nullptr;
}

void TForm1::btnTrkZoomClick() {
    if (GPXView.MouseMode == mapview::mmZoom) {
        LeaveMouseMode(btnTrkZoom);
        SetStatus(0, "");
    } else {
        SetMouseMode(mapview::mmZoom, btnTrkZoom, "Select area to zoom in...");
    }
}

QPoint TForm1::MousePixel(QMouseEvent *e) {
    return {static_cast<int>(e->position().x()), static_cast<int>(e->position().y())};
}

model::TPoint4D2 TForm1::ShowPosition(const mapview::TViewport &frame, QPoint p) {
    model::TPoint4D2 where;
    where.Longitude = frame.XToLo(p.x());
    where.Latitude = frame.YToLa(p.y());
    SetStatus(5, where.Coord());
    return where;
}

void TForm1::GPXImageMouseDown(QMouseEvent *e) {
    if (!FileLoaded)
        return;
    if (SurveyPlanForm && SurveyPlanForm->PicksStart() && e->button() == Qt::LeftButton) {
        const mapview::TViewport frame = GPXView.Viewport();
        const QPoint p = MousePixel(e);
        SurveyPlanForm->SetStart(frame.YToLa(p.y()), frame.XToLo(p.x()));
        return;
    }
    GPXView.MouseX = MousePixel(e).x();
    GPXView.MouseY = MousePixel(e).y();
}

void TForm1::GPXImageMouseMove(QMouseEvent *e) {
    const QPoint p = MousePixel(e);
    const std::int32_t x = p.x(), y = p.y();
    if (!FileLoaded)
        return;
    const model::TPoint4D2 where = ShowPosition(GPXView.Viewport(), p);
    const bool left = e->buttons() & Qt::LeftButton;
    if (left) {
        switch (GPXView.MouseMode) {
        case mapview::mmMove:
            GPXView.MoveMouseTo(x, y);
            GPXView.Redraw();
            break;
        case mapview::mmZoom:
        case mapview::mmCutter:
            GPXView.Redraw();
            GPXView.DrawMouseSelectionRectTo(x, y, mapview::kSelectedColor);
            break;
        default:
            break;
        }
    } else if (e->buttons() == Qt::NoButton && GPXView.MouseMode == mapview::mmDeleteTrackPoint) {
        GPXView.SelectForCutSelected(where);
        GPXView.Redraw();
        if (model::TGPXwpt *p = GPXView.wptSelection) {
            GPXView.DrawPoint4D(p, mapview::kCutPointColor);
            GPXImage->update();
            SetStatus(0,
                      "Delete Point at " + p->Coord() + ", Depth: " + SampleDepthText(p->HBdepth));
        }
    }
}

void TForm1::GPXImageMouseUp(QMouseEvent *e) {
    const QPoint p = MousePixel(e);
    const std::int32_t x = p.x(), y = p.y();
    if (!FileLoaded || Interpolating())
        return;
    // Alt keeps "Zoom Area", "Delete Area..." and "Delete Sample..." on for the next one.
    const bool keep = e->modifiers() & Qt::AltModifier;
    switch (GPXView.MouseMode) {
    case mapview::mmMove:
        GPXView.MoveMouseTo(x, y);
        GPXView.Redraw();
        break;
    case mapview::mmZoom:
        if (!keep)
            LeaveMouseMode(btnTrkZoom);
        GPXView.ZoomMouseTo(x, y);
        GPXView.Redraw();
        UpdateStatistics();
        break;
    case mapview::mmCutter: {
        if (!keep)
            LeaveMouseMode(EditProjectForm ? EditProjectForm->btnDeleteArea : nullptr);
        const std::int64_t before = model::CountPoints(GPXdata);
        model::TEdit edit;
        GPXView.CutterMouseTo(x, y, &edit, true); // split: no line across the emptied area
        GPXView.wptSelection = nullptr;           // it may have been cut
        GPXdata.Selection.Clear();
        if (EditProjectForm)
            EditProjectForm->RefreshTV(); // emptied tracks and segments are gone
        const std::int64_t removed = before - model::CountPoints(GPXdata);
        edit.Name = "Deleted " + std::to_string(removed) + " points in the area";
        if (edit.Empty()) { // else the edit redraws the map
            SetStatus(0, "");
            GPXView.Redraw();
        }
        ApplyEdit(std::move(edit));
        break;
    }
    case mapview::mmDeleteTrackPoint: {
        const bool flagging = PickToFlag; // "Flag Sample..." picks like "Delete Sample..."
        if (!keep)
            LeaveMouseMode(modeButton_);
        model::TGPXwptList *list = nullptr;
        if (!GPXdata.Selection.Entries().empty()) {
            const auto &entry = GPXdata.Selection.Entries().front();
            if (auto *r = std::get_if<model::TGPXrte *>(&entry))
                list = *r;
            else if (auto *s = std::get_if<model::TGPXtrkseg *>(&entry))
                list = *s;
        }
        model::TEdit edit(flagging ? "Flagged 1 sounding" : "Deleted 1 sample");
        if (list && GPXView.wptSelection) {
            int index = list->IndexOf(GPXView.wptSelection);
            if (index >= 0 && flagging)
                edit.SetFlag(*GPXView.wptSelection, true);
            else if (index >= 0)
                edit.Remove(*list, index);
            GPXView.wptSelection = nullptr;
        }
        if (edit.Empty()) { // else the edit redraws the map
            SetStatus(0, "");
            GPXView.Redraw();
        }
        ApplyEdit(std::move(edit));
        break;
    }
    default:
        LeaveMouseMode(nullptr);
        GPXView.Redraw();
        break;
    }
}

void TForm1::btnPlanSurveyClick() {
    if (!FileLoaded)
        return;
    if (SurveyPlanForm) {
        SurveyPlanForm->close();
        SurveyPlanForm->deleteLater();
        SurveyPlanForm = nullptr;
    }
    auto *form = new TSurveyPlanForm(GPXdata, Unit(), *Dialogs, this);
    SurveyPlanForm = form;
    form->setAttribute(Qt::WA_DeleteOnClose);
    connect(form, &QObject::destroyed, this, [this, form] {
        if (SurveyPlanForm == form)
            SurveyPlanForm = nullptr;
    });
    form->PlanChanged = [this](const pipeline::TSurveyPlan *plan) {
        shownPlan_.reset();
        if (plan)
            shownPlan_ = *plan;
        GPXImage->update();
    };
    form->show();
    form->Replan();
}

void TForm1::DrawSurveyPlan(QPainter &p) const {
    if (!shownPlan_ || shownPlan_->Lines.empty())
        return;
    const mapview::TViewport frame = GPXView.Viewport();
    auto pixel = [&](const pipeline::TPlanVertex &v) {
        return QPointF(static_cast<double>((static_cast<long double>(v.Longitude) - frame.BBox.O) *
                                           frame.BBox.Rm * frame.LonFactor),
                       frame.Height - (v.Latitude - frame.BBox.S) * frame.BBox.Rm);
    };
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath legs, lines;
    const pipeline::TPlanVertex *last = nullptr;
    for (const auto &line : shownPlan_->Lines) {
        if (line.empty())
            continue;
        if (last) {
            legs.moveTo(pixel(*last));
            legs.lineTo(pixel(line.front()));
        }
        lines.moveTo(pixel(line.front()));
        for (const pipeline::TPlanVertex &v : line)
            lines.lineTo(pixel(v));
        last = &line.back();
    }
    p.setPen(QPen(QColor(255, 140, 0, 200), 1, Qt::DashLine));
    p.drawPath(legs);
    p.setPen(QPen(QColor(255, 120, 0), 2));
    p.drawPath(lines);
    p.setBrush(QColor(255, 120, 0));
    p.drawEllipse(pixel(shownPlan_->Lines.front().front()), 5, 5);
}

} // namespace app
