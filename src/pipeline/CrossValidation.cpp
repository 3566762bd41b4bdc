#include "pipeline/CrossValidation.h"

#include "depth/BandRaster.h"
#include "depth/ShepardThread.h"
#include "depth/Smoothing.h"
#include "output/GisExport.h"
#include "support/Error.h"
#include "support/Geodesy.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numeric>
#include <optional>
#include <thread>
#include <unordered_map>
#include <unordered_set>

namespace pipeline {

// A sounding among the samples, placed on a plane of metres, with its piece of track.
struct TFoldSounding {
    const model::TGPXwpt *Point = nullptr;
    double X = 0, Y = 0; // metres east and north of the frame's centre
    float DepthCm = 0;   // as the samples take it: the survey's offset added
    std::int32_t Survey = -1, Piece = 0;
};

namespace {

// A short piece needs track kept on both sides: at a segment's end (its pieces from `first`
// on), a short last piece, or one with less track after it than its own length, joins the
// piece before it. The pieces' positions are still sums here.
void JoinShortTail(std::vector<TTrackPiece> &pieces, std::vector<TFoldSounding> &soundings,
                   std::size_t first) {
    while (pieces.size() >= first + 2) {
        const std::size_t last = pieces.size() - 1;
        TTrackPiece &before = pieces[last - 1];
        if (!pieces[last].Short && !(before.Short && pieces[last].Metres < before.Metres))
            break;
        for (auto s = soundings.rbegin(); s != soundings.rend() && s->Piece == std::int32_t(last);
             ++s)
            s->Piece = static_cast<std::int32_t>(last - 1);
        before.X += pieces[last].X;
        before.Y += pieces[last].Y;
        before.Soundings += pieces[last].Soundings;
        before.Metres += pieces[last].Metres;
        pieces.pop_back();
    }
}

// The soundings of the samples in document order, cut along each segment into pieces of
// pieceMetres with a short one after each.
std::vector<TFoldSounding> CutIntoPieces(const TProject &project, const mapview::TViewport &frame,
                                         double pieceMetres, std::vector<TTrackPiece> &pieces) {
    const model::TGPX &doc = project.GPXdata;
    const support::TLocalPlane plane((frame.BBox.N + frame.BBox.S) / 2,
                                     (frame.BBox.E + frame.BBox.O) / 2);
    const std::vector<double> offsets = soundings::TrackOffsetsCm(project.Surveys, doc.trk.Count());
    std::vector<std::int32_t> surveyOf(static_cast<std::size_t>(doc.trk.Count()), -1);
    for (std::size_t k = 0; k < project.Surveys.size(); ++k) {
        const soundings::TSurvey &s = project.Surveys[k];
        for (int t = s.FirstTrack; t < s.FirstTrack + s.TrackCount && t < doc.trk.Count(); ++t)
            surveyOf[static_cast<std::size_t>(t)] = static_cast<std::int32_t>(k);
    }
    std::vector<TFoldSounding> out;
    const model::TGPXtrkseg *segment = nullptr;
    double length = 0;                        // the current piece's
    std::size_t shorts = 0, segmentStart = 0; // the segment's first piece
    std::int32_t segments = 0;
    depth::ForEachSample(
        doc, frame, [&](int t, const model::TGPXtrkseg &s, const model::TGPXwpt &p) {
            TFoldSounding sounding{&p,
                                   plane.X(p.Longitude),
                                   plane.Y(p.Latitude),
                                   static_cast<float>(p.HBdepth + offsets[std::size_t(t)]),
                                   surveyOf[static_cast<std::size_t>(t)],
                                   0};
            if (&s != segment) {
                JoinShortTail(pieces, out, segmentStart);
                segmentStart = pieces.size();
                ++segments;
            }
            if (&s != segment || pieces.back().Metres >= length) {
                const bool isShort = &s == segment && !pieces.back().Short;
                length = isShort ? kShortPieces[shorts++ % std::size(kShortPieces)] : pieceMetres;
                TTrackPiece &piece = pieces.emplace_back();
                piece.Short = isShort;
                piece.Segment = segments - 1;
                segment = &s;
            } else {
                pieces.back().Metres +=
                    std::hypot(sounding.X - out.back().X, sounding.Y - out.back().Y);
            }
            sounding.Piece = static_cast<std::int32_t>(pieces.size()) - 1;
            TTrackPiece &piece = pieces.back();
            piece.X += sounding.X;
            piece.Y += sounding.Y;
            ++piece.Soundings;
            out.push_back(sounding);
        });
    JoinShortTail(pieces, out, segmentStart);
    for (TTrackPiece &piece : pieces) {
        piece.X /= piece.Soundings;
        piece.Y /= piece.Soundings;
    }
    return out;
}

double NoiseOf(const std::vector<TFoldSounding> &soundings) {
    std::vector<double> x, y, depthCm;
    std::vector<std::int32_t> piece;
    for (const TFoldSounding &s : soundings) {
        x.push_back(s.X);
        y.push_back(s.Y);
        depthCm.push_back(s.DepthCm);
        piece.push_back(s.Piece);
    }
    return SoundingNoise(x, y, depthCm, piece);
}

// Interleaves the bits of two 16-bit numbers: pieces near each other on the lake lie near
// each other in this order.
std::uint32_t Morton(std::uint32_t x, std::uint32_t y) {
    std::uint32_t m = 0;
    for (int b = 0; b < 16; ++b)
        m |= ((x >> b) & 1u) << (2 * b) | ((y >> b) & 1u) << (2 * b + 1);
    return m;
}

// Whether piece b lies next to piece a along the same segment.
bool BesideAlongTheTrack(const std::vector<TTrackPiece> &pieces, std::int32_t a, std::int32_t b) {
    return b >= 0 && std::size_t(b) < pieces.size() && std::abs(a - b) == 1 &&
           pieces[std::size_t(a)].Segment == pieces[std::size_t(b)].Segment;
}

// The long pieces in the order of a curve through the lake, dealt in turn: neighbouring pieces
// fall into different folds, and every fold is spread over the whole lake. The short pieces
// are left without a fold (-1) for DealShortPieces.
void DealLongPieces(std::vector<TTrackPiece> &pieces, std::int32_t folds) {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    for (const TTrackPiece &p : pieces) {
        x0 = std::min(x0, p.X), y0 = std::min(y0, p.Y);
        x1 = std::max(x1, p.X), y1 = std::max(y1, p.Y);
    }
    const double scale = 65535 / std::max({x1 - x0, y1 - y0, 1.0});
    std::vector<std::pair<std::uint32_t, std::size_t>> order;
    for (std::size_t i = 0; i < pieces.size(); ++i)
        if (pieces[i].Short)
            pieces[i].Fold = -1;
        else
            order.push_back({Morton(static_cast<std::uint32_t>((pieces[i].X - x0) * scale),
                                    static_cast<std::uint32_t>((pieces[i].Y - y0) * scale)),
                             i});
    std::sort(order.begin(), order.end());
    for (std::size_t r = 0; r < order.size(); ++r)
        pieces[order[r].second].Fold = static_cast<std::int32_t>(r % std::size_t(folds));
}

// The cells within `halo` cells of any of the soundings: the fold's chart is computed there
// only, far enough that the smoothing reads the same around them as on a whole chart.
depth::TBooleanArray CellsNear(const mapview::TViewport &frame,
                               const std::vector<TFoldSounding> &all,
                               const std::vector<std::size_t> &which, std::int32_t halo) {
    const std::int32_t W = frame.Width, H = frame.Height;
    depth::TBooleanArray rows, near;
    rows.SetSize(W, H);
    near.SetSize(W, H);
    for (std::size_t i : which) {
        const std::int32_t x = frame.LoToX(all[i].Point->Longitude),
                           y = frame.LaToY(all[i].Point->Latitude);
        if (y < 0 || y >= H)
            continue;
        for (std::int32_t c = std::max(x - halo, 0); c <= std::min(x + halo, W - 1); ++c)
            rows[c][y] = 1;
    }
    for (std::int32_t x = 0; x < W; ++x)
        for (std::int32_t y = 0; y < H; ++y)
            if (rows[x][y])
                for (std::int32_t r = std::max(y - halo, 0); r <= std::min(y + halo, H - 1); ++r)
                    near[x][r] = 1;
    return near;
}

// The chart at a position: bilinear between the four cell centres around it, over those that
// are charted (the others' weights left out); NaN when none is.
double ReadChart(const mapview::TViewport &frame, const depth::TMatSingle &grid,
                 const depth::TMaskArray &mask, const TFoldSounding &sounding, double scale) {
    const double lon = sounding.Point->Longitude, lat = sounding.Point->Latitude;
    const double fx = static_cast<double>((static_cast<long double>(lon) - frame.BBox.O) *
                                          frame.BBox.Rm * frame.LonFactor);
    const double fy =
        frame.Height -
        static_cast<double>((static_cast<long double>(lat) - frame.BBox.S) * frame.BBox.Rm);
    const double x0 = std::floor(fx), y0 = std::floor(fy), tx = fx - x0, ty = fy - y0;
    double sum = 0, weights = 0;
    for (int dx = 0; dx <= 1; ++dx)
        for (int dy = 0; dy <= 1; ++dy) {
            const double cx = x0 + dx, cy = y0 + dy;
            if (cx < 0 || cy < 0 || cx >= grid.Width() || cy >= grid.Height())
                continue;
            const auto x = static_cast<std::int32_t>(cx), y = static_cast<std::int32_t>(cy);
            if (!mask.InRaster(x, y) || !mask.MaskArray[x][y])
                continue;
            const double w = (dx ? tx : 1 - tx) * (dy ? ty : 1 - ty);
            sum += w * grid[x][y];
            weights += w;
        }
    return weights > 0 ? sum / weights * scale : std::numeric_limits<double>::quiet_NaN();
}

void ThrowIfCancelled(const TCrossValidationHooks &hooks) {
    if (hooks.Cancelled && hooks.Cancelled())
        throw TCancelled();
}

// The grid of the samples over the mask's cells by the setup's method, on its workers;
// cancelled between columns when the hooks ask.
depth::TMatSingle FoldGrid(const mapview::TViewport &frame, const depth::TMaskArray &mask,
                           const depth::TPointList &coord, const depth::TValueList &value,
                           const depth::TInterpolationSettings &settings, std::int32_t scale,
                           const TCrossValidationHooks &hooks) {
    depth::TMatSingle grid(frame.Width, frame.Height);
    TRun run(settings, coord, value, {&grid, &mask.MaskArray, nullptr, frame, scale});
    run.Workers.Start([] {});
    while (!run.Workers.Ended()) {
        if (hooks.Cancelled && hooks.Cancelled())
            run.Workers.Cancel();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    run.Workers.Wait();
    ThrowIfCancelled(hooks);
    run.Rethrow();
    return grid;
}

// The share of the charted cells (the water in the band of every sounding) in each bin by
// their distance to the nearest sounding.
void ShareCells(TProject &project, const mapview::TViewport &frame, const depth::TMaskArray &water,
                const depth::TInterpolationSettings &settings, std::vector<TDistanceError> &bins) {
    depth::TMaskArray charted = water;
    depth::NarrowMaskToBand(charted, depth::RunBand(project.GPXdata, frame, water, settings));
    depth::TPointList coord;
    depth::TValueList value;
    depth::GatherSoundings(project.GPXdata, frame, coord, value);
    const depth::TMatSingle distance = output::SoundingDistance(frame, coord);
    std::vector<std::int64_t> counts(bins.size(), 0);
    std::int64_t cells = 0;
    for (std::int32_t x = 0; x < frame.Width; ++x)
        for (std::int32_t y = 0; y < frame.Height; ++y) {
            if (!charted.InRaster(x, y) || !charted.MaskArray[x][y])
                continue;
            ++cells;
            for (std::size_t b = 0; b < bins.size(); ++b)
                if (distance[x][y] >= bins[b].FromM &&
                    (distance[x][y] < bins[b].ToM || b + 1 == bins.size())) {
                    ++counts[b];
                    break;
                }
        }
    for (std::size_t b = 0; b < bins.size(); ++b)
        bins[b].CellShare = cells ? static_cast<double>(counts[b]) / static_cast<double>(cells) : 0;
}

std::vector<TDistanceError> DistanceBins() {
    std::vector<TDistanceError> bins;
    for (std::size_t b = 0; b < std::size(kDistanceBins); ++b)
        bins.push_back({kDistanceBins[b],
                        b + 1 < std::size(kDistanceBins) ? kDistanceBins[b + 1]
                                                         : std::numeric_limits<double>::infinity(),
                        {}});
    return bins;
}

} // namespace

// Buckets of soundings on the plane of metres, to find the nearest of another fold.
class TNearestSounding {
  public:
    static constexpr double kCell = 10; // metres
    explicit TNearestSounding(const std::vector<TFoldSounding> &all) : all_(all) {
        for (std::size_t i = 0; i < all.size(); ++i)
            buckets_[Key(Cell(all[i].X), Cell(all[i].Y))].push_back(i);
    }
    // The distance from sounding i to the nearest sounding whose piece is in another fold,
    // up to `most` metres (infinity beyond); that sounding's piece in nearestPiece if given.
    double Distance(std::size_t i, const std::vector<TTrackPiece> &pieces, double most,
                    std::int32_t *nearestPiece = nullptr) const {
        const TFoldSounding &s = all_[i];
        const std::int32_t fold = pieces[std::size_t(s.Piece)].Fold;
        const std::int64_t cx = Cell(s.X), cy = Cell(s.Y);
        const std::int64_t rings = static_cast<std::int64_t>(std::ceil(most / kCell));
        double best2 = std::numeric_limits<double>::infinity();
        for (std::int64_t ring = 0; ring <= rings; ++ring) {
            // Every bucket of this ring lies at least (ring - 1) cells away.
            const double near = (ring - 1) * kCell;
            if (ring > 1 && near * near > best2)
                break;
            for (std::int64_t dx = -ring; dx <= ring; ++dx)
                for (std::int64_t dy = -ring; dy <= ring; ++dy) {
                    if (std::max(std::abs(dx), std::abs(dy)) != ring)
                        continue;
                    const auto b = buckets_.find(Key(cx + dx, cy + dy));
                    if (b == buckets_.end())
                        continue;
                    for (std::size_t j : b->second) {
                        const TFoldSounding &o = all_[j];
                        if (pieces[std::size_t(o.Piece)].Fold == fold)
                            continue;
                        const double d2 = (o.X - s.X) * (o.X - s.X) + (o.Y - s.Y) * (o.Y - s.Y);
                        if (d2 < best2 && nearestPiece)
                            *nearestPiece = o.Piece;
                        best2 = std::min(best2, d2);
                    }
                }
        }
        const double d = std::sqrt(best2);
        return d <= most ? d : std::numeric_limits<double>::infinity();
    }
    // The distance from (x, y) to the nearest sounding of each fold, up to `radius` metres
    // (radius beyond); soundings without a fold are passed over.
    std::vector<double> NearestOfEachFold(double x, double y, double radius,
                                          const std::vector<TTrackPiece> &pieces,
                                          std::int32_t folds) const {
        std::vector<double> nearest(std::size_t(folds), radius);
        for (std::int64_t cx = Cell(x - radius); cx <= Cell(x + radius); ++cx)
            for (std::int64_t cy = Cell(y - radius); cy <= Cell(y + radius); ++cy) {
                const auto b = buckets_.find(Key(cx, cy));
                if (b == buckets_.end())
                    continue;
                for (std::size_t j : b->second) {
                    const TFoldSounding &o = all_[j];
                    const std::int32_t fold = pieces[std::size_t(o.Piece)].Fold;
                    if (fold >= 0)
                        nearest[std::size_t(fold)] =
                            std::min(nearest[std::size_t(fold)], std::hypot(o.X - x, o.Y - y));
                }
            }
        return nearest;
    }

  private:
    static std::int64_t Cell(double v) { return static_cast<std::int64_t>(std::floor(v / kCell)); }
    static std::int64_t Key(std::int64_t x, std::int64_t y) { return x * 4'000'003 + y; }
    const std::vector<TFoldSounding> &all_;
    std::unordered_map<std::int64_t, std::vector<std::size_t>> buckets_;
};

namespace {

// Each short piece into the fold whose soundings lie farthest from it (looked for within the
// band's width, up to 50 m): never the fold of a long piece beside it along the track, and
// where it can be none that leaves out the lines beside it too. So the chart it is compared
// with has around it what the whole chart has around a cell near a track.
void DealShortPieces(std::vector<TTrackPiece> &pieces, const std::vector<TFoldSounding> &soundings,
                     const TNearestSounding &nearest, std::int32_t folds, double bandMetres) {
    constexpr double kLookEvery = 5; // metres along the piece
    const double radius = std::clamp(bandMetres, 25.0, 50.0);
    std::size_t first = 0; // the piece's first sounding: pieces hold runs of them in order
    for (std::size_t i = 0; i < pieces.size(); first += std::size_t(pieces[i++].Soundings)) {
        TTrackPiece &piece = pieces[i];
        if (!piece.Short)
            continue;
        std::vector<double> room(std::size_t(folds), radius);
        const TFoldSounding *looked = nullptr;
        for (std::size_t k = first; k < first + std::size_t(piece.Soundings); ++k) {
            const TFoldSounding &from = soundings[k];
            if (looked && std::hypot(from.X - looked->X, from.Y - looked->Y) < kLookEvery)
                continue;
            looked = &from;
            const std::vector<double> near =
                nearest.NearestOfEachFold(from.X, from.Y, radius, pieces, folds);
            for (std::size_t f = 0; f < room.size(); ++f)
                room[f] = std::min(room[f], near[f]);
        }
        // The pieces beside it along the track: whatever else, not theirs (with two folds
        // they may hold both; then the room decides).
        for (const std::size_t beside : {i - 1, i + 1})
            if (folds > 2 && BesideAlongTheTrack(pieces, std::int32_t(i), std::int32_t(beside)))
                room[std::size_t(pieces[beside].Fold)] = -1;
        // On a tie the folds take turns, so that no fold gathers the short pieces.
        std::int32_t best = static_cast<std::int32_t>(i % std::size_t(folds));
        for (std::int32_t f = 0; f < folds; ++f)
            if (room[std::size_t(f)] > room[std::size_t(best)])
                best = f;
        piece.Fold = best;
    }
}

} // namespace

double PieceLength(double bandWidthMetres) {
    return std::max(10 * bandWidthMetres, 300.0);
}

const char *MethodName(depth::TMethod method) {
    switch (method) {
    case depth::TMethod::Spline:
        return "spline";
    case depth::TMethod::Triangulation:
        return "triangulation";
    case depth::TMethod::Shepard:
        break;
    }
    return "shepard";
}

std::string CrossValidationText(const TCrossValidation &cv, depth::TDepthUnit unit) {
    const TErrorSummary &e = cv.Overall;
    return "Cross-validation: " + std::to_string(cv.Folds) + " folds of " +
           std::to_string(cv.Pieces) + " pieces (of " +
           std::to_string(std::lround(cv.PieceMetres)) + " m, a short one after each), " +
           std::to_string(e.Soundings) + " of " + std::to_string(cv.LeftOut) +
           " soundings compared: RMS " + depth::FormatDepth(e.RmsCm, unit) +
           " (over the chart's cells " + depth::FormatDepth(cv.ChartRmsCm, unit) + "), bias " +
           depth::FormatDepth(e.BiasCm, unit) + ", 95 % within " +
           depth::FormatDepth(e.P95Cm, unit);
}

double SoundingNoise(const std::vector<double> &x, const std::vector<double> &y,
                     const std::vector<double> &depthCm, const std::vector<std::int32_t> &piece) {
    constexpr double kNearMetres = 10;
    constexpr std::size_t kFewest = 30;
    constexpr double kAcross = 0.05; // of the two steps
    // The median of a squared standard normal value: the median of r^2 / v is this many
    // times the variance.
    constexpr double kMedianChiSquare1 = 0.454936423119572;
    std::vector<double> scaled; // r^2 / (1 + wa^2 + wb^2): each an estimate of the variance
    for (std::size_t i = 1; i + 1 < x.size(); ++i) {
        if (piece[i - 1] != piece[i] || piece[i + 1] != piece[i])
            continue;
        const double a = std::hypot(x[i] - x[i - 1], y[i] - y[i - 1]);
        const double b = std::hypot(x[i + 1] - x[i], y[i + 1] - y[i]);
        if (!(a > 0 && b > 0 && a <= kNearMetres && b <= kNearMetres))
            continue;
        // Only where the sounding lies on the line between its neighbours: off it, the
        // bottom's slope across the track would count as scatter.
        const double across = std::fabs((x[i + 1] - x[i - 1]) * (y[i] - y[i - 1]) -
                                        (y[i + 1] - y[i - 1]) * (x[i] - x[i - 1])) /
                              std::hypot(x[i + 1] - x[i - 1], y[i + 1] - y[i - 1]);
        if (!(across <= kAcross * (a + b)))
            continue;
        // The line between the neighbours at the sounding: its error adds theirs, weighted.
        const double wa = b / (a + b), wb = a / (a + b);
        const double r = depthCm[i] - (wa * depthCm[i - 1] + wb * depthCm[i + 1]);
        scaled.push_back(r * r / (1 + wa * wa + wb * wb));
    }
    if (scaled.size() < kFewest)
        return 0;
    const auto middle = scaled.begin() + static_cast<std::ptrdiff_t>(scaled.size() / 2);
    std::nth_element(scaled.begin(), middle, scaled.end());
    return std::sqrt(*middle / kMedianChiSquare1);
}

double ExpectedChartRms(const std::vector<TDistanceError> &bins, double noiseCm) {
    double sum = 0;
    for (std::size_t b = 0; b < bins.size(); ++b) {
        if (bins[b].CellShare == 0)
            continue;
        // The nearest bin with soundings, the farther one on a tie (the cautious guess).
        std::optional<std::size_t> from;
        for (std::size_t k = 0; k < bins.size(); ++k) {
            const auto gap = [&](std::size_t i) { return i > b ? i - b : b - i; };
            if (bins[k].Error.Soundings > 0 && (!from || gap(k) <= gap(*from)))
                from = k;
        }
        if (!from)
            return std::numeric_limits<double>::quiet_NaN();
        const double rms = bins[*from].Error.RmsCm;
        sum += bins[b].CellShare * std::max(rms * rms - noiseCm * noiseCm, 0.0);
    }
    return std::sqrt(sum);
}

TErrorSummary SummarizeErrors(std::vector<double> errors) {
    TErrorSummary s;
    s.Soundings = static_cast<std::int64_t>(errors.size());
    if (errors.empty())
        return s;
    double sum = 0, sum2 = 0;
    for (double e : errors)
        sum += e, sum2 += e * e;
    const double n = static_cast<double>(errors.size());
    s.BiasCm = sum / n;
    s.RmsCm = std::sqrt(sum2 / n);
    for (double &e : errors)
        e = std::fabs(e);
    const auto rank = static_cast<std::size_t>(std::ceil(0.95 * n)) - 1;
    std::nth_element(errors.begin(), errors.begin() + static_cast<std::ptrdiff_t>(rank),
                     errors.end());
    s.P95Cm = errors[rank];
    return s;
}

TFolds::TFolds(TProject &project, const depth::TInterpolationSettings &settings, std::int32_t folds)
    : project_(project), frame_(project.GridFrame()), scale_(project.DepthScale()),
      folds_(std::max(folds, 2)) {
    project.RefuseWithoutDepth();
    if (!project.CellMetres && !(project.GPXView.BBox.Rm > 0))
        throw support::Error(NoAreaText() + ".");
    pieceMetres_ = PieceLength(settings.ExtrapolationRadius * depth::AveragePixelDistance(frame_));
    soundings_ = CutIntoPieces(project, frame_, pieceMetres_, pieces_);
    // The short pieces go where there is room, so the long ones alone must fill the folds.
    const auto longPieces = std::count_if(pieces_.begin(), pieces_.end(),
                                          [](const TTrackPiece &p) { return !p.Short; });
    if (longPieces < folds_)
        throw support::Error("Cross-validation needs at least " + std::to_string(folds_) +
                             " pieces of track of " + std::to_string(std::lround(pieceMetres_)) +
                             " m; the soundings make " + std::to_string(longPieces) + ".");
    DealLongPieces(pieces_, folds_);
    shorelines_ = project.GridShorelines(frame_);
    offsets_ = soundings::TrackOffsetsCm(project.Surveys, project.GPXdata.trk.Count());
    nearest_ = std::make_unique<TNearestSounding>(soundings_);
    DealShortPieces(pieces_, soundings_, *nearest_, folds_,
                    settings.ExtrapolationRadius * depth::AveragePixelDistance(frame_));
    noiseCm_ = NoiseOf(soundings_);
    bins_ = DistanceBins();
    ShareCells(project, frame_, shorelines_.Mask, settings, bins_);
}

TFolds::~TFolds() = default;

std::vector<TCrossValidation> TFolds::Validate(const depth::TInterpolationSettings &settings,
                                               const std::vector<std::int32_t> &smoothings,
                                               const TCrossValidationHooks &hooks) const {
    const std::int32_t most =
        smoothings.empty() ? 0
                           : std::max(*std::max_element(smoothings.begin(), smoothings.end()), 0);
    // Far enough that the smoothing passes read the same values around the fold's soundings.
    const std::int32_t halo = 2 + 2 * most;
    const double farthestBin = kDistanceBins[std::size(kDistanceBins) - 1];
    // Each smoothing's errors, and the distance and survey of each sounding compared.
    std::vector<std::vector<double>> errors(smoothings.size());
    std::vector<double> distances;
    std::vector<std::int32_t> surveys;
    // Whether each sounding compared counts in the distance bins (see TDistanceError).
    std::vector<char> binned;
    std::int64_t leftOut = 0;
    for (std::int32_t fold = 0; fold < folds_; ++fold) {
        ThrowIfCancelled(hooks);
        if (hooks.Fold)
            hooks.Fold(fold + 1, folds_);
        std::vector<std::size_t> out;
        std::unordered_set<const model::TGPXwpt *> outPoints;
        for (std::size_t i = 0; i < soundings_.size(); ++i)
            if (pieces_[std::size_t(soundings_[i].Piece)].Fold == fold) {
                out.push_back(i);
                outPoints.insert(soundings_[i].Point);
            }
        leftOut += static_cast<std::int64_t>(out.size());
        const depth::TKeepSounding keep = [&](const model::TGPXwpt &p) {
            return !outPoints.contains(&p);
        };
        depth::TMaskArray mask = shorelines_.Mask;
        depth::NarrowMaskToBand(mask,
                                depth::RunBand(project_.GPXdata, frame_, mask, settings, keep));
        depth::NarrowMaskToBand(mask, CellsNear(frame_, soundings_, out, halo));
        depth::TPointList coord;
        depth::TValueList value;
        depth::AppendShoreSamples(frame_, shorelines_.Shore, coord, value);
        depth::GatherSoundings(project_.GPXdata, frame_, coord, value,
                               project_.HasLevelOffsets() ? &offsets_ : nullptr, keep);
        depth::TMatSingle grid = FoldGrid(frame_, mask, coord, value, settings, scale_, hooks);
        depth::DropCellsWithoutDepth(grid, mask);
        // The compared soundings: those on the fold's chart.
        std::vector<std::size_t> compared;
        for (std::size_t i : out)
            if (!std::isnan(ReadChart(frame_, grid, mask, soundings_[i], scale_))) {
                compared.push_back(i);
                std::int32_t nearestPiece = -1;
                distances.push_back(nearest_->Distance(i, pieces_, farthestBin, &nearestPiece));
                surveys.push_back(soundings_[i].Survey);
                binned.push_back(!BesideAlongTheTrack(pieces_, soundings_[i].Piece, nearestPiece) ||
                                 pieces_[std::size_t(soundings_[i].Piece)].Short);
            }
        // Smoothing passes are the same step repeated: each count is a few more passes.
        std::vector<std::size_t> order(smoothings.size());
        std::iota(order.begin(), order.end(), 0);
        std::sort(order.begin(), order.end(),
                  [&](std::size_t a, std::size_t b) { return smoothings[a] < smoothings[b]; });
        std::int32_t passes = 0;
        for (std::size_t k : order) {
            depth::SmoothArray(grid, mask, std::max(smoothings[k], 0) - passes);
            passes = std::max(smoothings[k], passes);
            ThrowIfCancelled(hooks);
            for (std::size_t i : compared)
                errors[k].push_back(ReadChart(frame_, grid, mask, soundings_[i], scale_) -
                                    soundings_[i].DepthCm);
        }
    }

    std::vector<TCrossValidation> results;
    for (std::size_t k = 0; k < smoothings.size(); ++k) {
        TCrossValidation &r = results.emplace_back();
        r.Folds = folds_;
        r.Pieces = static_cast<std::int64_t>(pieces_.size());
        r.PieceMetres = pieceMetres_;
        r.LeftOut = leftOut;
        r.Overall = SummarizeErrors(errors[k]);
        for (std::size_t survey = 0; survey < project_.Surveys.size(); ++survey) {
            std::vector<double> mine;
            for (std::size_t i = 0; i < errors[k].size(); ++i)
                if (surveys[i] == static_cast<std::int32_t>(survey))
                    mine.push_back(errors[k][i]);
            if (!mine.empty())
                r.BySurvey.push_back({project_.Surveys[survey].Name, SummarizeErrors(mine)});
        }
        r.ByDistance = bins_;
        for (TDistanceError &bin : r.ByDistance) {
            std::vector<double> mine;
            for (std::size_t i = 0; i < errors[k].size(); ++i)
                if (binned[i] && distances[i] >= bin.FromM &&
                    (distances[i] < bin.ToM || std::isinf(bin.ToM)))
                    mine.push_back(errors[k][i]);
            bin.Error = SummarizeErrors(mine);
        }
        r.SoundingNoiseCm = noiseCm_;
        r.ChartRmsCm = ExpectedChartRms(r.ByDistance, noiseCm_);
    }
    return results;
}

TCrossValidation CrossValidate(TProject &project, const TCrossValidationSetup &setup,
                               const TCrossValidationHooks &hooks) {
    return TFolds(project, setup.Interpolation, setup.Folds)
        .Validate(setup.Interpolation, {setup.SmoothingRuns}, hooks)
        .front();
}

} // namespace pipeline
