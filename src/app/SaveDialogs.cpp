/*
 * Runs the asking and showing around the two contour exports. THTDialogExport plugs into
 * output::THTExport: for each HT file, WriteHTFile gets a path from ChooseFile (a save dialog,
 * then the overwrite question), writes it through the base's WriteFile and turns a THTFileError
 * into error boxes. It also keeps the folder of the last chosen file so later dialogs of the same
 * action open there. btnCreateHTClick resets the exporter, lets the user reorder the tracks when
 * asked to, and closes with the upload text. btnIsoSaveGPXClick instead writes one document
 * through whichever registry format the chosen extension names.
 */
#include "app/SaveDialogs.h"

#include "model/Soundings.h"
#include "pipeline/FormatRegistry.h"

#include <exception>
#include <filesystem>
#include <utility>

namespace app {

// Fixed text, shown by btnCreateHTClick only when the exporter's Written list is not empty.
std::string HTUploadInformation() {
    return "To upload the generated files to your Humminbird, copy them\n"
           "into a folder \"matrix\" on a SD-Card.\n"
           "The generated files should be named 000.ht, 001.ht and so on.\n"
           "\n"
           "Enter the SD-card in your Humminbird and upload the files, when asked for.\n"
           "To colorize them by depth, you have to set the track style to \"color by depth\".\n"
           "\n"
           "Please note: It is NOT possible to load the generated file as a project again.\n"
           "To save this project, use the GPX format.";
}

// ---------------------------------------------------------------------------------------
// "Save as HT File"

void THTDialogExport::Restart() {
    // The base is reset first so its own state starts over too; clearing lastFolder_ makes the
    // next action's first dialog propose the bare default name again.
    output::THTExport::Restart();
    lastFolder_.clear();
}

// Example: lastFolder_ "/card/matrix" and defaultName "001.ht" propose "/card/matrix/001.ht".
// Without SaveFileAs the plain SaveFile is shown, so neither the name nor the folder is proposed.
std::optional<std::string> THTDialogExport::ChooseFile(const std::string &defaultName) {
    static const std::string title = "Save ISO Lines as HT Track", filter = "HT-Track|*.ht";
    // The files of one action belong together: each dialog after the first opens where
    // the user put the one before.
    const std::string proposed = lastFolder_.empty()
                                     ? defaultName
                                     : (std::filesystem::path(lastFolder_) / defaultName).string();
    std::optional<std::string> chosen = SaveFileAs ? SaveFileAs(title, filter, "ht", proposed)
                                                   : dialogs_.SaveFile(title, filter, "ht");
    // An empty path counts as a cancel, so no folder is remembered and nothing is written.
    if (!chosen || chosen->empty())
        return std::nullopt;
    // The folder is kept before the overwrite question, so after a declined overwrite the next
    // dialog still opens in that folder.
    lastFolder_ = std::filesystem::path(*chosen).parent_path().string();
    if (!MayOverwrite(dialogs_, *chosen, "Overwrite existing "))
        return std::nullopt;
    return chosen;
}

bool THTDialogExport::WriteHTFile(model::TGPX &doc, const std::string &TrackName,
                                  const std::string &DefaultFileName) {
    const std::optional<std::string> path = ChooseFile(DefaultFileName);
    if (!path)
        return false;
    try {
        // Only THTFileError is caught here; any other exception goes on to WriteHTFile's caller.
        WriteFile(doc, TrackName, *path, DefaultFileName);
    } catch (const output::THTFileError &e) {
        // A refusal of the data comes with the writer's own box; the export's box then
        // only names the file.
        if (!e.Refused.empty())
            dialogs_.Error(e.Refused, support::BoxButton::Cancel);
        // This box is shown for every THTFileError, after the Refused box if there is one.
        dialogs_.Error(output::HTWriteErrorText(e.File, e.reason), support::BoxButton::Ok);
        return false;
    }
    return true;
}

int btnCreateHTClick(const model::TGPX &IsoData, output::THTExport &exporter, Dialogs &dialogs,
                     bool ManualOrder,
                     const std::function<void(output::TChangeSaveOrder &)> &ShowSaveOrder) {
    // Restarting before the empty check means the exporter's lists are cleared even when nothing
    // is written.
    exporter.Restart();
    if (model::CountPoints(IsoData) == 0) {
        dialogs.Information(output::kHTNothingToWrite);
        return 0;
    }
    int number = 0;
    if (!ManualOrder) {
        number = output::CreateHTFiles(IsoData, exporter);
    } else {
        output::TChangeSaveOrder order;
        order.AddTrackNames(IsoData);
        if (ShowSaveOrder)
            ShowSaveOrder(order);
        // ShowSaveOrder may reorder order.Items in place; when it is unset, the list AddTrackNames
        // built is used as it is.
        number = output::CreateHTFiles(IsoData, exporter, &order.Items);
    }
    if (!exporter.Written.empty()) // not after a cancelled dialog for every file
        dialogs.Information(HTUploadInformation());
    return number;
}

// ---------------------------------------------------------------------------------------
// "Save Tracks..."

bool btnIsoSaveGPXClick(model::TGPX &IsoData, bool FileLoaded, Dialogs &dialogs,
                        depth::TDepthUnit unit, std::vector<std::string> *written,
                        const std::string &TrackName) {
    if (!FileLoaded)
        return false;
    // GPX first (the default), then every other format the registry writes.
    std::optional<std::string> path =
        dialogs.SaveFile("Save iso tracks to GPX", pipeline::SaveFilter(), "gpx");
    if (!path || path->empty())
        return false;
    // A null format means the extension is unknown; a format without Write can be read but not
    // saved.
    const pipeline::TFormat *format = pipeline::FormatOf(*path);
    if (!format || !format->Write) {
        dialogs.Error("File extension not supported: " + *path, support::BoxButton::Cancel);
        return false;
    }
    // HT contours go to 000.ht, 001.ht, ... beside the name chosen: the first of them is the
    // file a user would lose.
    const bool ht = format->Name == "ht";
    // The overwrite question concerns the first numbered file in the folder HTFolderOf derives,
    // not the chosen name itself.
    const std::string target =
        ht ? (std::filesystem::path(output::HTFolderOf(*path)) / output::HTDefaultFileName(0))
                 .string()
           : *path;
    if (!MayOverwrite(dialogs, target, "Overwrite existing "))
        return false;
    pipeline::TWriteOptions options;
    options.Unit = unit;
    options.TrackName = TrackName;
    std::vector<std::string> files;
    try {
        // Write still gets the chosen path; target only decides what the overwrite question names.
        files = format->Write(*path, IsoData, options);
    } catch (const std::exception &e) {
        dialogs.Error(e.what());
        return false;
    }
    // Only HT lists its files in a box, since those names differ from the one chosen.
    if (ht)
        dialogs.Information(output::HTFilesWrittenText(files));
    if (written)
        *written = std::move(files);
    return true;
}

} // namespace app
