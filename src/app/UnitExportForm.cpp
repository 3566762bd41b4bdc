/*
 * Builds a dialog that collects a unit brand, a tile limit, a card folder and a map name, and
 * turns the widgets' state into export options. The constructor lays out and wires the widgets.
 * Options reads them once the dialog is accepted, mapping combo indices to values.
 */
#include "app/UnitExportForm.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace app {

TUnitExportForm::TUnitExportForm(const std::string &name, QWidget *parent) : QDialog(parent) {
    setObjectName("UnitExportForm");
    setWindowTitle("Export for Unit");
    cbBrand = new QComboBox;
    cbBrand->setObjectName("cbBrand");
    // In the order of TUnitBrand.
    cbBrand->addItems(
        {"Garmin: custom map and GPX contours", "Lowrance: GPX trails", "Humminbird: HT files"});
    cbTileLimit = new QComboBox;
    cbTileLimit->setObjectName("cbTileLimit");
    // Index 0 stands for 100 tiles and index 1 for 500; Options relies on this order.
    cbTileLimit->addItems({"100 tiles (most units)", "500 tiles"});
    cbTileLimit->setToolTip("The custom map tiles the unit holds across all its maps");
    edCard = new QLineEdit;
    edCard->setObjectName("edCard");
    edCard->setToolTip("The SD card's root folder, or a folder to copy onto it");
    btnBrowse = new QPushButton("Browse...");
    edName = new QLineEdit(QString::fromStdString(name));
    edName->setObjectName("edName");
    auto *cardRow = new QHBoxLayout;
    cardRow->addWidget(edCard, 1);
    cardRow->addWidget(btnBrowse);
    auto *form = new QFormLayout;
    form->addRow("Unit", cbBrand);
    form->addRow("Tile limit", cbTileLimit);
    form->addRow("SD card", cardRow);
    form->addRow("Map name", edName);
    btnOK = new QPushButton("Export");
    btnCancel = new QPushButton("Cancel");
    btnOK->setDefault(true);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    // Only the first brand uses the tile limit, so it is disabled for the others; it starts
    // enabled because index 0 is current before any change.
    connect(cbBrand, &QComboBox::currentIndexChanged, this,
            [this](int i) { cbTileLimit->setEnabled(i == 0); });
    connect(btnBrowse, &QPushButton::clicked, this, [this] {
        // The picker starts from the typed path; a cancelled picker returns an empty string, which
        // leaves the field as it was.
        const QString dir = QFileDialog::getExistingDirectory(this, "SD card", edCard->text());
        if (!dir.isEmpty())
            edCard->setText(dir);
    });
    connect(btnOK, &QPushButton::clicked, this, [this] { accept(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { reject(); });
}

output::TUnitExportOptions TUnitExportForm::Options() const {
    output::TUnitExportOptions o;
    // The cast relies on the brand list following TUnitBrand's order, so index 2 gives its third
    // enumerator.
    o.Brand = static_cast<output::TUnitBrand>(cbBrand->currentIndex());
    // Any index but 1 gives 100.
    o.TileLimit = cbTileLimit->currentIndex() == 1 ? 500 : 100;
    o.Card = edCard->text().trimmed().toStdString();
    o.Name = edName->text().trimmed().toStdString();
    // A name of only spaces trims to empty and falls back to "Lake".
    if (o.Name.empty())
        o.Name = "Lake";
    return o;
}

} // namespace app
