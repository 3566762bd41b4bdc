/*
 * Converts depths between centimetres and metres or feet, and formats them. It also lists the
 * contour levels from a start and a step in the chosen unit, all in centimetres.
 */
#include "depth/Units.h"

#include "support/NumText.h"

#include <cmath>
#include <stdexcept>

namespace depth {

namespace {

constexpr std::size_t kMaxLevels = 1'000'000;

} // namespace

const char *UnitSymbol(TDepthUnit unit) {
    return unit == TDepthUnit::Feet ? "ft" : "m";
}

double FeetToCm(std::int64_t feet) {
    // The product is taken in whole numbers and divided once, so a whole number of feet always
    // maps to the same centimetres.
    return static_cast<double>(feet * kHundredthsCmPerFoot) / 100.0;
}

double CmToUnit(double cm, TDepthUnit unit) {
    if (unit == TDepthUnit::Metres)
        return cm / 100.0;
    const double feet = cm * 100.0 / kHundredthsCmPerFoot;
    // Rounded to six decimals to drop the noise of the division; infinities and NaN pass through
    // as they are.
    return std::isfinite(feet) ? std::nearbyint(feet * 1e6) / 1e6 : feet;
}

double UnitToCm(double value, TDepthUnit unit) {
    return unit == TDepthUnit::Metres ? value * 100.0 : value * kHundredthsCmPerFoot / 100.0;
}

std::vector<double> ContourLevelsCm(TDepthUnit unit, std::int32_t start, std::int32_t step,
                                    std::int32_t MaxDepth) {
    if (step < 1)
        throw std::invalid_argument("The contour step must be at least 1 " +
                                    std::string(unit == TDepthUnit::Feet ? "ft" : "cm"));
    // Levels run up to MaxDepth + 1 cm inclusive: metres, start 0, step 100 and MaxDepth 250 give
    // 0, 100 and 200, since 300 exceeds 251.
    const double last = static_cast<double>(MaxDepth) + 1.0;
    std::vector<double> levels;
    // n counts in 64 bits, so adding the step cannot overflow the 32-bit inputs.
    for (std::int64_t n = start;; n += step) {
        const double cm = unit == TDepthUnit::Feet ? FeetToCm(n) : static_cast<double>(n);
        if (cm > last)
            break;
        // The cap stops a tiny step over a great depth from building an unbounded list.
        if (levels.size() == kMaxLevels)
            throw std::invalid_argument("Too many contour levels: more than " +
                                        std::to_string(kMaxLevels));
        levels.push_back(cm);
    }
    return levels;
}

std::string FormatDepth(double cm, TDepthUnit unit, int decimals) {
    return support::FloatToStrTrimmed(CmToUnit(cm, unit), decimals) + " " + UnitSymbol(unit);
}

std::string ContourTrackName(double levelCm, TDepthUnit unit) {
    // Metre charts name the level in whole centimetres, feet charts in feet with up to two
    // decimals.
    if (unit == TDepthUnit::Metres)
        return "ISO " + support::FloatToStrTrimmed(levelCm, 0) + " cm";
    return "ISO " + support::FloatToStrTrimmed(CmToUnit(levelCm, unit), 2) + " ft";
}

} // namespace depth
