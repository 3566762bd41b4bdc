/*
 * Builds a survey plan from a loaded project and writes it out. The planner's constructor reads
 * the document once and builds everything Plan reads: shore rings in metres, the water mask,
 * per-cell distances to soundings and to shore, the last survey's start, and the long axis. Plan
 * is const, so one planner serves every change of settings. Plan checks the settings, lays lines,
 * laps and cross lines through SurveyLines (or keeps only the parts near unsurveyed water), orders
 * them, converts them back to latitude and longitude, and measures coverage before and after.
 * PlanDocument, WritePlan and PlanSummaryText turn the plan into a GPX document, files and text.
 */
#include "pipeline/SurveyPlan.h"

#include "depth/Interpolation.h"
#include "depth/MovingSquares.h"
#include "depth/Shorelines.h"
#include "model/Soundings.h"
#include "output/GisExport.h"
#include "pipeline/FormatRegistry.h"
#include "pipeline/MetricGrid.h"
#include "support/Error.h"
#include "support/NumText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>

namespace pipeline {

namespace {

constexpr double kMetresPerFoot = 0.3048;
constexpr double kKmPerMile = 1.609344;

void Require(bool ok, const std::string &what) {
    if (!ok)
        throw support::Error(what);
}

// Counts of marked cells over every rectangle in constant time (a summed-area table).
class TCellCounts {
  public:
    // Holds (w+1) by (h+1) prefix counts, stored x-major, with a zero row and column at index 0,
    // so At(x + 1, y + 1) counts the marked cells of 0..x by 0..y.
    explicit TCellCounts(const depth::TMaskArray &marked)
        : w_(marked.array_width), h_(marked.array_height),
          sums_(static_cast<std::size_t>(w_ + 1) * static_cast<std::size_t>(h_ + 1), 0) {
        for (std::int32_t x = 0; x < w_; ++x)
            for (std::int32_t y = 0; y < h_; ++y)
                At(x + 1, y + 1) =
                    At(x, y + 1) + At(x + 1, y) - At(x, y) + (marked.Get(x, y) ? 1 : 0);
    }
    // Whether any cell of x0..x1, y0..y1 (clipped to the raster) is marked.
    bool Any(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1) const {
        x0 = std::max(x0, 0), y0 = std::max(y0, 0);
        x1 = std::min(x1, w_ - 1), y1 = std::min(y1, h_ - 1);
        if (x0 > x1 || y0 > y1)
            return false;
        // Inclusion-exclusion: the whole prefix, minus the strips before x0 and before y0, plus
        // their overlap, which was subtracted twice.
        return At(x1 + 1, y1 + 1) - At(x0, y1 + 1) - At(x1 + 1, y0) + At(x0, y0) > 0;
    }

  private:
    std::int64_t &At(std::int32_t x, std::int32_t y) {
        return sums_[static_cast<std::size_t>(x) * static_cast<std::size_t>(h_ + 1) +
                     static_cast<std::size_t>(y)];
    }
    std::int64_t At(std::int32_t x, std::int32_t y) const {
        return sums_[static_cast<std::size_t>(x) * static_cast<std::size_t>(h_ + 1) +
                     static_cast<std::size_t>(y)];
    }
    std::int32_t w_, h_;
    std::vector<std::int64_t> sums_;
};

// The point `t` metres along the path (its ends beyond them).
TXY PointAlong(const TPath &path, double t) {
    for (std::size_t i = 1; i < path.size(); ++i) {
        const TXY a = path[i - 1], b = path[i];
        const double L = std::hypot(b.X - a.X, b.Y - a.Y);
        if (t <= L || i + 1 == path.size()) {
            const double f = L > 0 ? std::clamp(t / L, 0.0, 1.0) : 0;
            return {a.X + (b.X - a.X) * f, a.Y + (b.Y - a.Y) * f};
        }
        t -= L;
    }
    return path.empty() ? TXY{} : path.front();
}

// The part of the path from `from` to `to` metres along it.
TPath SubPath(const TPath &path, double from, double to) {
    // Keeps the vertices strictly between from and to, so on the same path, 2 to 7 gives (1.2,
    // 1.6), (3, 4), (3, 6).
    TPath out{PointAlong(path, from)};
    double at = 0;
    for (std::size_t i = 1; i < path.size(); ++i) {
        at += std::hypot(path[i].X - path[i - 1].X, path[i].Y - path[i - 1].Y);
        if (at > from && at < to)
            out.push_back(path[i]);
    }
    out.push_back(PointAlong(path, to));
    return out;
}

// Points about every `step` along each path, its ends included: what a boat records.
std::vector<depth::TPointF> Sampled(std::span<const TPath> route, double step) {
    std::vector<depth::TPointF> out;
    for (const TPath &path : route) {
        const double L = PathLength(path);
        // Using ceil keeps the spacing at most step. The n + 1 points include both ends, so a
        // zero-length path gives its point twice.
        const int n = std::max(1, static_cast<int>(std::ceil(L / step)));
        for (int i = 0; i <= n; ++i) {
            const TXY p = PointAlong(path, L * i / n);
            out.push_back({static_cast<float>(p.X), static_cast<float>(p.Y)});
        }
    }
    return out;
}

// A, B, ..., Z, AA, AB, ...: the points of one line.
std::string PointLetters(std::size_t k) {
    std::string letters;
    // Counts in bijective base 26, hence the increment and the k - 1 steps: 0 gives A, 25 gives Z,
    // 26 gives AA and 27 gives AB.
    for (++k; k > 0; k = (k - 1) / 26)
        letters.insert(letters.begin(), static_cast<char>('A' + (k - 1) % 26));
    return letters;
}

std::string Percent(double share) {
    return support::FloatToStrFixed(share * 100, 0) + " %";
}

} // namespace

// A quarter of a million cells: fine enough for lines some metres apart, and quick enough
// for a dialog to redraw a plan as its settings change.
TSurveyPlanner::TSurveyPlanner(model::TGPX &doc) : frame_(CoarseMetricFrame(doc, 250'000)) {
    // Every non-sounding segment of three or more points becomes a shore ring; shorter segments
    // cannot enclose water.
    for (const auto &t : doc.trk.Items())
        for (const auto &s : t->Items())
            if (!model::IsSoundingSegment(*s) && s->Count() >= 3) {
                TRing &ring = rings_.emplace_back();
                for (const auto &p : s->Items())
                    ring.push_back(ToPlane(p->Latitude, p->Longitude));
            }
    Require(!rings_.empty(), "A survey plan needs the lake's shoreline: add the outline of its "
                             "shore (a track without depths) to the project first.");

    // water_ holds the centres of the masked cells and feeds the long axis.
    mask_ = depth::BuildShorelines(doc, frame_, frame_.Width, frame_.Height).Mask;
    for (std::int32_t x = 0; x < frame_.Width; ++x)
        for (std::int32_t y = 0; y < frame_.Height; ++y)
            if (mask_.Get(x, y))
                water_.push_back(CellCentre(x, y));

    depth::TPointList soundings;
    depth::TValueList depths;
    depth::GatherSoundings(doc, frame_, soundings, depths);
    fromSounding_ = output::SoundingDistance(frame_, soundings);

    // The shore as points half a cell apart: far enough for distances good to a cell.
    depth::TPointList shore;
    // Each edge gives n points from its first end, stopping short of its second end, which the
    // next edge supplies, so corners are not doubled.
    const double step = frame_.CellMetres / 2;
    for (const TRing &ring : rings_)
        for (std::size_t i = 0; i < ring.size(); ++i) {
            const TPath edge{ring[i], ring[(i + 1) % ring.size()]};
            const double L = PathLength(edge);
            const int n = std::max(1, static_cast<int>(std::ceil(L / step)));
            for (int k = 0; k < n; ++k) {
                const TXY p = PointAlong(edge, L * k / n);
                shore.push_back({static_cast<float>(p.X), static_cast<float>(p.Y)});
            }
        }
    fromShore_ = output::SoundingDistance(frame_, shore);

    // The first sounding seen with a track index above every earlier index replaces
    // lastSurveyStart_. It therefore ends at the start of the highest-indexed track with
    // soundings, and stays unset when there are no soundings.
    int lastTrack = -1;
    model::ForEachSounding(doc, depth::kSamples,
                           [&](int t, const model::TGPXtrkseg &, const model::TGPXwpt &p) {
                               if (t > lastTrack) {
                                   lastTrack = t;
                                   lastSurveyStart_ = ToPlane(p.Latitude, p.Longitude);
                               }
                           });
    if (!water_.empty())
        longAxis_ = LongAxisHeading(water_);
}

TXY TSurveyPlanner::ToPlane(double latitude, double longitude) const {
    const model::TBBox &b = frame_.BBox;
    // The subtraction runs in long double so that small offsets survive large coordinates;
    // FromPlane divides by the same factors.
    return {
        static_cast<double>((static_cast<long double>(longitude) - b.O) * b.Rm * frame_.LonFactor *
                            frame_.CellMetres),
        static_cast<double>((static_cast<long double>(latitude) - b.S) * b.Rm * frame_.CellMetres)};
}

TPlanVertex TSurveyPlanner::FromPlane(TXY p) const {
    const model::TBBox &b = frame_.BBox;
    return {static_cast<double>(p.Y / (b.Rm * frame_.CellMetres) + b.S),
            static_cast<double>(p.X / (b.Rm * frame_.LonFactor * frame_.CellMetres) + b.O)};
}

TXY TSurveyPlanner::CellCentre(std::int32_t x, std::int32_t y) const {
    // Rows count down from the top, so Y is Height - y cells. GapParts inverts this with lround.
    return {x * frame_.CellMetres, (std::int64_t{frame_.Height} - y) * frame_.CellMetres};
}

double TSurveyPlanner::CoveredShare(const depth::TMatSingle &distance, double reach) const {
    std::int64_t water = 0, covered = 0;
    for (std::int32_t x = 0; x < frame_.Width; ++x)
        for (std::int32_t y = 0; y < frame_.Height; ++y)
            if (mask_.Get(x, y)) {
                ++water;
                covered += distance[x][y] <= reach ? 1 : 0;
            }
    // Returns the share of water cells within reach. For example, 300 of 400 gives 0.75, and no
    // water gives 0.
    return water > 0 ? static_cast<double>(covered) / static_cast<double>(water) : 0;
}

// The laps along every shore: where the water lies `margin` and a cell and a half (for
// the raster's error) from the shore, traced on the raster and smoothed to within half a cell.
std::vector<TPath> TSurveyPlanner::Laps(double margin, double shortest) const {
    // Land is set to 0, so the traced level, which is above zero, stays in the water.
    depth::TMatSingle distance(frame_.Width, frame_.Height);
    for (std::int32_t x = 0; x < frame_.Width; ++x)
        for (std::int32_t y = 0; y < frame_.Height; ++y)
            distance[x][y] = mask_.Get(x, y) ? fromShore_[x][y] : 0;
    model::TGPX traced;
    depth::TMovingSquares tracer(traced, frame_, distance, mask_.MaskArray);
    // A margin of 10 m with 4 m cells traces the level 16 m from the shore.
    tracer.GenerateISO({{margin + 1.5 * frame_.CellMetres, "lap"}}, 1);
    std::vector<TPath> laps;
    for (const auto &track : traced.trk.Items())
        for (const auto &segment : track->Items()) {
            TPath lap;
            for (const auto &p : segment->Items())
                lap.push_back(ToPlane(p->Latitude, p->Longitude));
            // Simplifying to half a cell removes the raster's stair steps; laps shorter than
            // shortest are dropped.
            lap = Simplified(lap, frame_.CellMetres / 2);
            if (PathLength(lap) >= shortest)
                laps.push_back(std::move(lap));
        }
    return laps;
}

// The parts of the paths that pass within half a spacing of water the soundings leave
// farther than `reach` (and the margin keeps the boat from: nearer the shore than it),
// joined across breaks shorter than a gap line may be and kept when at least MinGapLineM long.
std::vector<TPath> TSurveyPlanner::GapParts(const std::vector<TPath> &paths, const TPlanSettings &s,
                                            double margin, double reach) const {
    // A cell of slack: the midline between tracks a gap distance apart is no gap.
    const double cell = frame_.CellMetres;
    depth::TMaskArray gap(frame_.Width, frame_.Height);
    for (std::int32_t x = 0; x < frame_.Width; ++x)
        for (std::int32_t y = 0; y < frame_.Height; ++y)
            gap.MaskArray[x][y] =
                mask_.Get(x, y) && fromSounding_[x][y] > reach + cell && fromShore_[x][y] >= margin;
    const TCellCounts counts(gap);
    // With a spacing of 20 m and 4 m cells, r = 3, so a point needs a gap cell in the 7 by 7 block
    // around it.
    const auto r = static_cast<std::int32_t>(std::ceil(s.SpacingM / 2 / cell));
    auto needed = [&](TXY p) {
        const auto x = static_cast<std::int32_t>(std::lround(p.X / cell));
        const auto y = static_cast<std::int32_t>(frame_.Height - std::lround(p.Y / cell));
        return counts.Any(x - r, y - r, x + r, y + r);
    };
    const double minLength = s.MinGapLineM.value_or(2 * s.SpacingM);
    // Driving on through a short covered stretch costs less than two turns.
    const double joinBelow = std::max(s.SpacingM, minLength);
    std::vector<TPath> out;
    for (const TPath &path : paths) {
        const double L = PathLength(path);
        // Samples about every cell. Each needed sample claims half a step on either side, and a
        // run is extended when the break before it is below joinBelow. For example, with spacing
        // 20 and minLength 40, the runs [0, 10] and [35, 60] merge into [0, 60].
        const int n = std::max(1, static_cast<int>(std::ceil(L / cell)));
        std::vector<std::pair<double, double>> runs;
        for (int i = 0; i <= n; ++i) {
            const double t = L * i / n;
            if (!needed(PointAlong(path, t)))
                continue;
            const double from = std::max(0.0, t - L / n / 2), to = std::min(L, t + L / n / 2);
            if (!runs.empty() && from - runs.back().second < joinBelow)
                runs.back().second = to;
            else
                runs.emplace_back(from, to);
        }
        for (auto [from, to] : runs)
            if (to - from >= minLength)
                out.push_back(SubPath(path, from, to));
    }
    return out;
}

TSurveyPlan TSurveyPlanner::Plan(const TPlanSettings &s) const {
    auto positive = [](std::optional<double> v) { return !v || (std::isfinite(*v) && *v > 0); };
    // A NaN, infinite or out-of-range setting throws support::Error with its message before it
    // reaches the geometry.
    Require(std::isfinite(s.SpacingM) && s.SpacingM > 0,
            "The spacing of the lines must be a number of metres above 0.");
    Require(!s.MarginM || (std::isfinite(*s.MarginM) && *s.MarginM >= 0),
            "The margin from the shore must be a number of metres, 0 or more.");
    Require(positive(s.GapDistanceM), "The gap distance must be a number of metres above 0.");
    Require(!s.MinGapLineM || (std::isfinite(*s.MinGapLineM) && *s.MinGapLineM >= 0),
            "The shortest gap line must be a number of metres, 0 or more.");
    Require(std::isfinite(s.SpeedKmh) && s.SpeedKmh > 0, "The speed must be a number above 0.");
    Require(s.CrossEvery >= 0, "Cross lines come every so many spacings: 0 for none, or more.");
    Require(!s.HeadingDeg || std::isfinite(*s.HeadingDeg),
            "The heading must be a number of degrees, or auto.");

    TSurveyPlan plan;
    plan.SpacingM = s.SpacingM;
    // Normalised into [0, 360): -30 stays -30 after the inner fmod, becomes 330 after adding 360,
    // and the outer fmod keeps 330.
    plan.HeadingDeg = std::fmod(std::fmod(s.HeadingDeg.value_or(longAxis_), 360) + 360, 360);
    plan.MarginM = s.MarginM.value_or(s.SpacingM / 2);
    plan.GapDistanceM = s.GapDistanceM.value_or(s.SpacingM / 2);
    // A piece shorter than a quarter spacing adds a turn for water the next lines reach.
    const double shortest = s.SpacingM / 4;
    const std::vector<std::vector<TPath>> lines =
        ParallelLines(rings_, plan.HeadingDeg, s.SpacingM, plan.MarginM, shortest);
    const std::vector<TPath> laps =
        s.ShoreLaps ? Laps(plan.MarginM, shortest) : std::vector<TPath>{};

    std::vector<TPath> route;
    // In gaps mode, the laps and every line piece are reduced to the parts near unsurveyed water.
    // The tour starts at the given start, else at the last survey's start, else at the first gap.
    if (s.OnlyGaps) {
        std::vector<TPath> pattern = laps;
        for (const std::vector<TPath> &line : lines)
            pattern.insert(pattern.end(), line.begin(), line.end());
        const std::vector<TPath> gaps = GapParts(pattern, s, plan.MarginM, plan.GapDistanceM);
        const TXY start = s.Start            ? ToPlane(s.Start->Latitude, s.Start->Longitude)
                          : lastSurveyStart_ ? *lastSurveyStart_
                          : gaps.empty()     ? TXY{}
                                             : gaps.front().front();
        route = ShortestTour(gaps, start);
    } else {
        // In the full plan, laps come first, then the transects from where the last lap ends, then
        // cross lines at right angles, CrossEvery spacings apart. ShoreLaps and CrossLines count
        // paths.
        route = ShortestTour(laps, laps.empty() ? TXY{} : laps.front().front());
        plan.ShoreLaps = static_cast<int>(route.size());
        const std::vector<TPath> transects =
            Boustrophedon(lines, route.empty() ? nullptr : &route.back().back());
        route.insert(route.end(), transects.begin(), transects.end());
        if (s.CrossEvery > 0) {
            const std::vector<TPath> cross =
                Boustrophedon(ParallelLines(rings_, plan.HeadingDeg + 90, s.SpacingM * s.CrossEvery,
                                            plan.MarginM, shortest),
                              route.empty() ? nullptr : &route.back().back());
            plan.CrossLines = static_cast<int>(cross.size());
            route.insert(route.end(), cross.begin(), cross.end());
        }
    }
    for (const TPath &path : route) {
        std::vector<TPlanVertex> &line = plan.Lines.emplace_back();
        for (TXY p : path)
            line.push_back(FromPlane(p));
    }
    plan.LengthM = RouteLength(route);
    // For example, 12,000 m at 6 km/h gives 12 / 6 * 60 = 120 minutes.
    plan.Minutes = plan.LengthM / 1000 / s.SpeedKmh * 60;

    plan.CoveredShareBefore = CoveredShare(fromSounding_, plan.GapDistanceM);
    // Coverage after the plan samples the route every half cell and keeps the nearer of that
    // distance and the soundings' distance in each cell.
    depth::TMatSingle after =
        output::SoundingDistance(frame_, Sampled(route, frame_.CellMetres / 2));
    for (std::int32_t x = 0; x < frame_.Width; ++x)
        for (std::int32_t y = 0; y < frame_.Height; ++y)
            after[x][y] = std::min(after[x][y], fromSounding_[x][y]);
    plan.CoveredShareAfter = CoveredShare(after, plan.GapDistanceM);
    return plan;
}

void PlanDocument(const TSurveyPlan &plan, TPlanShape shape, model::TGPX &out) {
    auto point = [](const TPlanVertex &v, const std::string &name) {
        auto p = std::make_unique<model::TGPXwpt>();
        p->Latitude = v.Latitude;
        p->Longitude = v.Longitude;
        if (!name.empty())
            p->EditDetails().name = name;
        return p;
    };
    if (shape == TPlanShape::Route) {
        model::TGPXrte &route = *out.rte.Add(std::make_unique<model::TGPXrte>());
        route.name = "Survey plan";
        // Short names, as units show them: L001A is the first point of the first line.
        for (std::size_t i = 0; i < plan.Lines.size(); ++i)
            for (std::size_t k = 0; k < plan.Lines[i].size(); ++k) {
                char name[32];
                std::snprintf(name, sizeof name, "L%03zu%s", i + 1, PointLetters(k).c_str());
                route.Add(point(plan.Lines[i][k], name));
            }
        out.rte.filled = true;
        return;
    }
    model::TGPXtrk &track = *out.trk.Add(std::make_unique<model::TGPXtrk>());
    track.name = "Survey plan";
    for (const auto &line : plan.Lines) {
        model::TGPXtrkseg &segment = *track.Add(std::make_unique<model::TGPXtrkseg>());
        for (const TPlanVertex &v : line)
            segment.Add(point(v, ""));
    }
    out.trk.filled = true;
}

std::vector<std::string> WritePlan(const TSurveyPlan &plan, const std::string &path,
                                   TPlanShape shape) {
    Require(!plan.Lines.empty(), "The plan has no line to write: the lake holds no water "
                                 "beyond the margin, or no gap is left.");
    std::error_code ec;
    // A folder becomes 000.ht inside it, which selects the HT writer. The error_code form treats
    // an unreadable path as a file path instead of throwing.
    const std::string target = std::filesystem::is_directory(path, ec)
                                   ? (std::filesystem::path(path) / "000.ht").string()
                                   : path;
    const TFormat *format = FormatOf(target);
    if (!format || !(format->Name == "gpx" || format->Name == "kml" || format->Name == "ht"))
        throw support::FileError("A plan is written as .gpx, .kml or .ht files (or into a "
                                 "folder as HT files), not as " +
                                 path);
    model::TGPX doc;
    // Only GPX takes the requested shape; KML and HT always get the track.
    PlanDocument(plan, format->Name == "gpx" ? shape : TPlanShape::Track, doc);
    TWriteOptions options;
    options.TrackName = "Plan";
    return format->Write(target, doc, options);
}

std::string PlanSummaryText(const TSurveyPlan &plan, double speedKmh, bool feet) {
    // With feet set, the text shows miles, mph and feet instead of km, km/h and metres, and the
    // line count uses the singular for one line.
    const std::string lines =
        std::to_string(plan.Lines.size()) + (plan.Lines.size() == 1 ? " line, " : " lines, ");
    const std::string length =
        feet ? support::FloatToStrFixed(plan.LengthM / 1000 / kKmPerMile, 1) + " mi"
             : support::FloatToStrFixed(plan.LengthM / 1000, 1) + " km";
    const std::string speed = feet ? support::FloatToStrTrimmed(speedKmh / kKmPerMile, 1) + " mph"
                                   : support::FloatToStrTrimmed(speedKmh, 1) + " km/h";
    const std::string reach =
        feet ? support::FloatToStrTrimmed(plan.GapDistanceM / kMetresPerFoot, 0) + " ft"
             : support::FloatToStrTrimmed(plan.GapDistanceM, 1) + " m";
    return lines + length + ", " + support::FloatToStrFixed(plan.Minutes, 0) + " min at " + speed +
           "; within " + reach + " of a sounding: " + Percent(plan.CoveredShareBefore) +
           " of the water now, " + Percent(plan.CoveredShareAfter) + " with the plan";
}

} // namespace pipeline
