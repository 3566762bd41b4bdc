/*
 * Shows the project's surveys in a table, one row each, with their name, dates, sounding count, an
 * editable level offset and the latest estimate, and keeps its own copy of them in surveys_. Fill
 * rebuilds every row from surveys_, estimates_ and reference_, and records the offset texts it
 * wrote in shown_. TakeOffsets reads the edited offset cells back into surveys_. Estimate,
 * Reference and OK each call it first and stop if a cell holds no number. The caller reads
 * Surveys() once the window closes.
 */
#include "app/SurveysDialog.h"

#include "support/DateTime.h"
#include "support/NumText.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace app {

namespace {

// The table's column order; cColumns is the column count, used to size the table.
enum Column { cFile, cDates, cSoundings, cOffset, cEstimate, cCrossings, cColumns };

QString Q(const std::string &s) {
    return QString::fromStdString(s);
}

// The first and last sounding times cut to their date part (the first ten characters of the GPX
// time text), given as one date when both fall on the same day. A FirstTime of 0 is taken to mean
// the survey has no times.
std::string Dates(const soundings::TSurvey &s) {
    if (s.FirstTime == 0)
        return "no times";
    const std::string first = support::DateTimeToGPXTime(s.FirstTime).substr(0, 10);
    const std::string last = support::DateTimeToGPXTime(s.LastTime).substr(0, 10);
    return first == last ? first : first + " - " + last;
}

// The offset cells take a signed decimal number only (a few decimals, "." as the point),
// so that a typing slip never reaches the surveys.
class TOffsetDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The editor accepts an optional sign, then up to six digits with up to three decimals, or a
    // point followed by one to three decimals. For example "-12.5", "+3" and ".25" can be typed,
    // but "1e3" and "12,5" cannot.
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &,
                          const QModelIndex &) const override {
        auto *edit = new QLineEdit(parent);
        edit->setObjectName("edtOffset");
        edit->setValidator(new QRegularExpressionValidator(
            QRegularExpression(R"([+-]?(\d{1,6}(\.\d{0,3})?|\.\d{1,3}))"), edit));
        return edit;
    }

    // The text reaches the model only when the validator accepts it whole.
    void setModelData(QWidget *editor, QAbstractItemModel *model,
                      const QModelIndex &index) const override {
        const auto *edit = static_cast<QLineEdit *>(editor);
        if (edit->hasAcceptableInput()) // "-" or "" left half typed: the cell keeps its value
            model->setData(index, edit->text(), Qt::EditRole);
    }
};

} // namespace

// Only feet are converted from centimetres. Feet show two decimals and centimetres one.
std::string TSurveysForm::OffsetText(double cm, depth::TDepthUnit unit) {
    return unit == depth::TDepthUnit::Feet ? support::FloatToStrF(depth::CmToUnit(cm, unit), 15, 2)
                                           : support::FloatToStrF(cm, 15, 1);
}

const char *TSurveysForm::OffsetUnit(depth::TDepthUnit unit) {
    return unit == depth::TDepthUnit::Feet ? "ft" : "cm";
}

// surveys arrives by value and is moved in, so the dialog edits its own copy. reference_ starts at
// the first survey.
TSurveysForm::TSurveysForm(const model::TGPX &project, std::vector<soundings::TSurvey> surveys,
                           app::Dialogs &dialogs, support::LogLine log, depth::TDepthUnit unit,
                           QWidget *parent)
    : QDialog(parent), project_(project), surveys_(std::move(surveys)), dialogs_(dialogs),
      log_(std::move(log)), unit_(unit) {
    setObjectName("SurveysForm");
    setWindowTitle("Surveys");
    resize(720, 300);
    auto *layout = new QVBoxLayout(this);
    // The table starts with no rows; Fill sets the row count.
    tblSurveys = new QTableWidget(0, cColumns);
    tblSurveys->setObjectName("tblSurveys");
    const QString u = OffsetUnit(unit_);
    tblSurveys->setHorizontalHeaderLabels(
        {"File", "Dates", "Soundings", "Offset [" + u + "]", "Estimated [" + u + "]", "Crossings"});
    tblSurveys->horizontalHeader()->setSectionResizeMode(cFile, QHeaderView::Stretch);
    tblSurveys->setSelectionBehavior(QAbstractItemView::SelectRows);
    tblSurveys->setSelectionMode(QAbstractItemView::SingleSelection);
    // Only the offset column gets the numeric editor. Fill likewise leaves only that column
    // editable.
    tblSurveys->setItemDelegateForColumn(cOffset, new TOffsetDelegate(tblSurveys));
    layout->addWidget(tblSurveys, 1);
    auto *row = new QHBoxLayout;
    btnEstimate = new QPushButton("Estimate Levels");
    btnEstimate->setObjectName("btnEstimate");
    btnEstimate->setToolTip(
        "Estimate each survey's level offset where its tracks cross those of the others");
    btnReference = new QPushButton("Reference");
    btnReference->setObjectName("btnReference");
    btnReference->setToolTip(
        "The selected survey keeps its depths; the others are brought to its level");
    btnOK = new QPushButton("OK");
    btnCancel = new QPushButton("Cancel");
    for (QPushButton *b : {btnEstimate, btnReference})
        row->addWidget(b);
    row->addStretch(1);
    row->addWidget(btnOK);
    row->addWidget(btnCancel);
    layout->addLayout(row);
    btnOK->setDefault(true);
    connect(btnEstimate, &QPushButton::clicked, this, [this] { btnEstimateClick(); });
    connect(btnReference, &QPushButton::clicked, this, [this] { btnReferenceClick(); });
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { reject(); });
    Fill();
}

void TSurveysForm::Fill() {
    // Signals are blocked while the rows are rebuilt, so setting the items emits no item-changed
    // signals.
    const QSignalBlocker block(tblSurveys);
    tblSurveys->setRowCount(static_cast<int>(surveys_.size()));
    // shown_ is rebuilt in step with the rows, so shown_[k] is what row k's offset cell was filled
    // with.
    shown_.clear();
    for (std::size_t k = 0; k < surveys_.size(); ++k) {
        const soundings::TSurvey &s = surveys_[k];
        const int r = static_cast<int>(k);
        auto set = [&](int column, const std::string &text, bool editable = false) {
            auto *item = new QTableWidgetItem(Q(text));
            if (!editable)
                item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            tblSurveys->setItem(r, column, item);
        };
        set(cFile, s.Name + (k == reference_ ? "  (reference)" : ""));
        set(cDates, Dates(s));
        set(cSoundings, std::to_string(s.Soundings));
        shown_.push_back(OffsetText(s.OffsetCm, unit_));
        set(cOffset, shown_.back(), true);
        // estimates_ is empty until Estimate runs and is cleared when the reference changes; both
        // estimate columns are then blank. An estimate that is not Connected shows "no crossings".
        if (k < estimates_.size() && estimates_[k].Connected) {
            const std::string offset = OffsetText(estimates_[k].OffsetCm, unit_);
            set(cEstimate, (offset.front() == '-' ? "" : "+") + offset + " ± " +
                               OffsetText(estimates_[k].SigmaCm, unit_));
            set(cCrossings, std::to_string(estimates_[k].Crossings));
        } else {
            set(cEstimate, k < estimates_.size() ? "no crossings" : "");
            set(cCrossings, "");
        }
    }
}

bool TSurveysForm::TakeOffsets() {
    for (std::size_t k = 0; k < surveys_.size(); ++k) {
        // A cell whose text still equals what Fill wrote is skipped, so the exact stored offset is
        // not replaced by its rounded text.
        QTableWidgetItem *item = tblSurveys->item(static_cast<int>(k), cOffset);
        const std::string text = item->text().toStdString();
        if (k < shown_.size() && text == shown_[k])
            continue; // untouched: the offset stays exact, not rounded to what is shown
        const std::optional<double> v = support::TryStrToFloat(text);
        double cm = v ? *v : 0;
        // A value typed in feet is turned into centimetres before the range check, so the 100000
        // cm limit holds in either unit.
        if (unit_ == depth::TDepthUnit::Feet)
            cm = depth::UnitToCm(cm, unit_);
        // Rejects text that is not a number and any magnitude above 100000 cm; written as a
        // negated "<=", it also rejects NaN. Rows before a failing one have already taken their
        // new offsets.
        if (!v || !(std::abs(cm) <= 100000)) {
            dialogs_.Error("\"" + text + "\" is not a valid offset for " + surveys_[k].Name +
                           ": type a number of " +
                           (unit_ == depth::TDepthUnit::Feet ? "feet" : "centimetres") + " (now " +
                           OffsetText(surveys_[k].OffsetCm, unit_) + " " + OffsetUnit(unit_) +
                           ").");
            tblSurveys->setCurrentItem(item);
            return false;
        }
        surveys_[k].OffsetCm = cm;
    }
    return true;
}

void TSurveysForm::btnOKClick() {
    if (TakeOffsets())
        accept();
}

void TSurveysForm::btnReferenceClick() {
    // Needs a selected row within range. The typed offsets are taken first so the refill does not
    // lose them.
    const int row = tblSurveys->currentRow();
    if (row < 0 || static_cast<std::size_t>(row) >= surveys_.size() || !TakeOffsets())
        return;
    reference_ = static_cast<std::size_t>(row);
    // The old estimates were made against the previous reference, so they are dropped.
    estimates_.clear();
    Fill();
}

void TSurveysForm::btnEstimateClick() {
    if (!TakeOffsets())
        return;
    // The lines that say why a survey keeps its offset go into the answer too.
    std::string why;
    // The callback forwards every line to the log when one is given. It also collects the lines
    // containing "stays 0" so the message below can show them.
    estimates_ = soundings::EstimateLevelOffsets(project_, surveys_, reference_, {},
                                                 [&](const std::string &line) {
                                                     if (log_)
                                                         log_(line);
                                                     if (line.find("stays 0") != std::string::npos)
                                                         why += "\n" + line;
                                                 });
    Fill();
    // The reference's own entry, found by address, does not count: at least one other survey must
    // be connected for there to be anything to apply.
    const bool any =
        std::any_of(estimates_.begin(), estimates_.end(), [&](const soundings::TLevelEstimate &e) {
            return e.Connected && &e != &estimates_[reference_];
        });
    if (!any) {
        dialogs_.Information(
            "No survey crosses another on flat enough bottom: the offsets stay as they are." + why);
        return;
    }
    // On "no" the estimates stay in the table beside the unchanged offsets.
    if (dialogs_.AskYesNoDefaultYes("Set the offsets to the estimated ones?")) {
        soundings::ApplyLevelEstimates(surveys_, estimates_);
        Fill();
    }
}

} // namespace app
