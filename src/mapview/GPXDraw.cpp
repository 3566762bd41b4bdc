/*
 * Lays a GPX document out on a raster and edits it through that view. BBox holds the visible frame
 * in degrees (N, S, E, O) and Rm, pixels per degree of latitude, with Rm times LonFactor per
 * degree of longitude. ResetBBox fits it to the document after Resize has set the size, and the
 * zoom and move calls turn pixel rectangles into new frames through RectToFrame and ZoomTo or
 * PlaceAt. Redraw paints tracks, then flags; CutterTo deletes the points under a rectangle.
 */
#include "mapview/GPXDraw.h"

#include "mapview/RasterLine.h"

#include "model/Soundings.h"
#include "support/Rounding.h"

#include <QPainter>
#include <QPen>
#include <QPolygonF>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <stdexcept>

namespace mapview {

namespace {

std::int32_t Fit32(std::int64_t v) {
    return TViewport::Fit32(v);
}

QColor ToQColor(TColor32 c) {
    return QColor::fromRgba(c);
}

constexpr std::int32_t kTrackWidth = 2;     // pixels; selected pieces twice as wide
constexpr TColor32 kDeepColor = 0xFF0000FF; // pieces with depth when no colour model is set

// Skips pixels outside the image, so lines and rectangle edges may run past the border.
void SetPixelClipped(QImage &img, std::int64_t x, std::int64_t y, TColor32 color) {
    if (x >= 0 && y >= 0 && x < img.width() && y < img.height())
        reinterpret_cast<QRgb *>(img.scanLine(static_cast<int>(y)))[x] = color;
}

} // namespace

// A part whose box is not Complete after CalcBBox adds nothing, so an empty document leaves box as
// it was.
void AddDocumentBox(model::TGPX &doc, model::TBBox &box) {
    doc.wpt.CalcBBox(true);
    if (doc.wpt.BBox.Complete)
        box.Add(doc.wpt.BBox);
    for (const auto &r : doc.rte.Items()) {
        r->CalcBBox(true);
        if (r->BBox.Complete)
            box.Add(r->BBox);
    }
    for (const auto &t : doc.trk.Items())
        for (const auto &s : t->Items()) {
            s->CalcBBox(true);
            if (s->BBox.Complete)
                box.Add(s->BBox);
        }
}

TGPXDraw::TGPXDraw() {
    Clear();
}

void TGPXDraw::SetWidth(std::int32_t value) {
    fWidth = value;
}

void TGPXDraw::SetHeight(std::int32_t value) {
    fHeight = value;
}

// Also zeroes the size, so Resize is needed again before ResetBBox can derive a scale.
void TGPXDraw::Clear() {
    BBox.Clear();
    BBox.Rm = 0;
    MouseMode = mmMove;
    MouseX = MouseY = 0;
    // The document may be emptied right after: no reference into it may stay.
    wptSelection = nullptr;
    if (GPXd)
        GPXd->Selection.Clear();
    if (Image) {
        Image->Bitmap.fill(ToQColor(Options.BackGroundColor));
        Image->Repaint();
    }
    SetWidth(0);
    SetHeight(0);
}

void TGPXDraw::Resize(const TRect &r) {
    SetWidth(Fit32(std::llabs(r.Right - r.Left)));
    SetHeight(Fit32(std::llabs(r.Bottom - r.Top)));
}

// Rm is the smaller of the height scale and the width scale in latitude terms, so the frame fits
// both ways: 800 x 600 pixels over 2 by 1 degrees with LonFactor 0.5 gives Rx 400, byWidth 800, Ry
// 600, so Rm 600. OverSize shrinks it by 1 %; a frame of zero width or height leaves Rm unchanged.
void TGPXDraw::CalcRm(bool OverSize) {
    if (BBox.E == BBox.O || BBox.N == BBox.S)
        return;
    BBox.Rx = static_cast<double>(
        std::fabs(static_cast<long double>(fWidth) / (static_cast<long double>(BBox.E) - BBox.O)));
    BBox.Ry = static_cast<double>(
        std::fabs(static_cast<long double>(fHeight) / (static_cast<long double>(BBox.N) - BBox.S)));
    long double byWidth = BBox.Rx / LonFactor;
    long double m = byWidth < BBox.Ry ? byWidth : static_cast<long double>(BBox.Ry);
    BBox.Rm = static_cast<double>(OverSize ? m / 1.01L : m);
}

void TGPXDraw::ResetBBox(bool Center, bool OverSize) {
    BBox.Clear();
    BBox.Rm = 0;
    if (GPXd)
        AddDocumentBox(*GPXd, BBox);
    // A document spanning no area leaves Rm 0 and is not marked Complete here.
    if (BBox.E == BBox.O || BBox.N == BBox.S)
        return;
    CalcRm(OverSize);
    // Centering widens the short axis by half the unused pixels each side: in the CalcRm example
    // the width fills 2 x 600 x 0.5 = 600 of 800 pixels, dx is 100, and O and E move out by 1/3
    // degree each.
    if (Center) {
        const long double rm = BBox.Rm;
        std::int64_t dx = std::llabs(
            support::Round(fWidth - (static_cast<long double>(BBox.E) - BBox.O) * rm * LonFactor) /
            2);
        std::int64_t dy = std::llabs(
            support::Round(fHeight - (static_cast<long double>(BBox.N) - BBox.S) * rm) / 2);
        BBox.N = static_cast<double>(BBox.N + dy / rm);
        BBox.S = static_cast<double>(BBox.S - dy / rm);
        BBox.O = static_cast<double>(BBox.O - dx / (rm * LonFactor));
        BBox.E = static_cast<double>(BBox.E + dx / (rm * LonFactor));
    }
    BBox.Complete = true;
}

double TGPXDraw::XToLo(std::int32_t X) const {
    return Viewport().XToLo(X);
}
double TGPXDraw::YToLa(std::int32_t Y) const {
    return Viewport().YToLa(Y);
}
std::int32_t TGPXDraw::LoToX(double Longitude) const {
    return Viewport().LoToX(Longitude);
}
std::int32_t TGPXDraw::LaToY(double Latitude) const {
    return Viewport().LaToY(Latitude);
}

// The bounds are inclusive, so a point one pixel past the right or bottom edge still counts as on
// screen.
bool TGPXDraw::IsOnScreen(const model::TPoint4D2 &p) const {
    std::int32_t x = Point4D2ToX(p), y = Point4D2ToY(p);
    return x >= 0 && x <= fWidth && y >= 0 && y <= fHeight;
}

// The rectangle's y counts up from the bottom edge, so each is mirrored by fHeight before YToLa
// and its higher edge becomes North. False while no frame is set or when the rectangle collapses
// to a line.
bool TGPXDraw::RectToFrame(const TRect &r, Frame &out) {
    if (!BBox.Complete)
        return false;
    if (BBox.Rm == 0)
        CalcRm(false);
    const std::int32_t maxY = Fit32(std::max(r.Top, r.Bottom)),
                       minY = Fit32(std::min(r.Top, r.Bottom));
    const std::int32_t maxX = Fit32(std::max(r.Right, r.Left)),
                       minX = Fit32(std::min(r.Right, r.Left));
    out.N = YToLa(Fit32(std::int64_t{fHeight} - maxY));
    out.S = YToLa(Fit32(std::int64_t{fHeight} - minY));
    out.E = XToLo(maxX);
    out.O = XToLo(minX);
    return !(out.E == out.O || out.N == out.S);
}

bool TGPXDraw::ZoomTo(const TRect &ZoomRect) {
    Frame f{};
    if (!RectToFrame(ZoomRect, f))
        return false;
    BBox.N = f.N, BBox.S = f.S, BBox.E = f.E, BBox.O = f.O;
    CalcRm(false);
    return true;
}

bool TGPXDraw::ZoomIn() {
    // Takes 7.5 % off each side: at 800 x 600, dx 60 and dy 45 leave 680 x 510, which ZoomTo
    // stretches over the view.
    std::int64_t dx = support::Trunc(fWidth * 0.15L / 2), dy = support::Trunc(fHeight * 0.15L / 2);
    return ZoomTo({dx, fHeight - dy, fWidth - dx, dy});
}

bool TGPXDraw::ZoomOut() {
    std::int64_t dx = support::Trunc(fWidth * 0.15L / 2), dy = support::Trunc(fHeight * 0.15L / 2);
    return ZoomTo({-dx, fHeight + dy, fWidth + dx, -dy});
}

bool TGPXDraw::ZoomMouseTo(std::int32_t X, std::int32_t Y) {
    // The mouse corners are screen y from the top, turned into the bottom-up y that RectToFrame
    // expects.
    return ZoomTo({std::min(X, MouseX), std::int64_t{fHeight} - std::min(Y, MouseY),
                   std::max(X, MouseX), std::int64_t{fHeight} - std::max(Y, MouseY)});
}

// A factor above 1 raises Rm and so zooms in, with the degree under (X, Y) kept on that pixel.
bool TGPXDraw::ZoomAt(std::int32_t X, std::int32_t Y, double factor) {
    if (!BBox.Complete || BBox.Rm == 0 || fWidth <= 0 || fHeight <= 0 || !std::isfinite(factor) ||
        factor <= 0)
        return false;
    // The anchor in degrees before the scale changes, then the frame laid out around it
    // at the new scale.
    return PlaceAt(XToLo(X), YToLa(Y), X, Y, static_cast<long double>(BBox.Rm) * factor);
}

bool TGPXDraw::PlaceAt(double Longitude, double Latitude, std::int32_t X, std::int32_t Y,
                       long double rm) {
    constexpr long double kFinest = 1e8L; // pixels per degree: about 1 mm a pixel
    // Refused, leaving BBox untouched: no size, a scale not finite, not positive, finer than
    // kFinest or so coarse the height spans over 180 degrees, or a non-finite anchor.
    if (fWidth <= 0 || fHeight <= 0 || !std::isfinite(rm) || rm <= 0 || rm > kFinest ||
        fHeight / rm > 180.0L || !std::isfinite(Longitude) || !std::isfinite(Latitude))
        return false;
    // Rm is set, not recomputed, so the position keeps its pixel exactly.
    const long double lo = Longitude, la = Latitude;
    BBox.O = static_cast<double>(lo - X / (rm * LonFactor));
    BBox.E = static_cast<double>(BBox.O + fWidth / (rm * LonFactor));
    // Y counts from the top, so fHeight - Y pixels lie below the anchor: at fHeight 600, Y 100 and
    // rm 1000, S is the latitude less 0.5 and N 0.1 above it.
    BBox.S = static_cast<double>(la - (std::int64_t{fHeight} - Y) / rm);
    BBox.N = static_cast<double>(BBox.S + fHeight / rm);
    BBox.Rm = static_cast<double>(rm);
    BBox.Rx = static_cast<double>(rm * LonFactor);
    BBox.Ry = BBox.Rm;
    BBox.Complete = true;
    return true;
}

void TGPXDraw::MoveFromTo(std::int32_t X1, std::int32_t Y1, std::int32_t X2, std::int32_t Y2) {
    // The frame shifts against the drag by the same pixels, so the map follows the mouse; ZoomTo
    // then recomputes Rm from the same-sized rectangle.
    ZoomTo({std::int64_t{X1} - X2, std::int64_t{Y2} - Y1, std::int64_t{fWidth} + X1 - X2,
            std::int64_t{fHeight} + Y2 - Y1});
}

void TGPXDraw::MoveMouseTo(std::int32_t X2, std::int32_t Y2) {
    // While the stored position is (0, 0), as Clear leaves it, the call only records the new one.
    if (!(MouseX == 0 && MouseY == 0))
        MoveFromTo(MouseX, MouseY, X2, Y2);
    MouseX = X2;
    MouseY = Y2;
}

void TGPXDraw::DrawSelectionRect(std::int32_t X1, std::int32_t Y1, std::int32_t X2, std::int32_t Y2,
                                 TColor32 Color) {
    if (!Image)
        return;
    // The outline runs from X1 to X2 - 1 and Y1 to Y2 - 1, so corners 10 and 20 mark columns 10 ..
    // 19; a rectangle of zero width or height draws nothing but still repaints.
    if (X1 > X2)
        std::swap(X1, X2);
    if (Y1 > Y2)
        std::swap(Y1, Y2);
    if (X1 != X2 && Y1 != Y2) {
        QImage &img = Image->Bitmap;
        const std::int64_t right = std::int64_t{X2} - 1, bottom = std::int64_t{Y2} - 1;
        const std::int64_t x0 = std::max<std::int64_t>(X1, 0),
                           x1 = std::min<std::int64_t>(right, img.width() - 1);
        const std::int64_t y0 = std::max<std::int64_t>(Y1, 0),
                           y1 = std::min<std::int64_t>(bottom, img.height() - 1);
        for (std::int64_t x = x0; x <= x1; ++x) {
            SetPixelClipped(img, x, Y1, Color);
            SetPixelClipped(img, x, bottom, Color);
        }
        for (std::int64_t y = y0; y <= y1; ++y) {
            SetPixelClipped(img, X1, y, Color);
            SetPixelClipped(img, right, y, Color);
        }
    }
    Image->Repaint();
}

void TGPXDraw::DrawMouseSelectionRectTo(std::int32_t X2, std::int32_t Y2, TColor32 Color) {
    DrawSelectionRect(MouseX, MouseY, X2, Y2, Color);
}

// ---------------------------------------------------------------- drawing

void TGPXDraw::Redraw() {
    if (!Image || !GPXd)
        return;
    Image->Bitmap.fill(ToQColor(Options.BackGroundColor));
    // Selected segments in a second pass, so that they lie on top.
    for (bool selectedPass : {false, true})
        for (int t = 0; t < GPXd->trk.Count(); ++t) {
            // Each track's depths shift by its entry in TrackDepthOffsets, 0 beyond the list; it
            // is reset after the passes so later drawing uses none.
            depthOffset_ = static_cast<std::size_t>(t) < TrackDepthOffsets.size()
                               ? TrackDepthOffsets[static_cast<std::size_t>(t)]
                               : 0.0;
            for (const auto &s : GPXd->trk[t]->Items())
                if (s->Enabled() && GPXd->Selection.IsInSelection(s.get()) == selectedPass)
                    DrawPointList(*s, selectedPass);
        }
    depthOffset_ = 0;
    if (ShowFlags)
        DrawFlags();
    Image->Repaint();
}

void TGPXDraw::DrawFlags() {
    if (!BBox.Complete)
        return;
    auto plot = [&](std::int64_t px, std::int64_t py) {
        SetPixelClipped(Image->Bitmap, px, py, 0xFFFF0000);
    };
    for (const auto &t : GPXd->trk.Items())
        for (const auto &s : t->Items())
            for (const auto &p : s->Items())
                if (p->Flagged && IsOnScreen(*p)) {
                    const std::int64_t x = Point4D2ToX(*p), y = Point4D2ToY(*p);
                    LineWithoutEnd(x - 3, y - 3, x + 4, y + 4, plot);
                    LineWithoutEnd(x + 3, y - 3, x - 4, y + 4, plot);
                }
}

// Each piece between consecutive points is its own two-point line and takes its look from
// its first point.
void TGPXDraw::DrawPointList(const model::TGPXwptList &Track, bool Selected) {
    // One point draws nothing either, since each piece needs two.
    if (Track.Empty() || !BBox.Complete)
        return;
    QPainter image(&Image->Bitmap);
    image.setRenderHint(QPainter::Antialiasing, true);
    auto stroke = [](QPainter &p, const QPolygonF &line, TColor32 color, double width, bool round) {
        QPen pen(ToQColor(color), width, Qt::SolidLine, round ? Qt::RoundCap : Qt::FlatCap,
                 round ? Qt::RoundJoin : Qt::MiterJoin);
        pen.setMiterLimit(4);
        p.setPen(pen);
        p.drawPolyline(line);
    };
    // Pixel (x, y) is the cell whose centre is (x + 0.5, y + 0.5) on the raster.
    auto pixel = [&](const model::TPoint4D2 &p) {
        return QPointF(Point4D2ToX(p) + 0.5, Point4D2ToY(p) + 0.5);
    };
    const model::TGPXwpt *prev = Track.Get(0);
    QPointF b = pixel(*prev);
    for (std::int32_t i = 1; i < Track.Count(); ++i) {
        const model::TGPXwpt *cur = Track.Get(i);
        const QPointF a = b;
        b = pixel(*cur);
        if (model::HasDepth(*prev)) {
            // Without a level offset the depth is coloured as recorded, to the bit.
            const double depth = depthOffset_ == 0 ? prev->HBdepth : prev->HBdepth + depthOffset_;
            // The colour model gets depth as a fraction of MaxDepth: 250 cm with MaxDepth 1000
            // gives 0.25; without MaxDepth every piece gets 1. Selected pieces are twice as wide
            // with round caps and joins.
            float offset = MaxDepth > 0 ? static_cast<float>(depth / MaxDepth) : 1.0f;
            TColor32 color = DepthColor ? DepthColor(offset) : kDeepColor;
            stroke(image, QPolygonF({a, b}), color, Selected ? 2.0 * kTrackWidth : kTrackWidth,
                   Selected);
        } else {
            // A piece starting at a point without depth takes kSelectedColor when selected,
            // DepthColorShallow otherwise.
            stroke(image, QPolygonF({a, b}), Selected ? kSelectedColor : DepthColorShallow,
                   Selected ? 2.0 * kTrackWidth : kTrackWidth, Selected);
        }
        prev = cur;
    }
}

void TGPXDraw::DrawPoint4D(const model::TPoint4D2 *Point4D, TColor32 Color) {
    // Nothing for a null point, no image or a point off screen; otherwise two crossed diagonals
    // about 10 pixels each way.
    if (!Point4D || !Image || !IsOnScreen(*Point4D))
        return;
    const std::int64_t x = Point4D2ToX(*Point4D), y = Point4D2ToY(*Point4D);
    auto plot = [&](std::int64_t px, std::int64_t py) {
        SetPixelClipped(Image->Bitmap, px, py, Color);
    };
    LineWithoutEnd(x - 10, y - 10, x + 10, y + 11, plot);
    LineWithoutEnd(x + 10, y - 10, x - 10, y + 11, plot);
}

// ---------------------------------------------------------------- picking and cutting

void TGPXDraw::SelectForCutSelected(const model::TPoint4D2 &Where) {
    // Works only when the selection is exactly one route or track segment; if no closest point is
    // found the old wptSelection stays.
    if (!GPXd || GPXd->Selection.Count() != 1)
        return;
    const model::TGPXSelection::Entry &e = GPXd->Selection.Entries().front();
    const model::TGPXwptList *list = nullptr;
    if (auto *r = std::get_if<model::TGPXrte *>(&e))
        list = *r;
    else if (auto *s = std::get_if<model::TGPXtrkseg *>(&e))
        list = *s;
    if (!list)
        return;
    if (model::TGPXwpt *p = list->FindClosestPoint(Where.Longitude, Where.Latitude))
        wptSelection = p;
}

void TGPXDraw::CutterTo(const TRect &CutterRect, model::TEdit *edit, bool splitSegments) {
    if (!GPXd)
        return;
    Frame f{};
    if (!RectToFrame(CutterRect, f))
        return;
    auto inside = [&](const model::TGPXwpt &p) { return p.IsInBox(f.E, f.O, f.S, f.N); };
    // Removal goes through edit when one is given; otherwise the item is freed at once.
    auto remove = [&](auto &list, int index) {
        if (edit)
            edit->Remove(list, index);
        else
            list.FreeAndDelete(index);
    };
    auto cutList = [&](model::TGPXwptList &list) {
        // Walking from the end means removing item i leaves the indices still to visit unchanged.
        for (int i = list.Count() - 1; i >= 0; --i)
            if (inside(*list.Get(i)))
                remove(list, i);
    };
    cutList(GPXd->wpt);
    for (int r = GPXd->rte.Count() - 1; r >= 0; --r) {
        cutList(*GPXd->rte[r]);
        if (GPXd->rte[r]->Empty())
            remove(GPXd->rte, r);
    }
    // Splits segment s before every run of kept points that follows cut ones and kept ones;
    // returns the number of parts. Without an edit to keep them, the steps are dropped.
    auto split = [&](model::TGPXtrk &track, int s) {
        model::TEdit unrecorded;
        model::TEdit &steps = edit ? *edit : unrecorded;
        const model::TGPXtrkseg &seg = *track[s];
        std::vector<int> starts; // where a part begins, from the last
        bool keptBefore = false, cutSince = false;
        // Example: kept K and cut C as K K C C K K C K give starts 4 and 7, three parts that the
        // cut leaves as K K, K K and K. A leading cut run starts no part, as nothing was kept
        // before it.
        for (int i = 0; i < seg.Count(); ++i) {
            if (inside(*seg.Get(i))) {
                cutSince = keptBefore;
            } else {
                if (cutSince)
                    starts.push_back(i);
                keptBefore = true;
                cutSince = false;
            }
        }
        // Splitting from the last start keeps the earlier indices valid within segment s.
        for (auto it = starts.rbegin(); it != starts.rend(); ++it)
            steps.Split(track, s, *it);
        return static_cast<int>(starts.size()) + 1;
    };
    for (int t = GPXd->trk.Count() - 1; t >= 0; --t) {
        model::TGPXtrk &track = *GPXd->trk[t];
        for (int s = track.Count() - 1; s >= 0; --s) {
            const int parts = splitSegments ? split(track, s) : 1;
            // The parts are read at s .. s + parts - 1, last first, so removing one leaves the
            // others' positions.
            for (int part = s + parts - 1; part >= s; --part) {
                cutList(*track[part]);
                if (track[part]->Empty())
                    remove(track, part);
            }
        }
        if (track.Empty())
            remove(GPXd->trk, t);
    }
}

void TGPXDraw::CutterMouseTo(std::int32_t X, std::int32_t Y, model::TEdit *edit,
                             bool splitSegments) {
    CutterTo({std::min(X, MouseX), std::int64_t{fHeight} - std::min(Y, MouseY), std::max(X, MouseX),
              std::int64_t{fHeight} - std::max(Y, MouseY)},
             edit, splitSegments);
}

} // namespace mapview
