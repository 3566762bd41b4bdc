/*
 * A dialog reports a cross-validation. ShowValidation fills the summary label and the tables by
 * distance and by survey from a TCrossValidation. ShowTuning runs it for the winning setting, then
 * lists every setting tried with the least RMS first. It keeps copies of those settings in tried_,
 * in row order, so the "Chart with this setting" button can pass the chosen row's TTried to the
 * ChartWith callback. The survey table shows only with more than one survey. The tuning table and
 * its button show only after ShowTuning, and a later ShowValidation hides them again.
 */
#include "app/ChartQualityView.h"

#include "support/NumText.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace app {

namespace {

// Table makes a read-only table with row selection, one row at a time and no row numbers. It has
// no parent until the dialog's layout takes it.
QTableWidget *Table(const QString &name, const QStringList &headers) {
    auto *table = new QTableWidget(0, static_cast<int>(headers.size()));
    table->setObjectName(name);
    table->setHorizontalHeaderLabels(headers);
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    // The first column takes the room left: the figures keep their widths.
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // This must follow the call for all sections: it overrides that call for column 0 only.
    table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    return table;
}

// Callers set the row count first, since cells are placed in rows that already exist. The first
// cell is left-aligned and the figures right-aligned so that their digits line up.
void SetRow(QTableWidget *table, int row, const std::vector<std::string> &cells) {
    for (std::size_t c = 0; c < cells.size(); ++c) {
        auto *item = new QTableWidgetItem(QString::fromStdString(cells[c]));
        item->setTextAlignment(c == 0 ? Qt::AlignLeft | Qt::AlignVCenter
                                      : Qt::AlignRight | Qt::AlignVCenter);
        table->setItem(row, static_cast<int>(c), item);
    }
}

std::string Count(std::int64_t n) {
    return support::GroupThousands(n);
}

// A NaN depth reads "-"; a tried setting can lack a figure.
std::string Depth(double cm, depth::TDepthUnit unit) {
    return std::isnan(cm) ? "-" : depth::FormatDepth(cm, unit);
}

std::string DistanceText(const pipeline::TDistanceError &d) {
    auto m = [](double v) { return support::FloatToStrTrimmed(v, 0); };
    // An infinite upper bound makes the last band open-ended: 500 to infinity reads "beyond 500
    // m", and 100 to 200 reads "100-200 m".
    return std::isinf(d.ToM) ? "beyond " + m(d.FromM) + " m" : m(d.FromM) + "-" + m(d.ToM) + " m";
}

} // namespace

std::string SettingText(const pipeline::TTried &tried) {
    return pipeline::TriedText(tried) + ", smoothing " + std::to_string(tried.Smoothing);
}

TChartQualityView::TChartQualityView(QWidget *parent) : QDialog(parent) {
    setObjectName("ChartQualityView");
    setWindowTitle("Chart Quality");
    resize(680, 660);
    lblSummary = new QLabel;
    lblSummary->setObjectName("lblSummary");
    lblSummary->setWordWrap(true);
    lblSummary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    tblDistance = Table("tblDistance", {"Nearest sounding", "Soundings", "RMS", "Bias",
                                        "95 % within", "Share of the chart"});
    tblSurveys = Table("tblSurveys", {"Survey", "Soundings", "RMS", "Bias", "95 % within"});
    tblTried = Table("tblTried", {"Setting", "RMS over the chart", "RMS at the soundings"});
    btnChartWith = new QPushButton("Chart with this setting");
    btnChartWith->setObjectName("btnChartWith");
    btnChartWith->setToolTip("Set the page's method, style, tension and smoothing to the row "
                             "chosen and start the interpolator.");
    lblReading = new QLabel(
        "How to read it: the soundings of each fold were left out, the chart made from the "
        "others, and compared with them where they lie. The error grows with the distance to "
        "the nearest sounding kept: read the table by distance against the chart's own "
        "coverage (\"Share of the chart\"). \"RMS over the chart\" weighs each distance's error, "
        "less the soundings' own scatter, by the cells that lie that far from a sounding: the "
        "error to expect on the chart as charted, against the bottom. Whole pieces of track are "
        "left out, so the error between the tracks counts, not the error along them; the short "
        "pieces between the long ones measure the chart near the tracks. The ends of the long "
        "pieces, whose nearest sounding kept lies along their own track, are left out of the "
        "table by distance.");
    lblReading->setObjectName("lblReading");
    lblReading->setWordWrap(true);
    auto *close = new QPushButton("Close");
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    // Nothing happens without a callback or a chosen row. currentRow is -1 when no row is current,
    // and the size check keeps the index inside tried_.
    connect(btnChartWith, &QPushButton::clicked, this, [this] {
        const int row = tblTried->currentRow();
        if (ChartWith && row >= 0 && row < static_cast<int>(tried_.size()))
            ChartWith(tried_[static_cast<std::size_t>(row)]);
    });
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btnChartWith);
    buttons->addStretch(1);
    buttons->addWidget(close);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lblSummary);
    // The stretch factors 2, 1 and 3 share the spare height among the three tables.
    layout->addWidget(tblDistance, 2);
    layout->addWidget(tblSurveys, 1);
    layout->addWidget(tblTried, 3);
    layout->addWidget(lblReading);
    layout->addLayout(buttons);
    // These stay hidden until ShowValidation or ShowTuning decides whether they apply.
    tblSurveys->hide();
    tblTried->hide();
    btnChartWith->hide();
}

void TChartQualityView::ShowValidation(const pipeline::TCrossValidation &cv,
                                       const std::string &setting, depth::TDepthUnit unit) {
    const pipeline::TErrorSummary &e = cv.Overall;
    lblSummary->setText(QString::fromStdString(
        setting + ": RMS " + Depth(e.RmsCm, unit) + " at the " + Count(e.Soundings) +
        " soundings left out that lie on their fold's chart (of " + Count(cv.LeftOut) + "); " +
        Depth(cv.ChartRmsCm, unit) + " to expect over the chart's cells (the soundings' scatter, " +
        Depth(cv.SoundingNoiseCm, unit) + ", taken off). Bias " + Depth(e.BiasCm, unit) +
        " (positive: the chart too deep); 95 % of the errors within " + Depth(e.P95Cm, unit) +
        ". " + std::to_string(cv.Folds) + " folds of " + Count(cv.Pieces) +
        " pieces of track: of " + support::FloatToStrTrimmed(cv.PieceMetres, 0) +
        " m, a short one after each."));
    tblDistance->setRowCount(static_cast<int>(cv.ByDistance.size()));
    for (std::size_t i = 0; i < cv.ByDistance.size(); ++i) {
        const pipeline::TDistanceError &d = cv.ByDistance[i];
        SetRow(tblDistance, static_cast<int>(i),
               {DistanceText(d), Count(d.Error.Soundings),
                d.Error.Soundings ? Depth(d.Error.RmsCm, unit) : "-",
                d.Error.Soundings ? Depth(d.Error.BiasCm, unit) : "-",
                d.Error.Soundings ? Depth(d.Error.P95Cm, unit) : "-",
                support::FloatToStrFixed(100 * d.CellShare, 1) + " %"});
    }
    tblSurveys->setRowCount(static_cast<int>(cv.BySurvey.size()));
    for (std::size_t i = 0; i < cv.BySurvey.size(); ++i) {
        const pipeline::TSurveyError &s = cv.BySurvey[i];
        SetRow(tblSurveys, static_cast<int>(i),
               {s.Name, Count(s.Error.Soundings), Depth(s.Error.RmsCm, unit),
                Depth(s.Error.BiasCm, unit), Depth(s.Error.P95Cm, unit)});
    }
    // With one survey its row would only repeat the summary, so the table shows from two surveys
    // up.
    tblSurveys->setVisible(cv.BySurvey.size() > 1);
    // A plain validation hides what an earlier tuning showed.
    tblTried->hide();
    btnChartWith->hide();
}

void TChartQualityView::ShowTuning(const pipeline::TTuning &tuning,
                                   const pipeline::TCrossValidation &winner,
                                   depth::TDepthUnit unit) {
    // tuning.Best must index into Tried.
    ShowValidation(winner, "Tuned: " + SettingText(tuning.Tried[tuning.Best]), unit);
    std::vector<std::size_t> order(tuning.Tried.size());
    std::iota(order.begin(), order.end(), 0);
    // The least error first; a setting without a figure last.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const double x = tuning.Tried[a].RmsCm, y = tuning.Tried[b].RmsCm;
        return !std::isnan(x) && (std::isnan(y) || x < y);
    });
    // tried_ is rebuilt in row order, so a row number indexes it directly in the button's handler.
    tried_.clear();
    tblTried->setRowCount(static_cast<int>(order.size()));
    for (std::size_t row = 0; row < order.size(); ++row) {
        const pipeline::TTried &t = tuning.Tried[order[row]];
        tried_.push_back(t);
        SetRow(tblTried, static_cast<int>(row),
               {SettingText(t), Depth(t.RmsCm, unit), Depth(t.SoundingsRmsCm, unit)});
    }
    // The row of least error is selected from the start.
    tblTried->selectRow(0);
    tblTried->show();
    btnChartWith->show();
}

} // namespace app
