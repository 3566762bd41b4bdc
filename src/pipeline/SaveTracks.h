// "Save Tracks...": the contour document written in any format of the registry.
#pragma once

#include "depth/Units.h"
#include "model/GPX.h"
#include "support/Dialogs.h"

#include <string>
#include <vector>

namespace pipeline {

// "Save Tracks...": IsoData as one GPX file; true when written. Nothing happens without a
// loaded project, after a cancelled dialog or a declined overwrite; write errors are shown and
// give false. The file's type comes from its extension: GPX, a GIS format of the registry whose
// `depth` attribute is in `unit`, or HT, split into 000.ht, 001.ht, ... beside the name chosen
// (named `TrackName` and the number) and told in one box. `written`, when given, gets the
// paths of the files written.
bool btnIsoSaveGPXClick(model::TGPX &IsoData, bool FileLoaded, support::Dialogs &dialogs,
                        depth::TDepthUnit unit = depth::TDepthUnit::Metres,
                        std::vector<std::string> *written = nullptr,
                        const std::string &TrackName = "NewTrack");

} // namespace pipeline
