/*
 * Path helpers for '/'-separated strings, cut at the last slash, plus a stat check that a file
 * exists.
 */
#include "support/FilePath.h"

#include "support/NumText.h"

#include <sys/stat.h>

namespace support {

std::string LowerExtension(const std::string &path) {
    const std::size_t slash = path.rfind('/'), dot = path.rfind('.');
    // A dot before the last slash belongs to a folder, so "a.d/file" has no extension; "x/Map.GPX"
    // gives ".gpx".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    return LowerAscii(path.substr(dot));
}

std::string FileNameOf(const std::string &path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool FileExists(const std::string &path) {
    struct stat st {};
    // A failed stat or a directory both count as missing.
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

} // namespace support
