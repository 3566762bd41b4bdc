/*
 * Runs a project without a window. Load fills the document through the project loader, with fixed
 * answers to its depth and offset questions. Colors fills the gradient, and FitView sizes a new
 * raster and the map view and fits the project to it. FitView copies MaxDepth, so it must follow
 * Load. The view reads the gradient only when it looks up a colour, through a lambda on this.
 */
#include "batch/BatchProject.h"

#include "support/FilePath.h"
#include "support/ImageFiles.h"
#include "support/NumText.h"

#include <stdexcept>

namespace batch {

void BatchProject::Load(const std::vector<std::string> &files, std::optional<std::int32_t> addDepth,
                        std::optional<std::int32_t> depthOffset, const ShapefileOptions &shp) {
    // Every loader message is appended to log through this.
    pipeline::TProjectLoader loader(GPXdata, [this](const std::string &l) { log.push_back(l); });
    // The options answer what the desktop program asks in its input boxes.
    auto constant =
        [](std::optional<std::int32_t> v) -> std::function<std::int32_t(const std::string &)> {
        // With no value the function stays empty, so the loader gets no answer for that question.
        if (!v)
            return nullptr;
        // A given value answers every file alike: 150 answers 150 whatever the file name.
        return [v](const std::string &) { return *v; };
    };
    loader.Options.DepthFor = constant(addDepth);
    loader.Options.OffsetFor = constant(depthOffset);
    loader.Options.Read.PrepareShapefile = [&](formats::TShapefile &s) {
        PrepareShapefile(s, shp);
    };
    for (const std::string &file : files) {
        int status;
        // The track count before the file is recorded with it through AddFile, as the position of
        // the file's first track.
        const int before = GPXdata.trk.Count();
        try {
            status = loader.LoadFile(file);
        } catch (const std::exception &e) {
            throw std::runtime_error(file + ": " + e.what());
        }
        // Any non-zero status is reported as a missing file.
        if (status != 0)
            throw std::runtime_error(file + ": file not found");
        project.AddFile(file, before, file); // named as given, for --level-offset and the summary
    }
    // Warnings are collected after all files have loaded, so each one lands in both log and
    // warnings at the end.
    for (const std::string &w : loader.Warnings)
        Warn(w);
    MaxDepth = loader.MaxDepth;
}

void BatchProject::Colors(const std::optional<std::string> &cmtFile) {
    output::StrToArrayColor32Gradient(
        cmtFile ? output::LoadColorModel(*cmtFile) : output::DefaultColorModel(), gradient);
}

void BatchProject::FitView(int width, int height) {
    // Replaces any earlier raster. GPXView keeps only the raw pointer, so image must outlive the
    // view's use of it.
    image = std::make_unique<mapview::TImageControl>(width, height);
    project.SetMaskSize(width, height);
    GPXView.Image = image.get();
    GPXView.SetWidth(width);
    GPXView.SetHeight(height);
    // The project map's colours in the desktop program.
    GPXView.Options.BackGroundColor = 0xFF000000;
    GPXView.DepthColorShallow = 0xFF00FF00;
    GPXView.MaxDepth = MaxDepth;
    GPXView.DepthColor = [this](float offset) { return gradient.ColorAt(offset); };
    project.Fit();
}

void SaveQImage(const std::string &path, const QImage &image) {
    // The last argument is the row stride in pixels, because bytesPerLine counts bytes and each
    // pixel is read as one 32-bit word.
    support::SaveImage(path, reinterpret_cast<const std::uint32_t *>(image.constBits()),
                       image.width(), image.height(),
                       static_cast<std::size_t>(image.bytesPerLine()) / 4);
}

} // namespace batch
