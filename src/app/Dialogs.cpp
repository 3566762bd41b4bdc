/*
 * Asks before overwriting, but only when a file already exists at the path.
 */
#include "app/Dialogs.h"

#include "support/FilePath.h"

namespace app {

bool MayOverwrite(Dialogs &dialogs, const std::string &path, const std::string &question) {
    return !support::FileExists(path) || dialogs.AskYesNo(question + path + " ?");
}

} // namespace app
