// The bytes of a file through GDAL's virtual file system (a zip entry: /vsizip/ARCHIVE/ENTRY),
// empty when it cannot be opened.
#pragma once

#include <cpl_vsi.h>

#include <string>

namespace testutil {

inline std::string ReadVsi(const std::string &path) {
    VSILFILE *f = VSIFOpenL(path.c_str(), "rb");
    if (f == nullptr)
        return {};
    std::string data;
    char buf[65536];
    for (std::size_t n; (n = VSIFReadL(buf, 1, sizeof buf, f)) > 0;)
        data.append(buf, n);
    VSIFCloseL(f);
    return data;
}

} // namespace testutil
