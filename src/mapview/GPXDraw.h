// A map view: binds a GPX document to a raster of W x H pixels, projects positions to
// pixels and back, fits, zooms and pans, draws the tracks, and picks and cuts points.
#pragma once

#include "mapview/ImageControl.h"
#include "mapview/Viewport.h"
#include "model/EditHistory.h"
#include "model/GPX.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace mapview {

using TColor32 = std::uint32_t;

// What a drag on the map does: pan, zoom to a box, pick a point to delete, cut a box out.
enum TMouseMode { mmMove, mmZoom, mmDeleteTrackPoint, mmCutter };

// A pixel rectangle; 64-bit so that pan and zoom arithmetic never wraps.
struct TRect {
    std::int64_t Left = 0, Top = 0, Right = 0, Bottom = 0;
};

struct TDrawOptions {
    TColor32 BackGroundColor = 0xFFC0C0C0;
};

// Selected pieces without depth and the rubber band of the zoom and delete tools.
constexpr TColor32 kSelectedColor = 0xFFFF0000;
// The cross on the point picked for deletion.
constexpr TColor32 kCutPointColor = 0xFFFF0000;

// Adds the boxes of the waypoints, every route and every track segment (each computed anew)
// to `box`: what fitting the map sees of a document.
void AddDocumentBox(model::TGPX &doc, model::TBBox &box);

class TGPXDraw {
  public:
    // One degree of longitude is k times as wide on the map as one of latitude is tall.
    static constexpr long double k = TViewport::k;
    // The factor this view draws with: k, or a metric chart's own (its contours keep the
    // chart's aspect). Set it before fitting.
    long double LonFactor = k;

    TGPXDraw();
    virtual ~TGPXDraw() = default;
    TGPXDraw(const TGPXDraw &) = delete;
    TGPXDraw &operator=(const TGPXDraw &) = delete;

    TImageControl *Image = nullptr; // not owned
    model::TGPX *GPXd = nullptr;    // not owned
    model::TBBox BBox;
    std::int32_t MouseX = 0, MouseY = 0;
    TMouseMode MouseMode = mmMove;
    model::TGPXwpt *wptSelection = nullptr;
    TDrawOptions Options;
    TColor32 DepthColorShallow = 0xFFFF0000;
    std::int32_t MaxDepth = 1500;
    // The depth colour model: colour at relative depth (0 surface, 1 MaxDepth).
    std::function<TColor32(float)> DepthColor;
    // Per track index, centimetres added to its depths before they are coloured (the level
    // offset of the survey it belongs to); empty: none.
    std::vector<double> TrackDepthOffsets;
    // Soundings flagged as spikes get a red cross above the tracks.
    bool ShowFlags = false;

    std::int32_t Width() const { return fWidth; }
    std::int32_t Height() const { return fHeight; }
    void SetWidth(std::int32_t value);
    void SetHeight(std::int32_t value);

    void Clear();
    void Resize(const TRect &Rect);
    void CalcRm(bool OverSize);
    // The current frame as a value (see TViewport).
    TViewport Viewport() const { return TViewport{BBox, fWidth, fHeight, LonFactor}; }
    void ResetBBox(bool Center, bool OverSize);

    double XToLo(std::int32_t X) const;
    double YToLa(std::int32_t Y) const;
    std::int32_t LoToX(double Longitude) const; // throws std::range_error beyond 32 bits
    std::int32_t LaToY(double Latitude) const;
    std::int32_t Point4D2ToX(const model::TPoint4D2 &p) const { return LoToX(p.Longitude); }
    std::int32_t Point4D2ToY(const model::TPoint4D2 &p) const { return LaToY(p.Latitude); }
    bool IsOnScreen(const model::TPoint4D2 &Point4D) const;

    bool ZoomTo(const TRect &ZoomRect);
    bool ZoomIn();
    bool ZoomOut();
    bool ZoomMouseTo(std::int32_t X, std::int32_t Y);
    // Scales the map by `factor` (above 1 magnifies) about pixel (X, Y): the position under
    // it stays there. False, and the frame kept, when there is no frame or the scale would
    // leave the range where pixels fit 32 bits (finer than 1 mm) or the earth fits the map.
    bool ZoomAt(std::int32_t X, std::int32_t Y, double factor);
    // Lays the frame out at scale `rm` (pixels per degree of latitude) with the position
    // (Longitude, Latitude) on pixel (X, Y). False, and the frame kept, without a raster or
    // beyond the scales ZoomAt allows.
    bool PlaceAt(double Longitude, double Latitude, std::int32_t X, std::int32_t Y, long double rm);
    void MoveFromTo(std::int32_t X1, std::int32_t Y1, std::int32_t X2, std::int32_t Y2);
    void MoveMouseTo(std::int32_t X2, std::int32_t Y2);
    void DrawSelectionRect(std::int32_t X1, std::int32_t Y1, std::int32_t X2, std::int32_t Y2,
                           TColor32 Color);
    void DrawMouseSelectionRectTo(std::int32_t X2, std::int32_t Y2, TColor32 Color);

    // Drawing
    // Fills the raster and draws the enabled track segments, the selected ones last.
    void Redraw();
    // A cross on the point when it is on screen, clipped to the raster.
    void DrawPoint4D(const model::TPoint4D2 *Point4D, TColor32 Color);

    // Picking and cutting
    void SelectForCutSelected(const model::TPoint4D2 &Where);
    // With `edit`, every point, route, segment and track taken out is kept there for undo.
    // With `splitSegments`, a track segment that keeps points on both sides of a cut run is
    // split there, so that neither the map nor the band joins them across the emptied area.
    void CutterTo(const TRect &CutterRect, model::TEdit *edit = nullptr,
                  bool splitSegments = false);
    void CutterMouseTo(std::int32_t X, std::int32_t Y, model::TEdit *edit = nullptr,
                       bool splitSegments = false);

  private:
    struct Frame {
        double N, S, E, O;
    };
    bool RectToFrame(const TRect &r, Frame &out);

    std::int32_t fWidth = 0;
    std::int32_t fHeight = 0;
    double depthOffset_ = 0; // of the track being drawn
    void DrawPointList(const model::TGPXwptList &Track, bool Selected);
    void DrawFlags();
};

} // namespace mapview
