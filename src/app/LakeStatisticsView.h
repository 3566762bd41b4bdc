// "Lake Statistics" of the Interpolator page: how large and deep the charted lake is and how
// much water it holds. The totals, the table by depth step, the hypsographic curve (the area
// deeper than each depth) and the volume curve (the volume below it), for today's level and
// for the surface moved by the level change; "Save..." writes the table as CSV or the curves
// as PNG. The figures are pipeline::TProject::LakeStatistics's, the batch tool's --stats.
#pragma once

#include "app/Dialogs.h"
#include "depth/Units.h"
#include "output/LakeStatistics.h"
#include "pipeline/Project.h"

#include <QDialog>
#include <QImage>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

class QDoubleSpinBox;
class QLabel;
class QPainter;
class QPushButton;
class QTableWidget;

namespace app {

// The two curves, each with its axes, units and grid lines: depth downward, the area deeper
// than it, and the volume below it; the moved lake's dashed beside today's.
class TStatisticsPlots : public QWidget {
  public:
    explicit TStatisticsPlots(QWidget *parent = nullptr);
    void Show(const output::TLakeStatistics *today, const output::TLakeStatistics *moved,
              depth::TDepthUnit unit);
    // Both curves drawn into a picture of `size` on white, as "Save..." writes them.
    QImage Picture(QSize size) const;

  protected:
    void paintEvent(QPaintEvent *) override;

  private:
    void Paint(QPainter &painter, QRect area) const;
    const output::TLakeStatistics *today_ = nullptr, *moved_ = nullptr;
    depth::TDepthUnit unit_ = depth::TDepthUnit::Metres;
};

class TLakeStatisticsView : public QDialog {
  public:
    explicit TLakeStatisticsView(QWidget *parent = nullptr);

    // Where the view reads: the project whose chart it describes (null while there is none
    // to read, such as during a run), the unit shown and who is asked where to save.
    std::function<const pipeline::TProject *()> Chart;
    std::function<depth::TDepthUnit()> Unit;
    std::function<app::Dialogs &()> AskUser;

    QLabel *lblNote; // no chart, or a chart that covers only part of the lake
    QDoubleSpinBox *udStep, *udLevel;
    QLabel *lblStepUnit, *lblLevelUnit;
    QTableWidget *tblTotals; // a row per figure; today's column, and the moved lake's
    QTableWidget *tblSteps;  // the table by depth step, of the lake at the level chosen
    TStatisticsPlots *Plots;
    QPushButton *btnSave;
    QLabel *lblSaved;

    // The figures anew from the chart, the step and the level change.
    void Refresh();
    // The statistics shown: today's, and the moved lake's when the level change is not 0.
    const std::optional<output::TLakeStatistics> &Today() const { return today_; }
    const std::optional<output::TLakeStatistics> &Moved() const { return moved_; }
    // "Save...": the table (of the level chosen) as .csv, or the curves as .png.
    void btnSaveClick();

  private:
    void Fill();
    void Clear(const std::string &why);
    std::optional<output::TLakeStatistics> today_, moved_;
    depth::TDepthUnit unit_ = depth::TDepthUnit::Metres;
};

} // namespace app
