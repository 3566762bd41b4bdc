/*
 * Builds the "Import Coordinates" dialog and hands its choices to the shapefile converter. Two
 * radio groups give the coordinate format and the hemisphere as button ids. Three validated line
 * edits give the UTM x offset, y offset and zone as text. OK passes all of them to
 * formats::ImportCoordinatesOK, which works on the shapefile in place. If that call throws, the
 * error is shown through Dialogs and the dialog stays open; otherwise the dialog is accepted, and
 * Cancel rejects it without any call.
 */
#include "app/ImportCoordinates.h"

#include "app/Dialogs.h"
#include "formats/ShapefileImport.h"
#include "formats/shapefile.h"

#include <QButtonGroup>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <exception>

namespace app {

namespace {

// A radio group: a titled box whose buttons carry their item index as id.
QGroupBox *MakeRadioGroup(QWidget *parent, const char *name, const QString &title,
                          const QStringList &items, QButtonGroup *&group) {
    // The box owns the button group and the buttons, so they all go with the box; the layout set
    // on the box stacks the buttons top to bottom.
    auto *box = new QGroupBox(title, parent);
    box->setObjectName(name);
    auto *layout = new QVBoxLayout(box);
    group = new QButtonGroup(box);
    // Ids follow the item order, so for {"North", "South"} north is 0 and south is 1, which are
    // the values btnOKClick passes on.
    for (int i = 0; i < items.size(); ++i) {
        auto *button = new QRadioButton(items[i], box);
        group->addButton(button, i);
        layout->addWidget(button);
    }
    // The first item starts checked, so checkedId() gives a real id rather than -1 before the user
    // picks anything.
    group->button(0)->setChecked(true);
    return box;
}

QLineEdit *MakeNumberEdit(QWidget *parent, const char *name, const QString &text, bool allowMinus) {
    auto *edit = new QLineEdit(text, parent);
    edit->setObjectName(name);
    // Digits only; the offsets may also be negative (the default x offset is). The empty
    // text stays typeable and is reported when "OK" parses it.
    const QRegularExpression pattern(allowMinus ? QStringLiteral("-?[0-9]*")
                                                : QStringLiteral("[0-9]*"));
    // The validator is parented to the edit and goes with it; it blocks text such as "12a", and
    // also "-3" where no minus is allowed.
    edit->setValidator(new QRegularExpressionValidator(pattern, edit));
    return edit;
}

} // namespace

TImportCoordinatesForm::TImportCoordinatesForm(formats::TShapefile &SHP, app::Dialogs &dialogs,
                                               QWidget *parent)
    : QDialog(parent), SHPdata(SHP), dialogs_(dialogs) {
    setObjectName("ImportCoordinatesForm");
    setWindowTitle("Import Coordinates");

    CoordinatesFormat = MakeRadioGroup(this, "CoordinatesFormat", "Coordinates Format",
                                       {"Degrees WGS84", "UTM"}, CoordinatesFormatItems);

    // The UTM options stay editable whichever format is chosen.
    UTMOptions = new QGroupBox("UTM Import Options", this);
    UTMOptions->setObjectName("UTMOptions");
    // The defaults are an x offset of -500000, a y offset of 0 and zone 33; only the two offsets
    // accept a leading minus.
    UTMOptionsXOffset = MakeNumberEdit(UTMOptions, "UTMOptionsXOffset", "-500000", true);
    UTMOptionsYOffset = MakeNumberEdit(UTMOptions, "UTMOptionsYOffset", "0", true);
    UTMOptionsZone = MakeNumberEdit(UTMOptions, "UTMOptionsZone", "33", false);
    UTMOptionsHemisphere = MakeRadioGroup(UTMOptions, "UTMOptionsHemisphere", "Hemisphere",
                                          {"North", "South"}, UTMOptionsHemisphereItems);
    auto *utmLayout = new QFormLayout(UTMOptions);
    utmLayout->addRow("x offset", UTMOptionsXOffset);
    utmLayout->addRow("y offset", UTMOptionsYOffset);
    utmLayout->addRow("Zone", UTMOptionsZone);
    utmLayout->addRow(UTMOptionsHemisphere);

    btnOK = new QPushButton("OK", this);
    btnOK->setObjectName("btnOK");
    // As the default button, OK is pressed by Enter typed in any of the edits.
    btnOK->setDefault(true);
    btnCancel = new QPushButton("Cancel", this);
    btnCancel->setObjectName("btnCancel");
    connect(btnOK, &QPushButton::clicked, this, &TImportCoordinatesForm::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &TImportCoordinatesForm::btnCancelClick);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(CoordinatesFormat);
    layout->addWidget(UTMOptions);
    layout->addLayout(buttons);
    // A fixed dialog border: the size follows the contents and cannot be dragged.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);
}

void TImportCoordinatesForm::btnOKClick() {
    try {
        // The format and hemisphere go as button ids and the three numbers as raw text, so all
        // parsing and its errors happen in the converter.
        formats::ImportCoordinatesOK(
            SHPdata, CoordinatesFormatItems->checkedId(), UTMOptionsXOffset->text().toStdString(),
            UTMOptionsYOffset->text().toStdString(), UTMOptionsZone->text().toStdString(),
            UTMOptionsHemisphereItems->checkedId());
    } catch (const std::exception &e) {
        // Nothing has been converted yet: every text is parsed before the first point.
        dialogs_.Error(e.what());
        return;
    }
    // This is reached only when the conversion returned normally; the caller sees an Accepted
    // result.
    accept();
}

void TImportCoordinatesForm::btnCancelClick() {
    // The caller sees a Rejected result, and no conversion has been called.
    reject();
}

} // namespace app
