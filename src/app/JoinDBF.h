// "Import Database": picks the table column holding each polyline's depth, previews it and writes
// the depths.
#pragma once

#include "depth/Units.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace formats {
class TShapefile;
}
namespace app {

class Dialogs;

// Shown modally by the shapefile loader after "Import Coordinates". There is no cancel
// button: closing by the title bar leaves every Depth at 0. In feet the multiplier and the
// Z factor make the values feet, and the preview shows feet.
class TJoinDBFForm : public QDialog {
    Q_OBJECT

  public:
    TJoinDBFForm(formats::TShapefile &SHP, app::Dialogs &dialogs, QWidget *parent = nullptr,
                 depth::TDepthUnit unit = depth::TDepthUnit::Metres);

    // The selected field becomes the depth source and the preview is refreshed.
    void ListBoxClick();
    // An emptied multiplier is put back to "1"; the preview follows the multiplier.
    void edtScaleChange();
    // Writes the depths and closes; on a count mismatch or a text that is not a number
    // the messages are shown and the dialog stays open.
    void btnOKClick();

  private:
    void FillFieldList();
    void UpdatePreview();

    // The factor that makes centimetres of a factor in the unit shown: "30.48" times the
    // text in feet, the text itself in metres.
    std::string FactorToCm(const QString &text) const;

    formats::TShapefile &SHPdata;
    app::Dialogs &dialogs_;
    depth::TDepthUnit unit_;
    // Index into DatabaseFields of the field named in SelectedEntry; kept as an index so
    // that two columns with the same name stay distinct.
    int FSelectedField = -1;

    QListWidget *ListBox;
    QLineEdit *SelectedEntry;
    QLineEdit *edtScale;
    QPlainTextEdit *memPreview;
    QPushButton *btnOK;
    // Shapes with Z (PointZ, PolyLineZ, ...): each point's depth from its Z times the factor
    // (cm; negative when Z is an elevation) instead of a column. Hidden for shapes without Z.
    QCheckBox *cbDepthFromZ;
    QLineEdit *edtZScale;
};

} // namespace app
