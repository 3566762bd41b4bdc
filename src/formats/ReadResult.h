// What a reader of outside files hands back: whether the file's content went into the
// document, the lines for the log, and the error with the byte where reading stopped.
// Readers return it instead of showing anything; the caller decides what the user sees.
#pragma once

#include "model/Soundings.h"
#include "support/AtomicFile.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace formats {

// The text never names the file read: whoever shows it names the file once, in its own
// way (the file name in a warning, the path in an error box, a field of its own in `info`).
struct ReadError {
    std::string text;
    std::uint64_t where = 0; // byte offset in the file the text names
};

// loaded: the file was what its extension says and what could be read is in the document.
// With loaded and an error, reading stopped early (a damaged or cut-off file) and the
// error says where; without loaded, the document is as it was.
struct ReadResult {
    bool loaded = false;
    std::vector<std::string> log;
    std::optional<ReadError> error;
};

// The log's lines for what a reader left out as impossible (model::DropImplausible);
// none when it left out nothing.
inline std::vector<std::string> ImplausibleLines(const model::TImplausible &dropped) {
    std::vector<std::string> lines;
    auto count = [](std::int64_t n, const char *one, const char *many) {
        return std::to_string(n) + " " + (n == 1 ? one : many);
    };
    if (dropped.OffTheGlobe)
        lines.push_back(count(dropped.OffTheGlobe, "point", "points") +
                        " with a position beyond 90° of latitude or 180° of longitude skipped");
    if (dropped.ImpossibleDepths)
        lines.push_back(count(dropped.ImpossibleDepths, "depth", "depths") + " beyond " +
                        std::to_string(std::int64_t(model::kDeepestWaterCm / 100)) +
                        " m or not a number left out: " +
                        (dropped.ImpossibleDepths == 1 ? "its point is" : "their points are") +
                        " kept without depth");
    return lines;
}

// Why a file could not be opened, leaving its name to the caller: "cannot be opened: it
// is a folder".
inline std::string CannotOpen(const support::FileError &e) {
    return e.reason.empty() ? e.what() : "cannot be opened: " + e.reason;
}

// Called now and then with the bytes read so far and the total; false cancels the read,
// which then adds nothing.
using ReadProgress = std::function<bool(std::uint64_t done, std::uint64_t total)>;

class TShapefile;

// What a reader may need to know besides the file: filled by whoever talks to the user
// before the read (the desktop program from its dialogs, the batch tool from its options).
struct TReadOptions {
    ReadProgress Progress;
    // Called between reading a shapefile's shapes and its table and making tracks of them:
    // the coordinate system and the depth column (the two import dialogs).
    std::function<void(TShapefile &)> PrepareShapefile;
};

} // namespace formats
