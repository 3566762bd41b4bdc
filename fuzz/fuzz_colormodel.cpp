// Colour models (".cmt" files): the text decoded as LoadColorModel does, and the raw input's
// lines as the editor hands them over, each made into a gradient and looked up.
#include "FuzzUtil.h"

#include "output/ColorModel.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Use builds a gradient from the lines, fails if its stops are not in ascending Offset order, then
// asks ColorAt for values outside 0 to 1, for NaN and for both infinities, and fills a four-entry
// lookup table.
void Use(const std::vector<std::string> &lines) {
    output::TColor32Gradient gradient;
    output::StrToArrayColor32Gradient(lines, gradient);
    const auto &stops = gradient.Stops();
    if (!std::is_sorted(stops.begin(), stops.end(),
                        [](const auto &a, const auto &b) { return a.Offset < b.Offset; }))
        fuzzutil::Fail("the gradient's stops are not sorted");
    for (float t :
         {-1.0f, 0.0f, 0.25f, 0.5f, 0.999f, 1.0f, 2.0f, std::numeric_limits<float>::quiet_NaN(),
          std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()})
        (void)gradient.ColorAt(t);
    // Each stop is probed at its own offset and at the next float towards zero, where the colour
    // may change. For an offset of 0, nextafter(0, 0) gives 0 again.
    for (const auto &s : stops) {
        (void)gradient.ColorAt(s.Offset);
        (void)gradient.ColorAt(std::nextafter(s.Offset, 0.0f));
    }
    output::TColor32LookupTable table(4);
    gradient.FillColorLookUpTable(table);
}

// The split is on '\n' only, so a '\r' stays at the end of a line and empty lines are kept. The <=
// makes text ending in '\n' give a final empty line: "a\nb\n" gives "a", "b", "". Empty text gives
// one empty line.
std::vector<std::string> RawLines(std::string_view text) {
    std::vector<std::string> lines;
    for (std::size_t start = 0; start <= text.size();) {
        std::size_t end = std::min(text.find('\n', start), text.size());
        lines.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string_view text = fuzzutil::AsText(data, size);
    // The same bytes are tried twice, once decoded as a colour model file and once as raw lines.
    Use(output::DecodeColorModelText(text));
    Use(RawLines(text));
    return 0;
}
