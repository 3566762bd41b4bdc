// The save dialogs' flow of the contour exports: "Save as HT File" (a save dialog per file,
// the question before replacing one, a box for each failure, the save-order dialog and the
// closing information) and "Save Tracks...". The splitting and writing are output's and
// pipeline's; this asks and shows.
#pragma once

#include "app/Dialogs.h"
#include "depth/Units.h"
#include "model/GPX.h"
#include "output/ContourExport.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace app {

// The nine lines shown after a "Save as HT File" that wrote at least one file.
std::string HTUploadInformation();

// "Save as HT File"'s way of writing each file: a save dialog proposing its default name,
// "Overwrite existing ... ?" before replacing a file, and a box naming the file when it
// could not be written.
class THTDialogExport : public output::THTExport {
  public:
    explicit THTDialogExport(Dialogs &dialogs, support::LogLine log = nullptr)
        : output::THTExport(std::move(log)), dialogs_(dialogs) {}

    // The desktop's save dialog that proposes the default file name: for the first file
    // alone (the dialog starts in the current folder), for every later one in the folder
    // chosen for the file before. Unset, the plain Dialogs::SaveFile is used (it has no
    // proposed name).
    std::function<std::optional<std::string>(const std::string &title, const std::string &filter,
                                             const std::string &defaultExt,
                                             const std::string &proposedName)>
        SaveFileAs;

    // Also forgets the folder of the last dialog.
    void Restart() override;
    // False when cancelled, declined or failed (failures are shown).
    bool WriteHTFile(model::TGPX &doc, const std::string &TrackName,
                     const std::string &DefaultFileName) override;

  private:
    std::optional<std::string> ChooseFile(const std::string &defaultName);

    Dialogs &dialogs_;
    std::string lastFolder_; // of the file last chosen in a dialog
};

// The whole "Save as HT File": numbering from 000, the save-order dialog when ManualOrder
// ("Seperate by Depth") is set (ShowSaveOrder shows it modally; unset, the proposed list
// is kept), and the closing information box when a file was written. A document without
// a point gets kHTNothingToWrite and nothing else. Returns the number after the last file;
// the exporter's Written, NotWritten and PointsWritten then tell this action's files.
int btnCreateHTClick(
    const model::TGPX &IsoData, output::THTExport &exporter, Dialogs &dialogs, bool ManualOrder,
    const std::function<void(output::TChangeSaveOrder &)> &ShowSaveOrder = nullptr);

// "Save Tracks...": IsoData as one GPX file; true when written. Nothing happens without a
// loaded project, after a cancelled dialog or a declined overwrite; write errors are shown and
// give false. The file's type comes from its extension: GPX, a GIS format of the registry whose
// `depth` attribute is in `unit`, or HT, split into 000.ht, 001.ht, ... beside the name chosen
// (named `TrackName` and the number) and told in one box. `written`, when given, gets the
// paths of the files written.
bool btnIsoSaveGPXClick(model::TGPX &IsoData, bool FileLoaded, Dialogs &dialogs,
                        depth::TDepthUnit unit = depth::TDepthUnit::Metres,
                        std::vector<std::string> *written = nullptr,
                        const std::string &TrackName = "NewTrack");

} // namespace app
