/*
 * Builds the "Import Database" dialog, which picks a shapefile database field as the source of
 * depths, a multiplier for it and, when the shapefile has Z, an optional factor for depth from Z.
 * The constructor fills the field list from SHPdata.DatabaseFields. Choosing a row stores its
 * index in FSelectedField and shows its name, and any change of field or multiplier refreshes a
 * preview through formats::DepthPreview. Factors typed in feet are turned into factors to
 * centimetres by FactorToCm before they reach the shapefile code. OK sets or clears
 * SHPdata.DepthFromZScale, calls formats::JoinDBFOK, shows its messages and closes only when that
 * call returns true.
 */
#include "app/JoinDBF.h"

#include "support/NumText.h"

#include "app/Dialogs.h"
#include "formats/ShapefileImport.h"
#include "formats/shapefile.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QVBoxLayout>

#include <exception>
#include <string>
#include <vector>

namespace app {

namespace {

// The label's buddy lets its mnemonic move the focus to the control; the returned layout has no
// parent until the caller adds it to one.
QVBoxLayout *Labelled(const QString &caption, QWidget *control) {
    auto *label = new QLabel(caption);
    label->setBuddy(control);
    auto *column = new QVBoxLayout;
    column->addWidget(label);
    column->addWidget(control);
    return column;
}

} // namespace

TJoinDBFForm::TJoinDBFForm(formats::TShapefile &SHP, app::Dialogs &dialogs, QWidget *parent,
                           depth::TDepthUnit unit)
    : QDialog(parent), SHPdata(SHP), dialogs_(dialogs), unit_(unit) {
    // The unit decides the captions, the tool tip, the default Z factor and whether the multiplier
    // may hold a fraction.
    const bool feet = unit == depth::TDepthUnit::Feet;
    setObjectName("JoinDBFForm");
    setWindowTitle("Import Database");

    ListBox = new QListWidget(this);
    ListBox->setObjectName("ListBox");
    ListBox->setSelectionMode(QAbstractItemView::SingleSelection);

    SelectedEntry = new QLineEdit(this);
    SelectedEntry->setObjectName("SelectedEntry");
    SelectedEntry->setReadOnly(true);

    edtScale = new QLineEdit("1", this);
    edtScale->setObjectName("edtScale");
    // A column in metres needs a fraction to become feet (3.28084).
    edtScale->setValidator(new QRegularExpressionValidator(
        QRegularExpression(feet ? "[0-9]*(\\.[0-9]*)?" : "[0-9]*"), edtScale));

    memPreview = new QPlainTextEdit(this);
    memPreview->setObjectName("memPreview");
    memPreview->setReadOnly(true);
    memPreview->setLineWrapMode(QPlainTextEdit::NoWrap);
    // With no wrapping and no horizontal bar, long preview lines are cut at the right edge; the
    // vertical bar stays so the list can always be scrolled.
    memPreview->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memPreview->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    btnOK = new QPushButton("OK", this);
    btnOK->setObjectName("btnOK");
    btnOK->setDefault(true);

    cbDepthFromZ = new QCheckBox("Depth from Z, times", this);
    cbDepthFromZ->setObjectName("cbDepthFromZ");
    cbDepthFromZ->setToolTip(feet ? "Each point's Z times this factor is its depth in ft (3.28084 "
                                    "for metres, 1 for feet, negative when Z is an elevation)"
                                  : "Each point's Z times this factor is its depth in cm (100 for "
                                    "metres, -100 when Z is an elevation)");
    edtZScale = new QLineEdit(feet ? "3.28084" : "100", this);
    edtZScale->setObjectName("edtZScale");
    auto *zRow = new QHBoxLayout;
    zRow->addWidget(cbDepthFromZ);
    zRow->addWidget(edtZScale);
    // Both Z controls are hidden when the shapefile has no Z, so the user cannot check the box and
    // OK leaves DepthFromZScale unset.
    cbDepthFromZ->setVisible(SHP.HasZ());
    edtZScale->setVisible(SHP.HasZ());

    // Selection changes, not clicks: keyboard choices count too, and the current item Qt
    // sets when the list takes the focus does not pick a field.
    connect(ListBox, &QListWidget::itemSelectionChanged, this, &TJoinDBFForm::ListBoxClick);
    // textChanged, not textEdited: putting "1" back must run the handler again.
    connect(edtScale, &QLineEdit::textChanged, this, &TJoinDBFForm::edtScaleChange);
    connect(btnOK, &QPushButton::clicked, this, &TJoinDBFForm::btnOKClick);

    auto *right = new QVBoxLayout;
    right->addLayout(Labelled("Selected as source for depth", SelectedEntry));
    right->addLayout(Labelled("Multiplier", edtScale));
    right->addLayout(
        Labelled(feet ? "Preview ABS(depth) / ft" : "Preview ABS(depth) / cm", memPreview));
    right->addLayout(zRow);

    auto *columns = new QHBoxLayout;
    columns->addLayout(Labelled("Available Entries", ListBox));
    columns->addLayout(right);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(columns);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);

    // The list is filled after the selection signal is connected, but adding items selects none,
    // so no field is chosen until the user picks a row.
    FillFieldList();
}

std::string TJoinDBFForm::FactorToCm(const QString &text) const {
    const std::optional<double> factor = support::TryStrToFloat(text.toStdString());
    // In metres the text goes on as typed, since the factor already gives cm; in feet a number is
    // converted with depth::UnitToCm and written back with FloatToStrG15.
    if (unit_ == depth::TDepthUnit::Metres || !factor)
        return text.toStdString(); // a text that is no number is refused as typed
    return support::FloatToStrG15(depth::UnitToCm(*factor, unit_));
}

void TJoinDBFForm::FillFieldList() {
    for (const formats::TDBFDatabaseFields &field : SHPdata.DatabaseFields)
        ListBox->addItem(QString::fromStdString(field.ShownName()));
}

void TJoinDBFForm::ListBoxClick() {
    // The selection, not the current row: Qt signals a new selection before it moves the
    // current item.
    const QList<QListWidgetItem *> selected = ListBox->selectedItems();
    if (selected.isEmpty())
        return; // a selection cleared by Ctrl+click keeps the field chosen before
    // Rows follow DatabaseFields order, as FillFieldList added them, so the row is also the index
    // into that vector.
    FSelectedField = ListBox->row(selected.front());
    SelectedEntry->setText(selected.front()->text());
    UpdatePreview();
}

void TJoinDBFForm::edtScaleChange() {
    const QString text = edtScale->text();
    // If ScaleAfterEdit returns a different text, that text replaces what is in the edit.
    const std::string kept = formats::ScaleAfterEdit(text.toStdString());
    if (kept != text.toStdString()) {
        edtScale->setText(QString::fromStdString(kept)); // runs this handler again
        // Selected, so that the next digit typed replaces the "1" instead of joining it.
        edtScale->selectAll();
    }
    // The preview follows every change, including the second pass that setText causes.
    UpdatePreview();
}

void TJoinDBFForm::UpdatePreview() {
    // With no field chosen yet, the preview keeps whatever it showed before.
    if (SelectedEntry->text().isEmpty() || FSelectedField < 0)
        return;
    std::vector<std::string> lines;
    std::string error;
    try {
        formats::DepthPreview(SHPdata.DatabaseFields.at(static_cast<std::size_t>(FSelectedField)),
                              edtScale->text().toStdString(), lines);
    } catch (const std::exception &e) {
        error = e.what(); // the lines made before the bad value are still shown
    }
    QStringList shown;
    for (const std::string &line : lines)
        shown << QString::fromStdString(line);
    memPreview->setPlainText(shown.join('\n'));
    // The preview returns to the top so the first values are in sight after each refresh.
    memPreview->moveCursor(QTextCursor::Start);
    memPreview->verticalScrollBar()->setValue(0);
    if (!error.empty())
        dialogs_.Error(error);
}

void TJoinDBFForm::btnOKClick() {
    // The Z factor is cleared first, so an unchecked box, or one checked on an earlier OK, leaves
    // no Z factor behind.
    SHPdata.DepthFromZScale.reset();
    if (cbDepthFromZ->isChecked()) {
        const std::optional<double> scale = support::TryStrToFloat(FactorToCm(edtZScale->text()));
        // A zero factor would make every Z depth zero, so it is refused like a text that is no
        // number, and the dialog stays open.
        if (!scale || *scale == 0) {
            dialogs_.Error("\"" + edtZScale->text().toStdString() + "\" is not a factor for Z");
            return;
        }
        SHPdata.DepthFromZScale = *scale;
    }
    // The field is -1 when no field has been picked.
    const int field = SelectedEntry->text().isEmpty() ? -1 : FSelectedField;
    bool close = false;
    try {
        support::TMessages shown;
        // The multiplier is converted the same way as the Z factor, and the messages gathered by
        // the call are shown before the dialog decides whether to close.
        close = formats::JoinDBFOK(SHPdata, field, FactorToCm(edtScale->text()), shown);
        dialogs_.Show(shown);
    } catch (const std::exception &e) {
        dialogs_.Error(e.what()); // depths set before the bad value stay
        return;
    }
    // A false result from JoinDBFOK keeps the dialog open for another choice.
    if (close)
        accept();
}

} // namespace app
