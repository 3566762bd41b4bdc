// A project as the desktop program holds it, without a window: the loaded document, the
// project map view with its raster, and the colour model.
#pragma once

#include "batch/ShapefileOptions.h"
#include "mapview/GPXDraw.h"
#include "output/ColorModel.h"
#include "pipeline/Project.h"
#include "pipeline/ProjectLoader.h"

#include <QImage>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace batch {

struct BatchProject {
    pipeline::TProject project; // the same pipeline the desktop program runs
    model::TGPX &GPXdata = project.GPXdata;
    mapview::TGPXDraw &GPXView = project.GPXView;
    std::int32_t &MaxDepth = project.MaxDepth;
    std::vector<std::string> log;
    // What a user must hear of: damaged files, surveys left at their recorded level, ...
    // (each also a line of the log).
    std::vector<std::string> warnings;
    void Warn(const std::string &text) {
        log.push_back("warning: " + text);
        warnings.push_back(text);
    }
    output::TColor32Gradient gradient;
    std::unique_ptr<mapview::TImageControl> image;

    // Loads every file as "Add Files..." does; throws with the file's name on failure.
    // addDepth and depthOffset answer "Add Files..."'s questions for depth and offset (in cm).
    void Load(const std::vector<std::string> &files, std::optional<std::int32_t> addDepth = {},
              std::optional<std::int32_t> depthOffset = {}, const ShapefileOptions &shp = {});
    // The colour model from a ".cmt" file, or the default one.
    void Colors(const std::optional<std::string> &cmtFile);
    // The project map of width x height with the window's colours, fitted (not drawn: a
    // chart never shows it, and drawing ten million soundings takes seconds).
    void FitView(int width, int height);
};

void SaveQImage(const std::string &path, const QImage &image);

} // namespace batch
