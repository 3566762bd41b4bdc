// The geometry of a survey plan on a plane of metres: parallel lines over the water kept
// a margin from every shore, the order a boat drives them in, and the long axis of a lake.
#pragma once

#include <span>
#include <vector>

namespace pipeline {

struct TXY {
    double X = 0, Y = 0; // metres east and north
};

// A shoreline or an island's outline; the last point joins the first.
using TRing = std::vector<TXY>;

// A line of the plan, driven from its first point to its last: a straight piece of a
// transect, or a lap along the shore.
using TPath = std::vector<TXY>;
double PathLength(const TPath &path);
TPath Reversed(TPath path);

// The unit vector of a heading in degrees clockwise from north.
TXY HeadingDirection(double headingDeg);

// The lines `spacing` apart at `headingDeg` across the water the rings enclose (even-odd,
// so an outer shore with its islands), each cut where it comes nearer than `margin` to any
// ring: pieces shorter than `minLength` are left out. The lines are centred on the rings'
// extent, so that no water lies farther than half a spacing outside the outermost ones.
// Returned line by line across the lake, each line's pieces in the heading's direction; a
// line without a piece is an empty entry. Throws support::Error beyond kMostPlanLines.
std::vector<std::vector<TPath>> ParallelLines(std::span<const TRing> rings, double headingDeg,
                                              double spacing, double margin, double minLength);
inline constexpr long kMostPlanLines = 20000;

// The lines driven one after another, each line starting at the end nearer to where the
// last one ended (the first at its own start), its pieces in that direction.
std::vector<TPath> Boustrophedon(const std::vector<std::vector<TPath>> &lines,
                                 const TXY *from = nullptr);

// The paths in an order and direction that make the legs between them short, from `start`:
// the nearest end first, then improved by driving stretches of the tour backwards (2-opt).
std::vector<TPath> ShortestTour(std::vector<TPath> paths, TXY start);

// The paths and the legs joining them, in metres.
double RouteLength(std::span<const TPath> route);

// The path with every point left out that lies within `tolerance` of the line through its
// kept neighbours (Douglas-Peucker); the ends stay.
TPath Simplified(const TPath &path, double tolerance);

// The heading (0 .. 180 degrees) of the long axis of a set of points: its principal axis.
// Lines along it need the fewest turns.
double LongAxisHeading(std::span<const TXY> points);

} // namespace pipeline
