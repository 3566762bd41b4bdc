// depthwright-batch formats: the format registry as a table or as JSON.
#include "batch/BatchCommands.h"
#include "batch/Options.h"

#include "pipeline/FormatRegistry.h"

#include <nlohmann/json.hpp>

#include <ostream>
#include <stdexcept>

namespace batch {

namespace {

// Its one switch is told in the text: a table of one row would say less.
const char *const kFormatsHelp =
    "formats [--json]\n"
    "  Lists every file format: its name, its extensions and whether it is read and\n"
    "  written. --json prints an array of {\"name\", \"extensions\", \"read\", \"write\"}.\n";

// The switch has no help text of its own, since kFormatsHelp describes it. The table is there so
// ReadArgs can parse it.
TOptionTable FormatsTable(bool &json) {
    return {{"--json", "", "", Switch(json)}};
}

} // namespace

std::string FormatsHelp() {
    return kFormatsHelp;
}

// Pads the columns to fixed widths: 14 after the name, 42 after the description and 62 after the
// extensions. resize also truncates, so a name longer than 12 characters is cut. A write-only
// format gets four spaces in place of "read", which keeps "write" aligned.
std::string FormatTable() {
    std::string out;
    for (const pipeline::TFormat &f : pipeline::Formats()) {
        std::string line = "  " + f.Name;
        line.resize(14, ' ');
        line += f.Description;
        line.resize(42, ' ');
        std::string extensions;
        for (const std::string &e : f.Extensions)
            extensions += (extensions.empty() ? "" : " ") + e;
        line += extensions;
        line.resize(62, ' ');
        out += line + (f.Read ? "read" : "    ") + (f.Read && f.Write ? ", " : "") +
               (f.Write ? "write" : "") + "\n";
    }
    return out;
}

// Comma-joined, in registry order and each format's extension order. Convert uses it in its error
// messages.
std::string WritableExtensions() {
    std::string out;
    for (const pipeline::TFormat &f : pipeline::Formats())
        if (f.Write)
            for (const std::string &ext : f.Extensions)
                out += (out.empty() ? "" : ", ") + ext;
    return out;
}

int RunFormats(const std::vector<std::string> &args, std::ostream &out, std::ostream &err) {
    bool json = false;
    try {
        ReadArgs(args, FormatsTable(json), {.Files = false});
    } catch (const std::invalid_argument &e) {
        err << "depthwright-batch formats: " << e.what() << "\n";
        return 2;
    }
    if (!json) {
        out << FormatTable();
        return 0;
    }
    nlohmann::json list = nlohmann::json::array();
    for (const pipeline::TFormat &f : pipeline::Formats())
        list.push_back({{"name", f.Name},
                        {"extensions", f.Extensions},
                        {"read", static_cast<bool>(f.Read)},
                        {"write", static_cast<bool>(f.Write)}});
    // A compact dump puts the whole array on one line.
    out << list.dump() << "\n";
    return 0;
}

} // namespace batch
