/*
 * A fixed-size dialog shows the names of an output::TChangeSaveOrder and edits them only through
 * that object. Each button calls the object's method of the same name, then FillList rebuilds the
 * list box from Items and ItemIndex. The box therefore keeps no state of its own, and the only
 * thing written back from it is the selection, as ItemIndex. OK also accepts the dialog after the
 * object's own OK step.
 */
#include "app/ChangeSaveOrder.h"

#include "output/ContourExport.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <string>

namespace app {

namespace {

QPushButton *Button(const char *text, const char *name, QWidget *parent) {
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    // Turning auto-default off stops a focused button from taking Enter. Only btnOK, made the
    // default below, answers it.
    b->setAutoDefault(false);
    return b;
}

} // namespace

TChangeSaveOrderForm::TChangeSaveOrderForm(output::TChangeSaveOrder &order, QWidget *parent)
    : QDialog(parent), FOrder(order) {
    setObjectName("ChangeSaveOrderForm");
    setWindowTitle("Change Save Order");

    lbTracks = new QListWidget(this);
    lbTracks->setObjectName("lbTracks");
    lbTracks->setSelectionMode(QAbstractItemView::SingleSelection);
    lbTracks->setFixedSize(220, 260);
    Label1 = new QLabel("Available Datasets", this);
    Label1->setObjectName("Label1");
    Label1->setBuddy(lbTracks);

    btnOK = Button("OK", "btnOK", this);
    btnOK->setDefault(true);
    btnUp = Button("Move Up", "btnUp", this);
    btnDown = Button("Move Down", "btnDown", this);
    btnAddFile = Button("Add New File", "btnAddFile", this);
    btnRemove = Button("Remove", "btnRemove", this);

    auto *listColumn = new QVBoxLayout;
    listColumn->addWidget(Label1);
    listColumn->addWidget(lbTracks);

    auto *buttons = new QVBoxLayout;
    // The spacing is the label's height, so the first button lines up with the top of the list
    // rather than with its label.
    buttons->addSpacing(Label1->sizeHint().height());
    buttons->addWidget(btnUp);
    buttons->addWidget(btnDown);
    buttons->addWidget(btnAddFile);
    buttons->addWidget(btnRemove);
    buttons->addStretch();
    buttons->addWidget(btnOK);

    auto *layout = new QHBoxLayout(this);
    layout->addLayout(listColumn);
    layout->addLayout(buttons);
    // With this size constraint, together with the window hint below, the dialog keeps the
    // layout's size and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);

    connect(lbTracks, &QListWidget::itemSelectionChanged, this,
            &TChangeSaveOrderForm::lbTracksSelectionChange);
    connect(btnUp, &QPushButton::clicked, this, &TChangeSaveOrderForm::btnUpClick);
    connect(btnDown, &QPushButton::clicked, this, &TChangeSaveOrderForm::btnDownClick);
    connect(btnAddFile, &QPushButton::clicked, this, &TChangeSaveOrderForm::btnAddFileClick);
    connect(btnRemove, &QPushButton::clicked, this, &TChangeSaveOrderForm::btnRemoveClick);
    connect(btnOK, &QPushButton::clicked, this, &TChangeSaveOrderForm::btnOKClick);

    // The box opens on the object's current list, with ItemIndex selected when it is in range.
    FillList();
}

void TChangeSaveOrderForm::FillList() {
    // Blocked, so that clearing and refilling the box does not write a passing selection
    // back into ItemIndex.
    const QSignalBlocker blocker(lbTracks);
    lbTracks->clear();
    for (const std::string &item : FOrder.Items)
        lbTracks->addItem(QString::fromStdString(item));
    // An ItemIndex of -1 or past the end leaves nothing selected and no current row, so no stale
    // selection stays in view.
    if (FOrder.ItemIndex >= 0 && FOrder.ItemIndex < lbTracks->count()) {
        lbTracks->setCurrentRow(FOrder.ItemIndex, QItemSelectionModel::ClearAndSelect);
    } else {
        lbTracks->clearSelection();
        lbTracks->setCurrentRow(-1);
    }
}

void TChangeSaveOrderForm::lbTracksSelectionChange() {
    // The selection, not the current row: the current item Qt sets when the box takes the
    // focus selects nothing.
    const QList<QListWidgetItem *> selected = lbTracks->selectedItems();
    // Single selection means the front item is the only one. With nothing selected, ItemIndex
    // becomes -1.
    FOrder.ItemIndex = selected.isEmpty() ? -1 : lbTracks->row(selected.front());
}

void TChangeSaveOrderForm::btnUpClick() {
    FOrder.btnUpClick();
    FillList();
}

void TChangeSaveOrderForm::btnDownClick() {
    FOrder.btnDownClick();
    FillList();
}

void TChangeSaveOrderForm::btnAddFileClick() {
    FOrder.btnAddFileClick();
    FillList();
}

void TChangeSaveOrderForm::btnRemoveClick() {
    FOrder.btnRemoveClick();
    FillList();
}

void TChangeSaveOrderForm::btnOKClick() {
    FOrder.btnOKClick();
    // The list is refilled from what the object's OK step left before the dialog closes.
    FillList();
    accept();
}

} // namespace app
