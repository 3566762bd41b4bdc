// The options of depthwright-batch chart, as read from its arguments.
#pragma once

#include "batch/ShapefileOptions.h"
#include "depth/Interpolation.h"
#include "depth/Units.h"
#include "output/ChartPrint.h"
#include "output/Hillshade.h"
#include "output/UnitExport.h"
#include "soundings/Despike.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace batch {

struct LevelOffset {
    std::string file;
    double cm = 0;
};

struct ChartOptions {
    std::vector<std::string> files;
    std::optional<std::int32_t> addDepth, depthOffset;
    std::optional<std::string> colors;
    int width = 840, height = 600;
    bool sizeGiven = false;
    int threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    int style = 5, smoothing = 6;
    depth::TMethod method = depth::TMethod::Shepard;
    std::optional<double> tension; // of --method spline
    std::optional<int> nodeStep;   // of --method spline
    depth::TChartExtent extent = depth::TChartExtent::Band;
    // The band's width and the don't-care radius: pixels on the window's grid, metres with
    // --cell (see Radius(), DontCareRadius()).
    std::string radius = "50";
    std::optional<std::string> dontCareRadius;
    std::optional<double> cell;           // --cell METRES
    bool cellAuto = false;                // --cell auto
    std::optional<int> isoStart, isoStep; // defaults depend on the unit
    std::optional<std::string> image, htDir, grid, geotiff, kmz, mbtiles;
    // --pdf: the chart on a page, with its --title, --paper and --landscape.
    std::optional<std::string> pdf, title;
    std::optional<output::TPaper> paper;
    bool landscape = false;
    std::vector<std::string> contours; // --contours may be given once per file type
    std::string trackName = "NewTrack";
    bool linear = false;
    ShapefileOptions shp;
    depth::TDepthUnit unit = depth::TDepthUnit::Metres;
    bool legend = false;
    bool labels = false; // depth labels along the contours on the --image
    // --hillshade: the light of the shaded relief; --exaggeration its vertical exaggeration.
    std::optional<output::THillshadeLight> hillshade;
    std::optional<double> exaggeration;
    // --unit and --card: the chart and contours for a brand's unit on its SD card.
    std::optional<output::TUnitBrand> unitBrand;
    std::optional<std::string> card;
    std::optional<int> unitPoints, tileLimit;
    std::optional<double> coverageBeyond; // metres
    bool levelAuto = false;
    std::optional<std::string> levelReference;
    std::vector<LevelOffset> levelOffsets;
    bool despike = false;
    std::optional<soundings::TSpikeSensitivity> sensitivity;
    std::optional<std::string> flagged;
    // --stats: the lake's area and volume by depth; the step and the level change in `unit`.
    std::optional<std::string> stats;
    std::optional<double> statsStep, levelChange;
    bool timings = false;
    bool crossValidate = false, tune = false;
    std::optional<int> folds; // of --cross-validate and --tune

    bool Levels() const { return levelAuto || !levelOffsets.empty(); }
    bool Metric() const { return cell || cellAuto; }
    // --extrapolation-radius and --dont-care-radius (which follows it unless given) in their
    // unit: whole pixels 1..999 on the window's grid, metres with --cell.
    double Radius() const;
    double DontCareRadius() const;
    // 100 cm from 100 cm as ever; in feet every 5 ft, from the step unless told.
    int IsoStep() const { return isoStep.value_or(unit == depth::TDepthUnit::Feet ? 5 : 100); }
    int IsoStart() const {
        return isoStart.value_or(unit == depth::TDepthUnit::Feet ? IsoStep() : 100);
    }
    // --stats-step and --level-change in metres: 1 m or 1 ft unless told.
    double StatsStepMetres() const { return depth::UnitToCm(statsStep.value_or(1), unit) / 100; }
    double LevelChangeMetres() const {
        return depth::UnitToCm(levelChange.value_or(0), unit) / 100;
    }
};

// Reads chart's arguments. Throws std::invalid_argument with the reason: an option or value
// refused, no file, an option that does nothing without another.
ChartOptions ReadChartOptions(const std::vector<std::string> &args);

} // namespace batch
