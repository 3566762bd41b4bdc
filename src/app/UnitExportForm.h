// "Export for Unit..." of the Contour Builder page: the brand, Garmin's tile limit, the
// folder standing for the SD card and the map's name; output::ExportForUnit writes the card.
#pragma once

#include "output/UnitExport.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace app {

class TUnitExportForm : public QDialog {
  public:
    explicit TUnitExportForm(const std::string &name, QWidget *parent = nullptr);

    QComboBox *cbBrand, *cbTileLimit;
    QLineEdit *edCard, *edName;
    QPushButton *btnBrowse, *btnOK, *btnCancel;

    // The options chosen (the unit of depths and the HT track name are the window's).
    output::TUnitExportOptions Options() const;
};

} // namespace app
