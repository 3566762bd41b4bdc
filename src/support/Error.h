// The error of the project: what a writer or a step throws when it cannot do its work.
// Its text says why, in words the user can act on; whoever shows it puts the file or the
// action before it. Readers do not throw it: they return formats::ReadResult.
#pragma once

#include <stdexcept>
#include <string>

namespace support {

// A type of its own derives from Error only when it carries more than its text
// (FileError's reason, xml::ParseError's offset) or when a caller catches it apart from
// the others (DateTimeError, UnsupportedExtension).
struct Error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A file whose extension no reader or writer takes: "File extension not supported: " and
// the path, shown as it is (it names the file already).
struct UnsupportedExtension : Error {
    explicit UnsupportedExtension(const std::string &path)
        : Error("File extension not supported: " + path) {}
};

} // namespace support
