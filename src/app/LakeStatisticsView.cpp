/*
 * Computes and shows a lake's statistics from the project the Chart callback returns.
 * TForm1::btnLakeStatisticsClick builds the view once, wires its Chart, Unit and AskUser
 * callbacks, and calls Refresh. Refresh converts the step and level to metres, asks the project
 * for today's figures and, for a nonzero level change, the moved lake's, then Fill writes both
 * tables and passes the results to TStatisticsPlots. TStatisticsPlots keeps only pointers to the
 * view's today_ and moved_, so every path that resets them ends in a fresh Show call, through
 * either Fill or Clear. Save writes the chosen level's table as CSV or the curves as PNG.
 */
#include "app/LakeStatisticsView.h"

#include "app/Unit1.h"
#include "support/AtomicFile.h"
#include "support/FilePath.h"
#include "support/NumText.h"

#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSaveFile>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <vector>

namespace app {

namespace {

QString Q(const std::string &s) {
    return QString::fromStdString(s);
}

using output::AreaText;
using output::DepthText;
using output::ShortAreaText;
using output::VolumeText;
constexpr auto Grouped = output::GroupedNumber;

constexpr auto Length = output::LengthInUnit;
constexpr auto LengthUnit = output::LengthUnitText;

bool Feet(depth::TDepthUnit unit) {
    return unit == depth::TDepthUnit::Feet;
}
// The sign comes from the converted value, so a zero change gets no sign; for example, -0.5 m
// shown in metres gives "−" followed by the magnitude formatted with 2 as its decimals argument
// and " m".
std::string LevelText(double m, depth::TDepthUnit unit) {
    const double v = Length(m, unit);
    return std::string(v > 0   ? "+"
                       : v < 0 ? "−"
                               : "") +
           support::FloatToStrTrimmed(std::fabs(v), 2) + " " + LengthUnit(unit);
}

// The greatest "nice" step (1, 2 or 5 times a power of ten) that parts `range` into at most
// `parts` steps.
double NiceStep(double range, int parts) {
    // The negated test also catches a range of 0, a negative range and NaN, which all fall back to
    // a step of 1.
    if (!(range > 0))
        return 1;
    // For range 37 and parts 6: raw is 6.17, power is 1, and 1, 2 and 5 all fall short, so the
    // step is 10.
    const double raw = range / parts, power = std::pow(10, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (m * power >= raw)
            return m * power;
    return 10 * power;
}

// An axis of values from 0: its end, step, and the divisor its labels are written in.
struct TAxis {
    double End = 1, Step = 1, Divisor = 1;
};
TAxis AxisFor(double greatest, int parts) {
    TAxis axis;
    axis.Step = NiceStep(greatest, parts);
    // With greatest 37 and step 10, ceil(3.7) gives an End of 40. The small epsilon keeps an exact
    // multiple hit with float error from adding one more step. The max keeps End at least one step
    // when greatest is 0 (0 → step 1, End 1), so `at` never divides by zero.
    axis.End = std::max(axis.Step, std::ceil(greatest / axis.Step - 1e-9) * axis.Step);
    return axis;
}

// X and Depth run in parallel, one entry per table row. Areas arrive already in acres or hectares,
// while volume X values stay in m³ and PaintPlot divides them by its divisor.
struct TSeries {
    std::vector<double> X, Depth; // in the unit shown
    bool Dashed = false;
};

// One plot: depth downward on the left axis from 0 at the top, the value along the bottom
// (divided by `divisor`) from 0 at the left, grid lines at every labelled step.
void PaintPlot(QPainter &p, QRect area, const QString &title, const QString &xTitle,
               const QString &depthTitle, const std::vector<TSeries> &series, double divisor) {
    const QFontMetrics fm = p.fontMetrics();
    // The left margin leaves room for a five-digit depth label plus one line for the rotated depth
    // title.
    const int left = fm.horizontalAdvance("00000") + fm.height() + 10, right = 18;
    const int top = fm.height() * 2 + 6, bottom = fm.height() * 2 + 14;
    const QRect r = area.adjusted(left, top, -right, -bottom);
    // An area too small for a frame draws nothing at all, not even the title.
    if (r.width() < 20 || r.height() < 20)
        return;
    // Both maxima start from 0, so each axis always begins at 0 whatever the data's least value
    // is.
    double greatestX = 0, greatestDepth = 0;
    for (const TSeries &s : series) {
        for (double x : s.X)
            greatestX = std::max(greatestX, x / divisor);
        for (double d : s.Depth)
            greatestDepth = std::max(greatestDepth, d);
    }
    const TAxis xs = AxisFor(greatestX, 5), ds = AxisFor(greatestDepth, 6);
    // Maps a raw value and a depth to pixels. The divisor is applied here, so callers pass
    // undivided X values.
    auto at = [&](double x, double depth) {
        return QPointF(r.left() + x / divisor / xs.End * r.width(),
                       r.top() + depth / ds.End * r.height());
    };

    p.setPen(Qt::black);
    QFont bold = p.font();
    bold.setBold(true);
    // The bold font is set between save and restore so the labels drawn after it use the normal
    // font again.
    p.save();
    p.setFont(bold);
    p.drawText(QRect(area.left(), area.top() + 2, area.width(), fm.height() + 4), Qt::AlignCenter,
               title);
    p.restore();
    // Grid lines and labels: depths down the left, values along the top, where 0 m lies.
    const QPen grid(QColor(0xD0, 0xD0, 0xD0), 1);
    // Each position is computed as k times Step rather than by adding Step repeatedly, and the
    // epsilon still lets the line at End be drawn despite rounding.
    for (int k = 0; k * ds.Step <= ds.End + 1e-9; ++k) {
        const double d = k * ds.Step;
        const int y = static_cast<int>(std::lround(at(0, d).y()));
        p.setPen(grid);
        p.drawLine(r.left(), y, r.right(), y);
        p.setPen(Qt::black);
        p.drawText(QRect(area.left() + fm.height(), y - fm.height() / 2, left - fm.height() - 6,
                         fm.height()),
                   Qt::AlignRight | Qt::AlignVCenter, Q(support::FloatToStrTrimmed(d, 3)));
    }
    // These labels show the value already divided by the divisor, so a volume axis in "1000 m³"
    // reads 0, 50, 100 and so on.
    for (int k = 0; k * xs.Step <= xs.End + 1e-9; ++k) {
        const double v = k * xs.Step;
        const int x = static_cast<int>(std::lround(r.left() + v / xs.End * r.width()));
        p.setPen(grid);
        p.drawLine(x, r.top(), x, r.bottom());
        p.setPen(Qt::black);
        p.drawText(QRect(x - 40, r.bottom() + 4, 80, fm.height()), Qt::AlignCenter,
                   Q(support::FloatToStrTrimmed(v, 3)));
    }
    p.setPen(QPen(Qt::black, 1));
    p.drawRect(r);
    p.drawText(QRect(r.left(), r.bottom() + fm.height() + 8, r.width(), fm.height()),
               Qt::AlignCenter, xTitle);
    p.save();
    // Turning the painter by -90° about a point left of the frame writes the depth title upward
    // along the left axis.
    p.translate(area.left() + fm.height(), r.center().y());
    p.rotate(-90);
    p.drawText(QRect(-r.height() / 2, -fm.height(), r.height(), fm.height()), Qt::AlignCenter,
               depthTitle);
    p.restore();

    p.save();
    // The clip is 2 px wider than the frame, so the 2 px curves along the frame's edges are not
    // cut in half.
    p.setClipRect(r.adjusted(-2, -2, 2, 2));
    p.setRenderHint(QPainter::Antialiasing);
    for (const TSeries &s : series) {
        QPainterPath path;
        for (std::size_t i = 0; i < s.X.size(); ++i)
            i == 0 ? path.moveTo(at(s.X[i], s.Depth[i])) : path.lineTo(at(s.X[i], s.Depth[i]));
        // Orange dashed lines mark the moved lake and blue solid lines mark today's; the legend in
        // Paint repeats the same pens.
        p.setPen(QPen(s.Dashed ? QColor(0xD0, 0x60, 0x00) : QColor(0x10, 0x50, 0xC0), 2,
                      s.Dashed ? Qt::DashLine : Qt::SolidLine));
        p.drawPath(path);
    }
    p.restore();
}

// The volume's divisor and its unit's name: m³ by the thousand or million when large.
std::pair<double, std::string> VolumeScale(double greatestM3, depth::TDepthUnit unit) {
    // The thresholds apply after conversion to acre-ft in feet. For example, 2.5e7 m³ in metres
    // gives divisor 1e6 and "million m³", while 5e5 m³ gives divisor 1000 and axis labels up to
    // 500.
    const double perUnit = Feet(unit) ? output::kCubicMetresPerAcreFoot : 1;
    const std::string name = Feet(unit) ? "acre-ft" : "m³";
    const double greatest = greatestM3 / perUnit;
    if (greatest >= 1e7)
        return {perUnit * 1e6, "million " + name};
    if (greatest >= 1e4)
        return {perUnit * 1e3, "1000 " + name};
    return {perUnit, name};
}

// These are the row indices of tblTotals, with tTotals as their count. Fill reads rows[r] for each
// r below tTotals, so StatisticsTotals must return at least that many rows, in this order.
enum TTotal {
    tLakeArea,
    tChartedArea,
    tVolume,
    tVolumeCellSum,
    tMeanDepth,
    tMaxDepth,
    tRatio,
    tShoreline,
    tDevelopment,
    tTotals
};

} // namespace

// The white palette with auto-fill gives the widget the same white ground that Picture fills in.
TStatisticsPlots::TStatisticsPlots(QWidget *parent) : QWidget(parent) {
    setMinimumSize(420, 300);
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
}

// Only the pointers are stored, so the caller must keep both objects alive until the next Show.
void TStatisticsPlots::Show(const output::TLakeStatistics *today,
                            const output::TLakeStatistics *moved, depth::TDepthUnit unit) {
    today_ = today;
    moved_ = moved;
    unit_ = unit;
    update();
}

void TStatisticsPlots::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    Paint(painter, rect());
}

QImage TStatisticsPlots::Picture(QSize size) const {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    // A painter on an image does not pick up the widget's font by itself, so the font is set
    // explicitly to make the picture's text match the widget's layout.
    painter.setFont(font());
    Paint(painter, image.rect());
    return image;
}

void TStatisticsPlots::Paint(QPainter &painter, QRect area) const {
    // Without today's rows nothing is drawn, and the auto-filled white background stays blank.
    if (!today_ || today_->Table.empty())
        return;
    const depth::TDepthUnit unit = unit_;
    std::vector<TSeries> areas, volumes;
    double greatestVolume = 0;
    // Today's series goes first and the moved one second, so the dashed curve is drawn over the
    // solid one.
    for (const output::TLakeStatistics *s : {today_, moved_}) {
        if (!s)
            continue;
        TSeries a, v;
        a.Dashed = v.Dashed = s == moved_;
        for (const output::TDepthStep &row : s->Table) {
            const double d = Length(row.DepthM, unit);
            a.Depth.push_back(d);
            v.Depth.push_back(d);
            a.X.push_back(Feet(unit) ? row.AreaM2 / output::kSquareMetresPerAcre
                                     : row.AreaM2 / output::kSquareMetresPerHectare);
            v.X.push_back(row.VolumeBelowM3);
            // The greatest volume is taken over both lakes so both volume curves share one divisor
            // and one axis.
            greatestVolume = std::max(greatestVolume, row.VolumeBelowM3);
        }
        areas.push_back(std::move(a));
        volumes.push_back(std::move(v));
    }
    // The area plot gets divisor 1 because its X values were already converted to acres or
    // hectares above.
    const auto [divisor, volumeUnit] = VolumeScale(greatestVolume, unit);
    const QString depthTitle = Q("Depth (" + LengthUnit(unit) + ")");
    // Side by side in a wide area, one above the other in a tall one; a legend below.
    const int legend = moved_ ? painter.fontMetrics().height() + 8 : 0;
    const QRect plots = area.adjusted(0, 0, 0, -legend);
    // A wide area is split into left and right halves and a tall area into top and bottom halves.
    const bool wide = plots.width() > plots.height();
    const QRect first = wide ? plots.adjusted(0, 0, -plots.width() / 2, 0)
                             : plots.adjusted(0, 0, 0, -plots.height() / 2);
    const QRect second = wide ? plots.adjusted(plots.width() / 2, 0, 0, 0)
                              : plots.adjusted(0, plots.height() / 2, 0, 0);
    PaintPlot(painter, first, "Hypsographic curve",
              Q(std::string("Area deeper than the depth (") + (Feet(unit) ? "acres" : "ha") + ")"),
              depthTitle, areas, 1);
    PaintPlot(painter, second, "Volume curve", Q("Volume below the depth (" + volumeUnit + ")"),
              depthTitle, volumes, divisor);
    if (moved_) {
        const QFontMetrics fm = painter.fontMetrics();
        const int y = area.bottom() - legend / 2;
        int x = area.left() + 20;
        for (bool dashed : {false, true}) {
            painter.setPen(QPen(dashed ? QColor(0xD0, 0x60, 0x00) : QColor(0x10, 0x50, 0xC0), 2,
                                dashed ? Qt::DashLine : Qt::SolidLine));
            painter.drawLine(x, y, x + 30, y);
            painter.setPen(Qt::black);
            const QString text =
                dashed ? Q("level " + LevelText(moved_->LevelChangeM, unit)) : QString("today");
            // Adding half the ascent centres the text on the legend's sample line.
            painter.drawText(x + 36, y + fm.ascent() / 2 - 1, text);
            x += 36 + fm.horizontalAdvance(text) + 30;
        }
    }
}

TLakeStatisticsView::TLakeStatisticsView(QWidget *parent) : QDialog(parent) {
    setObjectName("LakeStatisticsView");
    setWindowTitle("Lake Statistics");
    setModal(false);
    auto *column = new QVBoxLayout(this);

    lblNote = new QLabel;
    lblNote->setObjectName("lblNote");
    lblNote->setWordWrap(true);
    column->addWidget(lblNote);

    auto *controls = new QHBoxLayout;
    // The spin boxes take values in the unit shown; Refresh converts them to metres.
    auto spin = [&](const char *name, double min, double max, double value, const char *hint) {
        auto *box = new QDoubleSpinBox;
        box->setObjectName(name);
        box->setRange(min, max);
        box->setDecimals(2);
        box->setSingleStep(0.5);
        box->setValue(value);
        box->setToolTip(hint);
        box->setKeyboardTracking(false); // figured once the number is typed, not at every digit
        return box;
    };
    udStep = spin("udStep", 0.1, 1000, 1, "The depth step of the table and the curves");
    udLevel = spin("udLevel", -1000, 1000, 0,
                   "Moves the lake's surface: a negative change lowers it, and what falls dry "
                   "drops out; the figures of the moved lake are shown beside today's");
    lblStepUnit = new QLabel;
    lblLevelUnit = new QLabel;
    btnSave = new QPushButton("Save...");
    btnSave->setObjectName("btnSave");
    btnSave->setToolTip("Save the table as CSV (.csv) or the curves as a picture (.png)");
    lblSaved = new QLabel;
    lblSaved->setObjectName("lblSaved");
    controls->addWidget(new QLabel("Depth step"));
    controls->addWidget(udStep);
    controls->addWidget(lblStepUnit);
    controls->addSpacing(16);
    controls->addWidget(new QLabel("Level change"));
    controls->addWidget(udLevel);
    controls->addWidget(lblLevelUnit);
    controls->addStretch(1);
    controls->addWidget(lblSaved);
    controls->addWidget(btnSave);
    column->addLayout(controls);

    // A two-column grid, one row per TTotal entry; column 1 holds the moved lake and is hidden in
    // Fill when there is none.
    tblTotals = new QTableWidget(tTotals, 2);
    tblTotals->setObjectName("tblTotals");
    QStringList labels;
    // The labels come from a call with default-constructed statistics and unit, so they follow the
    // same list Fill uses for the figures.
    for (const output::TStatisticsRow &row : output::StatisticsTotals({}, {}))
        labels << Q(row.Label);
    tblTotals->setVerticalHeaderLabels(labels);
    tblTotals->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tblTotals->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    tblTotals->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    tblTotals->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    // Its five columns match the five cells Fill writes into each row.
    tblSteps = new QTableWidget(0, 5);
    tblSteps->setObjectName("tblSteps");
    tblSteps->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tblSteps->verticalHeader()->hide();
    tblSteps->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    tblSteps->horizontalHeader()->setStretchLastSection(true);
    Plots = new TStatisticsPlots;
    Plots->setObjectName("Plots");

    auto *figures = new QWidget;
    auto *figuresColumn = new QVBoxLayout(figures);
    figuresColumn->setContentsMargins(0, 0, 0, 0);
    figuresColumn->addWidget(tblTotals);
    figuresColumn->addWidget(tblSteps, 1);
    auto *split = new QSplitter;
    split->addWidget(figures);
    split->addWidget(Plots);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 1);
    column->addWidget(split, 1);
    resize(1180, 720);

    // Because keyboard tracking is off, a typed number triggers one Refresh, while arrow steps
    // trigger one each.
    connect(udStep, &QDoubleSpinBox::valueChanged, this, [this] { Refresh(); });
    connect(udLevel, &QDoubleSpinBox::valueChanged, this, [this] { Refresh(); });
    // Errors thrown while saving, such as the FileError from writing the PNG, are shown in an
    // error box instead of escaping the slot.
    connect(btnSave, &QPushButton::clicked, this, [this] {
        try {
            btnSaveClick();
        } catch (const std::exception &e) {
            AskUser().Error(e.what());
        }
    });
    // The view starts empty until the first Refresh finds a chart.
    Clear("No chart yet: \"Start Interpolator\" makes one.");
}

void TLakeStatisticsView::Clear(const std::string &why) {
    today_.reset();
    moved_.reset();
    lblNote->setText(Q(why));
    tblSteps->setRowCount(0);
    // A fresh empty item goes into every cell, so no figures from a previous chart remain.
    for (int r = 0; r < tTotals; ++r)
        for (int c = 0; c < 2; ++c)
            tblTotals->setItem(r, c, new QTableWidgetItem);
    // Handing null pointers drops the plots' pointers into the optionals that were just reset.
    Plots->Show(nullptr, nullptr, unit_);
    btnSave->setEnabled(false);
}

void TLakeStatisticsView::Refresh() {
    // Without a Unit callback the view shows metres.
    unit_ = Unit ? Unit() : depth::TDepthUnit::Metres;
    for (QLabel *l : {lblStepUnit, lblLevelUnit})
        l->setText(Q(LengthUnit(unit_)));
    // The "Saved" note refers to the earlier figures, so it is cleared whenever they are
    // recomputed.
    lblSaved->clear();
    // Chart returns null while an interpolation runs, and the view then shows the note instead of
    // figures.
    const pipeline::TProject *project = Chart ? Chart() : nullptr;
    if (!project || !project->HasChart()) {
        Clear("No chart: \"Start Interpolator\" makes one.");
        return;
    }
    // The step and the level are typed in the unit shown; the figures are metres.
    const double step = depth::UnitToCm(udStep->value(), unit_) / 100;
    const double level = depth::UnitToCm(udLevel->value(), unit_) / 100;
    try {
        // moved_ is reset before the level is tested, so a level change of 0 leaves only today's
        // figures.
        today_ = project->LakeStatistics(step);
        moved_.reset();
        if (level != 0)
            moved_ = project->LakeStatistics(step, level);
    } catch (const std::exception &e) {
        Clear(e.what());
        return;
    }
    Fill();
}

void TLakeStatisticsView::Fill() {
    const depth::TDepthUnit unit = unit_;
    // This requires today_ to hold a value, which Refresh ensures before calling Fill.
    const output::TLakeStatistics &today = *today_;
    lblNote->setText(today.ChartedOnly()
                         ? Q("The chart covers " +
                             support::FloatToStrFixed(100 * today.ChartedShare, 1) +
                             " % of the lake's area: its depths, areas by depth and volumes "
                             "are those of the charted part only.")
                         : QString());
    // The note is hidden when it is empty, so a fully charted lake shows no blank row.
    lblNote->setVisible(!lblNote->text().isEmpty());

    // The second header is empty and the column hidden unless a moved lake exists.
    tblTotals->setHorizontalHeaderLabels(
        {"Today", moved_ ? Q("Level " + LevelText(moved_->LevelChangeM, unit)) : QString()});
    tblTotals->setColumnHidden(1, !moved_);
    auto column = [&](const output::TLakeStatistics &s, int c) {
        const std::vector<output::TStatisticsRow> rows = output::StatisticsTotals(s, unit);
        for (int r = 0; r < tTotals; ++r) {
            auto *item = new QTableWidgetItem(Q(rows[r].Text));
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            tblTotals->setItem(r, c, item);
        }
    };
    column(today, 0);
    if (moved_)
        column(*moved_, 1);

    // The table of the lake at the level chosen.
    const output::TLakeStatistics &shown = moved_ ? *moved_ : today;
    const bool feet = Feet(unit);
    const std::string volumeUnit = feet ? "acre-ft" : "m³";
    tblSteps->setHorizontalHeaderLabels(
        {Q("Depth (" + LengthUnit(unit) + ")"),
         Q(std::string("Area deeper (") + (feet ? "acres" : "m²") + ")"), "% of lake",
         Q("Layer volume (" + volumeUnit + ")"), Q("Volume below (" + volumeUnit + ")")});
    tblSteps->setRowCount(static_cast<int>(shown.Table.size()));
    for (std::size_t k = 0; k < shown.Table.size(); ++k) {
        const output::TDepthStep &row = shown.Table[k];
        // In metres, areas and volumes appear as whole grouped m²/m³; in feet, as acres and
        // acre-ft with two decimals. The plots show hectares instead.
        const std::string cells[5] = {
            support::FloatToStrTrimmed(Length(row.DepthM, unit), 3),
            feet ? Grouped(row.AreaM2 / output::kSquareMetresPerAcre, 2) : Grouped(row.AreaM2, 0),
            support::FloatToStrFixed(row.AreaPercent, 2),
            feet ? Grouped(row.LayerVolumeM3 / output::kCubicMetresPerAcreFoot, 2)
                 : Grouped(row.LayerVolumeM3, 0),
            feet ? Grouped(row.VolumeBelowM3 / output::kCubicMetresPerAcreFoot, 2)
                 : Grouped(row.VolumeBelowM3, 0)};
        for (int c = 0; c < 5; ++c) {
            auto *item = new QTableWidgetItem(Q(cells[c]));
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            tblSteps->setItem(static_cast<int>(k), c, item);
        }
    }
    // The plots receive pointers into today_ and moved_, which stay valid until the next Refresh
    // or Clear calls Show again.
    Plots->Show(&*today_, moved_ ? &*moved_ : nullptr, unit);
    btnSave->setEnabled(true);
}

void TLakeStatisticsView::btnSaveClick() {
    // The button is disabled without figures; this guard also covers a direct call.
    if (!today_)
        return;
    app::Dialogs &dialogs = AskUser();
    const std::optional<std::string> path = dialogs.SaveFile(
        "Save lake statistics", "CSV table|*.csv|PNG picture of the curves|*.png", "csv");
    // A cancelled dialog or a refused overwrite ends the save with no message.
    if (!path || !app::MayOverwrite(dialogs, *path))
        return;
    // The format follows the typed extension, not the filter chosen in the dialog.
    const std::string ext = support::LowerExtension(*path);
    if (ext == ".csv") {
        // The CSV holds the table of the level chosen, as tblSteps shows it.
        output::WriteStatisticsCsv(*path, moved_ ? *moved_ : *today_, unit_);
    } else if (ext == ".png") {
        // The fixed wide size puts the two plots side by side, whatever the widget's shape on
        // screen.
        const QImage picture = Plots->Picture(QSize(1400, 600));
        QSaveFile file(Q(*path));
        // QSaveFile replaces the target only on commit, so a failed write leaves an existing file
        // untouched. The thrown FileError reaches the error box of the clicked handler.
        if (!file.open(QIODevice::WriteOnly) || !picture.save(&file, "PNG") || !file.commit())
            throw support::FileError("Cannot write file \"" + *path + "\"",
                                     file.errorString().toStdString());
    } else {
        // Any other extension writes nothing and only explains the two formats.
        dialogs.Error("Lake statistics are saved as a table (.csv) or a picture of the curves "
                      "(.png), not as \"" +
                      support::FileNameOf(*path) + "\".");
        return;
    }
    lblSaved->setText(Q("Saved " + support::FileNameOf(*path)));
}

void TForm1::btnLakeStatisticsClick() {
    // The view is built on first use and then reused. As a child of the form it is deleted with
    // it, and the Window flag makes it a separate top-level window.
    if (!LakeStatisticsView) {
        LakeStatisticsView = new TLakeStatisticsView(this);
        LakeStatisticsView->setWindowFlag(Qt::Window);
        // No project is offered until an interpolation has been loaded, and none while one is
        // running.
        LakeStatisticsView->Chart = [this]() -> const pipeline::TProject * {
            return InterpLoaded && !Interpolating() ? &Project : nullptr;
        };
        LakeStatisticsView->Unit = [this] { return Unit(); };
        LakeStatisticsView->AskUser = [this]() -> app::Dialogs & { return *Dialogs; };
    }
    // The figures are recomputed on every open, since the chart or the unit may have changed while
    // the view was hidden.
    LakeStatisticsView->Refresh();
    LakeStatisticsView->show();
    LakeStatisticsView->raise();
    LakeStatisticsView->activateWindow();
}

void TForm1::RefreshLakeStatistics() {
    // A hidden view is skipped; it refreshes when it is next opened.
    if (LakeStatisticsView && LakeStatisticsView->isVisible())
        LakeStatisticsView->Refresh();
}

} // namespace app
