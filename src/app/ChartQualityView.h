// "Chart Quality" of the Interpolator page: how wrong the chart is, measured from the
// soundings (a cross-validation: pieces of track left out fold by fold, the chart of the rest
// read where they lie), and after "Tune" every method and setting tried with its error. The
// figures are pipeline::CrossValidate's and pipeline::Tune's, the batch tool's
// --cross-validate and --tune.
#pragma once

#include "depth/Units.h"
#include "pipeline/Tuning.h"

#include <QDialog>

#include <functional>
#include <optional>
#include <string>

class QLabel;
class QPushButton;
class QTableWidget;

namespace app {

class TChartQualityView : public QDialog {
  public:
    explicit TChartQualityView(QWidget *parent = nullptr);

    // A validation of the settings described by `setting` ("Shepard, style 5, smoothing 6").
    void ShowValidation(const pipeline::TCrossValidation &cv, const std::string &setting,
                        depth::TDepthUnit unit);
    // A tuning: the winner's validation above, every setting tried below, the least first.
    void ShowTuning(const pipeline::TTuning &tuning, const pipeline::TCrossValidation &winner,
                    depth::TDepthUnit unit);

    // "Chart with this setting": the row chosen in the table of a tuning.
    std::function<void(const pipeline::TTried &)> ChartWith;

    QLabel *lblSummary;        // the overall error
    QTableWidget *tblDistance; // the error by distance to the nearest sounding
    QTableWidget *tblSurveys;  // the error of each survey (hidden with one)
    QTableWidget *tblTried;    // a tuning's settings (hidden after a validation)
    QPushButton *btnChartWith; // charts with the setting of the row chosen
    QLabel *lblReading;        // how to read it

  private:
    std::vector<pipeline::TTried> tried_; // in the order of tblTried's rows
};

// "Shepard, style 5, smoothing 6"; "Splines, tension 0.25, smoothing 0".
std::string SettingText(const pipeline::TTried &tried);

} // namespace app
