// The Interpolator page's "Cross-validate" and "Tune": the chart's error measured from the
// soundings, and the method and settings that make it least.
#include "app/ChartQualityView.h"
#include "app/Unit1.h"

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>

#include <atomic>
#include <exception>
#include <mutex>
#include <thread>

namespace app {

// The work runs on a worker thread while this thread pumps events and copies its progress into a
// modal dialog. It returns false only when the work throws pipeline::TCancelled. Any other
// exception is rethrown here, on the calling thread, after the worker has been joined.
bool TForm1::RunWithProgress(
    const std::string &title,
    const std::function<void(const std::function<void(int, int, const std::string &)> &,
                             const std::function<bool()> &)> &work) {
    // A range of 0 to 0 shows a busy bar until the first progress report sets a maximum.
    QProgressDialog box(QString::fromStdString(title), "Cancel", 0, 0, this);
    box.setObjectName("QualityProgress");
    box.setWindowModality(Qt::WindowModal);
    box.setMinimumDuration(0);
    // With auto close and auto reset off, reaching the maximum (as the "Measuring" step of Tune
    // does with 1 of 1) neither hides nor resets the dialog while the work is still running.
    box.setAutoClose(false);
    box.setAutoReset(false);
    // The worker reads cancelled through the callback, and the loop below reads done; each is
    // written by one thread only.
    std::atomic<bool> cancelled{false}, done{false};
    std::mutex mutex; // guards the three below
    int step = 0, steps = 0;
    std::string text = title;
    // The failure is written before done is set and is read only after join, so it needs no lock.
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            work(
                [&](int s, int n, const std::string &t) {
                    const std::lock_guard lock(mutex);
                    step = s, steps = n, text = t;
                },
                [&] { return cancelled.load(); });
        } catch (...) {
            failure = std::current_exception();
        }
        done = true;
    });
    box.show();
    while (!done) {
        // Waiting at most 50 ms keeps the window responsive, lets a click on Cancel register and
        // refreshes the bar.
        QApplication::processEvents(QEventLoop::AllEvents, 50);
        // Cancel is only a request: the loop goes on until the work itself checks the flag and
        // returns or throws.
        if (box.wasCanceled())
            cancelled = true;
        const std::lock_guard lock(mutex);
        box.setMaximum(steps);
        // The step is clamped to the maximum, so a step past the count cannot overrun the bar.
        box.setValue(std::min(step, steps));
        box.setLabelText(QString::fromStdString(text));
    }
    // The thread must be joined before failure is read and before the locals it captures by
    // reference go out of scope.
    worker.join();
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const pipeline::TCancelled &) {
            return false;
        }
    }
    return true;
}

namespace {

// The page's setting as a tried one, for the view's words.
pipeline::TTried PageTried(const depth::TInterpolationSettings &s) {
    // The last two TTried fields are not taken from the page and are set to zero.
    return {s.Method, s.Style, s.Tension, s.NodeStep, s.SmoothingRuns, 0, 0};
}

// The project's cell size set to the grid the next run would chart on, and back to what it
// was when this ends: a validation measures that grid's chart and leaves the project as it
// was.
struct TNextRunGrid {
    pipeline::TProject &Project;
    // This initialiser relies on Project being declared first, so that it reads the cell size
    // before the constructor changes it.
    const std::optional<double> Before = Project.CellMetres;
    std::optional<mapview::TViewport> MetricFrame;
    TNextRunGrid(pipeline::TProject &project, std::optional<double> cell) : Project(project) {
        Project.CellMetres = cell;
        // With no cell size chosen, MetricFrame stays empty, and PageSettings receives nullopt.
        if (cell)
            MetricFrame = Project.GridFrame();
    }
    // Restoring in the destructor puts the cell size back on every way out, including a cancel and
    // an exception.
    ~TNextRunGrid() { Project.CellMetres = Before; }
    // A copy would restore the cell size a second time, from a second destructor.
    TNextRunGrid(const TNextRunGrid &) = delete;
    TNextRunGrid &operator=(const TNextRunGrid &) = delete;
};

} // namespace

// The view is created once, parented to the form, and is shown and raised on every call. Its
// requests to chart with a setting go through Guarded.
TChartQualityView &TForm1::QualityView() {
    if (!ChartQualityView) {
        ChartQualityView = new TChartQualityView(this);
        ChartQualityView->ChartWith = [this](const pipeline::TTried &t) {
            Guarded([&] { ChartWith(t); });
        };
    }
    ChartQualityView->show();
    ChartQualityView->raise();
    return *ChartQualityView;
}

void TForm1::btnCrossValidateClick() {
    if (!FileLoaded || Interpolating())
        return;
    // The chosen cell size stays in force until this function returns, so CrossValidate measures
    // the grid that the next run would chart.
    const TNextRunGrid grid(Project, ChosenCellMetres());
    const depth::TInterpolationSettings settings = PageSettings(grid.MetricFrame);
    std::optional<pipeline::TCrossValidation> cv;
    const bool finished = RunWithProgress(
        "Cross-validating the chart", [&](const auto &progress, const auto &cancelled) {
            cv = pipeline::CrossValidate(
                Project, {settings, settings.SmoothingRuns, pipeline::kDefaultFolds},
                {[&](int fold, int folds) {
                     // Folds are counted from 1, so fold 3 of 5 shows 2 of 5 done.
                     progress(fold - 1, folds,
                              "Fold " + std::to_string(fold) + " of " + std::to_string(folds));
                 },
                 cancelled});
        });
    if (!finished) {
        SetStatus(0, "Cross-validation cancelled");
        return;
    }
    Log(pipeline::CrossValidationText(*cv, Unit()));
    SetStatus(0, pipeline::CrossValidationText(*cv, Unit()));
    QualityView().ShowValidation(*cv, SettingText(PageTried(settings)), Unit());
}

void TForm1::btnTuneClick() {
    if (!FileLoaded || Interpolating())
        return;
    std::optional<pipeline::TTuning> tuning;
    std::optional<pipeline::TCrossValidation> winner;
    {
        const TNextRunGrid grid(Project, ChosenCellMetres());
        const depth::TInterpolationSettings settings = PageSettings(grid.MetricFrame);
        const bool finished =
            RunWithProgress("Tuning the chart", [&](const auto &progress, const auto &cancelled) {
                tuning = pipeline::Tune(Project, settings, pipeline::kDefaultFolds,
                                        {[&](const std::string &what, int step, int steps) {
                                             progress(step - 1, steps, "Trying " + what);
                                         },
                                         cancelled});
                // After the search, the best setting is cross-validated once more with no fold
                // callback, so the bar stays full at 1 of 1.
                const pipeline::TTried &best = tuning->Tried[tuning->Best];
                progress(1, 1, "Measuring " + SettingText(best));
                winner = pipeline::CrossValidate(
                    Project,
                    {pipeline::WithTried(settings, best), best.Smoothing, pipeline::kDefaultFolds},
                    {{}, cancelled});
            });
        if (!finished) {
            SetStatus(0, "Tuning cancelled");
            return;
        }
    }
    const pipeline::TTried &best = tuning->Tried[tuning->Best];
    Log("Tune: " + SettingText(best) + ": RMS " + depth::FormatDepth(best.RmsCm, Unit()) +
        " over the chart's cells, the least of " + std::to_string(tuning->Tried.size()) +
        " settings tried");
    QualityView().ShowTuning(*tuning, *winner, Unit());
    // The best setting is copied onto the page and charted at once.
    ChartWith(best);
}

void TForm1::ChartWith(const pipeline::TTried &tried) {
    if (Interpolating())
        return;
    // The combo's item order must follow the order of the TMethod values.
    cbMethod->setCurrentIndex(static_cast<int>(tried.Method));
    if (tried.Method == depth::TMethod::Shepard)
        tbInterpolatorStyle->setValue(tried.Style);
    if (tried.Method == depth::TMethod::Spline)
        udTension->setValue(tried.Tension);
    SplineNodeStep = tried.NodeStep; // after the boxes, whose changes reset it
    udSmoothingRuns->setValue(tried.Smoothing);
    // The new run goes through the same click handler as the button, with its own checks.
    btnInterpolateClick();
}

} // namespace app
