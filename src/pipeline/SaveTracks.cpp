#include "pipeline/SaveTracks.h"

#include "output/ContourExport.h"
#include "pipeline/FormatRegistry.h"
#include "support/FilePath.h"

#include <filesystem>
#include <optional>
#include <utility>

namespace pipeline {

bool btnIsoSaveGPXClick(model::TGPX &IsoData, bool FileLoaded, support::Dialogs &dialogs,
                        depth::TDepthUnit unit, std::vector<std::string> *written,
                        const std::string &TrackName) {
    if (!FileLoaded)
        return false;
    // GPX first (the default), then every other format the registry writes.
    std::optional<std::string> path =
        dialogs.SaveFile("Save iso tracks to GPX", SaveFilter(), "gpx");
    if (!path || path->empty())
        return false;
    const TFormat *format = FormatOf(*path);
    if (!format || !format->Write) {
        dialogs.Error("File extension not supported: " + *path, support::BoxButton::Cancel);
        return false;
    }
    // HT contours go to 000.ht, 001.ht, ... beside the name chosen: the first of them is the
    // file a user would lose.
    const bool ht = format->Name == "ht";
    const std::string target =
        ht ? (std::filesystem::path(output::HTFolderOf(*path)) / output::HTDefaultFileName(0))
                 .string()
           : *path;
    if (!support::MayOverwrite(dialogs, target, "Overwrite existing "))
        return false;
    TWriteOptions options;
    options.Unit = unit;
    options.TrackName = TrackName;
    std::vector<std::string> files;
    try {
        files = format->Write(*path, IsoData, options);
    } catch (const std::exception &e) {
        dialogs.Error(e.what());
        return false;
    }
    if (ht)
        dialogs.Information(output::HTFilesWrittenText(files));
    if (written)
        *written = std::move(files);
    return true;
}

} // namespace pipeline
