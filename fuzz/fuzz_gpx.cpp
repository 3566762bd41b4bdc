// GPX files as the program opens them: the bytes go into a file of our own (the reader
// maps files), are read, settled as "Add Files..." does, and written out again as GPX and
// HT, as "depthwright-batch convert" does.
#include "FuzzUtil.h"

#include "formats/GPXFile.h"
#include "support/Error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string path = fuzzutil::WriteFile("input.gpx", fuzzutil::AsText(data, size));
    model::TGPX doc;
    formats::TGPXFile reader;
    reader.GPXd = &doc;
    try {
        reader.ImportGPXFile(path);
    } catch (const support::Error &) {
        return 0; // content that ends the reading, an impossible date: the loader drops the file
    }
    if (!reader.Loaded)
        return 0;
    fuzzutil::CheckPlausible(doc);
    fuzzutil::SettleLikeTheLoader(doc);
    fuzzutil::ConvertLikeTheBatchTool(doc);
    return 0;
}
