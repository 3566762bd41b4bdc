/*
 * Tests the GPX document model with GoogleTest. The areas covered are creation defaults, colour
 * and opacity text on line styles, deep copies at every level, enabled flags spreading downward,
 * Clear, the metadata bounding box and identity-based selection. Documents are built through the
 * testdoc helpers: Track, AddSegment, AddPoints and AddRoute, with Segment calls chained on the
 * Track builder. Assertions then run on the items the document owns. The helpers in the anonymous
 * namespace hold expectations that several tests share. Every test builds its own TGPX or items,
 * so no state carries from one test to the next.
 */
#include "model/GPX.h"
#include "model/GPX_Style.h"

#include "DocBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace model;

namespace {

// A fresh style has Color() equal to 16777216, which is 1 << 24: the default flag set and all
// colour bits zero. It also has opacity 1. Routes and tracks are both checked against this.
void ExpectDefaultStyle(const TGPX_StyleLine &s) {
    EXPECT_EQ(s.Color(), 16777216u);
    EXPECT_TRUE(s.IsDefaultColor());
    EXPECT_EQ(s.Opacity(), 1.0);
}

// Fully filled waypoint, every field distinct from its creation value.
void FillWaypoint(TGPXwpt &w) {
    w.Latitude = 46.25;
    w.Longitude = 6.5;
    w.Altitude = 372.0;
    w.HBdepth = 812.5;
    w.Flagged = true;
    w.DateTime = 45123.5;
    w.Level = 4;
    // Details are written through EditDetails and read through Details(). A point without details
    // still reads back the none values from Details(), as the copy test shows after copying a bare
    // point.
    TGPXwptDetails &d = w.EditDetails();
    d.magvar = 1.5;
    d.geoidheight = 48.0;
    d.name = "buoy";
    d.cmt = "red";
    d.desc = "north end";
    d.src = "sonar";
    // The aggregate order is href, text, ltype, filled, the same order the TGPXLink copy check at
    // the end of the waypoint copy test relies on.
    d.link = {"http://example.org/b", "buoy page", "text/html", true};
    d.sym = "Anchor";
    d.wtype = "mark";
    d.fix = "3d";
    // Each numeric detail differs from its none value (sat 255; the dops, ageofdgpsdata and dgpsid
    // -1). A copy that skipped any one of them would therefore fail the comparison.
    d.sat = 9;
    d.hdop = 0.8;
    d.vdop = 1.1;
    d.pdop = 1.4;
    d.ageofdgpsdata = 2.5;
    d.dgpsid = 117;
    d.extensions = "<depth>8.125</depth>";
}

// Level and enabled are left out on purpose, because CopyFrom keeps the target's own values for
// them; the segment and track copy tests reuse this helper for that reason.
void ExpectSameWaypointFields(const TGPXwpt &a, const TGPXwpt &b) {
    EXPECT_EQ(a.Latitude, b.Latitude);
    EXPECT_EQ(a.Longitude, b.Longitude);
    EXPECT_EQ(a.Altitude, b.Altitude);
    EXPECT_EQ(a.HBdepth, b.HBdepth);
    EXPECT_EQ(a.Flagged, b.Flagged);
    EXPECT_EQ(a.DateTime, b.DateTime);
    EXPECT_EQ(a.Details().magvar, b.Details().magvar);
    EXPECT_EQ(a.Details().geoidheight, b.Details().geoidheight);
    EXPECT_EQ(a.Details().name, b.Details().name);
    EXPECT_EQ(a.Details().cmt, b.Details().cmt);
    EXPECT_EQ(a.Details().desc, b.Details().desc);
    EXPECT_EQ(a.Details().src, b.Details().src);
    EXPECT_EQ(a.Details().link.href, b.Details().link.href);
    EXPECT_EQ(a.Details().link.text, b.Details().link.text);
    EXPECT_EQ(a.Details().link.ltype, b.Details().link.ltype);
    EXPECT_EQ(a.Details().link.filled, b.Details().link.filled);
    EXPECT_EQ(a.Details().sym, b.Details().sym);
    EXPECT_EQ(a.Details().wtype, b.Details().wtype);
    EXPECT_EQ(a.Details().fix, b.Details().fix);
    EXPECT_EQ(a.Details().sat, b.Details().sat);
    EXPECT_EQ(a.Details().hdop, b.Details().hdop);
    EXPECT_EQ(a.Details().vdop, b.Details().vdop);
    EXPECT_EQ(a.Details().pdop, b.Details().pdop);
    EXPECT_EQ(a.Details().ageofdgpsdata, b.Details().ageofdgpsdata);
    EXPECT_EQ(a.Details().dgpsid, b.Details().dgpsid);
    EXPECT_EQ(a.Details().extensions, b.Details().extensions);
}

// These numbers cannot come out of any of the bounds cases. If ComputeMetaBounds wrote anything,
// the check afterwards would see it.
void SetSentinelBounds(TGPX &doc) {
    doc.metadata.bounds.minlat = -1.5;
    doc.metadata.bounds.minlon = -2.5;
    doc.metadata.bounds.maxlat = 3.5;
    doc.metadata.bounds.maxlon = 4.5;
}

// Besides the four numbers, both filled flags must still be false. This proves the computation
// neither wrote the box nor marked the metadata as present.
void ExpectSentinelBounds(const TGPX &doc) {
    EXPECT_EQ(doc.metadata.bounds.minlat, -1.5);
    EXPECT_EQ(doc.metadata.bounds.minlon, -2.5);
    EXPECT_EQ(doc.metadata.bounds.maxlat, 3.5);
    EXPECT_EQ(doc.metadata.bounds.maxlon, 4.5);
    EXPECT_FALSE(doc.metadata.filled);
    EXPECT_FALSE(doc.metadata.bounds.filled);
}

} // namespace

// ---------------------------------------------------------------- creation

TEST(GPXDocument, NewDocumentIsEmptyEnabledAndUnfilled) {
    TGPX doc;
    EXPECT_TRUE(doc.enabled());
    EXPECT_TRUE(doc.version().empty());
    EXPECT_TRUE(doc.creator.empty());
    // Counts start at zero. The waypoint list, routes and segments spell their accessor Enabled(),
    // while the document, route list, track list and tracks use enabled(); a point's flag is a
    // plain field.
    EXPECT_EQ(doc.wpt.Count(), 0);
    EXPECT_EQ(doc.rte.Count(), 0);
    EXPECT_EQ(doc.trk.Count(), 0);
    EXPECT_TRUE(doc.wpt.Enabled());
    EXPECT_TRUE(doc.rte.enabled());
    EXPECT_TRUE(doc.trk.enabled());
    EXPECT_FALSE(doc.wpt.filled);
    EXPECT_FALSE(doc.rte.filled);
    EXPECT_FALSE(doc.trk.filled);
    EXPECT_EQ(doc.Selection.Count(), 0);
    // The selection points back at the document that owns it, and Clear keeps that link.
    EXPECT_EQ(doc.Selection.Parent, &doc);
    EXPECT_TRUE(doc.extension.Text.empty());

    const TGPXmetadata &m = doc.metadata;
    EXPECT_FALSE(m.filled);
    EXPECT_TRUE(m.name.empty());
    EXPECT_EQ(m.mtime, 0);
    EXPECT_EQ(m.copyright.year, -1);
    EXPECT_FALSE(m.copyright.filled);
    EXPECT_FALSE(m.author.filled);
    EXPECT_FALSE(m.author.email.filled);
    EXPECT_FALSE(m.author.link.filled);
    EXPECT_FALSE(m.link.filled);
    EXPECT_FALSE(m.bounds.filled);
    EXPECT_EQ(m.bounds.minlat, 0);
    EXPECT_EQ(m.bounds.maxlon, 0);

    // Both options start off, so a default write uses neither the style extension nor compression.
    TGPXOptions opts;
    EXPECT_FALSE(opts.GPX_Style);
    EXPECT_FALSE(opts.Compress);
}

TEST(GPXDocument, NewItemsCarryTheirNoneValues) {
    TGPXwpt w;
    EXPECT_EQ(w.Latitude, 0);
    EXPECT_EQ(w.DateTime, 0);
    EXPECT_EQ(w.Level, 0);
    EXPECT_TRUE(w.enabled);
    EXPECT_EQ(w.Details().magvar, 0);
    EXPECT_EQ(w.Details().geoidheight, 0);
    // The none values are out-of-range markers (255 satellites, -1 for the dops, age and station
    // id), so a real 0 can be told apart from an absent one.
    EXPECT_EQ(w.Details().sat, 255);
    EXPECT_EQ(w.Details().hdop, -1);
    EXPECT_EQ(w.Details().vdop, -1);
    EXPECT_EQ(w.Details().pdop, -1);
    EXPECT_EQ(w.Details().ageofdgpsdata, -1);
    EXPECT_EQ(w.Details().dgpsid, -1);
    EXPECT_TRUE(w.Details().name.empty() && w.Details().cmt.empty() && w.Details().desc.empty() &&
                w.Details().src.empty());
    EXPECT_TRUE(w.Details().sym.empty() && w.Details().wtype.empty() && w.Details().fix.empty() &&
                w.Details().extensions.empty());
    EXPECT_FALSE(w.Details().link.filled);
    EXPECT_TRUE(w.Details().link.href.empty());

    TGPXrte r;
    EXPECT_EQ(r.number, -1);
    EXPECT_TRUE(r.Enabled());
    EXPECT_FALSE(r.filled);
    // A new route has no computed box until a bounds calculation runs.
    EXPECT_FALSE(r.BBox.Complete);
    ExpectDefaultStyle(r.LineStyle);

    TGPXtrk t;
    EXPECT_EQ(t.number, -1);
    EXPECT_TRUE(t.enabled());
    EXPECT_EQ(t.Count(), 0);
    ExpectDefaultStyle(t.LineStyle);

    TGPXtrkseg s;
    EXPECT_EQ(s.maxdepth, 0);
    EXPECT_TRUE(s.Enabled());
    EXPECT_TRUE(s.extensions.empty());

    TGPXwptList l;
    EXPECT_TRUE(l.Enabled());

    TGPXrteList rl;
    TGPXtrkList tl;
    EXPECT_TRUE(rl.enabled());
    EXPECT_TRUE(tl.enabled());
    EXPECT_FALSE(rl.filled);
    EXPECT_FALSE(tl.filled);
}

TEST(GPXDocument, IndexedAccessorsReturnTheOwnedItemAndCheckBounds) {
    TGPX doc;
    TGPXtrk *t = testdoc::Track(doc).trk;
    TGPXtrkseg *s = testdoc::AddSegment(*t, {{4, 4}, {5, 5}});

    EXPECT_EQ(t->trkseg(0), s);
    EXPECT_EQ(s->trkpt(1)->Latitude, 5);
    // A negative index throws std::out_of_range rather than reading outside the list.
    EXPECT_THROW(s->trkpt(-1), std::out_of_range);
    // The track has exactly one segment, so index 1, equal to Count(), is already out of range.
    EXPECT_THROW(t->trkseg(1), std::out_of_range);
}

// ---------------------------------------------------------------- line style

TEST(GPXStyleLine, ColorTextRoundTrip) {
    // Each case gives the text written, the packed value expected and the text read back.
    struct Case {
        const char *text;
        std::uint32_t color;
        const char *readBack;
    } const cases[] = {
        {"ff0000", 255, "ff0000"}, // red is the low byte
        {"00ff00", 0xff00, "00ff00"},
        {"0000ff", 0xff0000, "0000ff"},
        {"123456", 0x12 + 0x34 * 256 + 0x56 * 65536, "123456"},
        {"FF8000", 0x80ff, "ff8000"}, // read in lower case
        {"f", 15 * 65536, "00000f"},  // padded on the left
        {"abc", 0x0a * 256 + 0xbc * 65536, "000abc"},
        {"zz0000", 0, "000000"}, // not hexadecimal: 0
        {"zzff00", 0xff00, "00ff00"},
        {"12zz56", 0x12 + 0x56 * 65536, "120056"},
        {"1234567", 0x12 + 0x34 * 256 + 0x56 * 65536, "123456"}, // cut to six
        {"  \t00ff00\r\n", 0xff00, "00ff00"},                    // blanks and controls trimmed
        {"#ff000", 0xf0 * 256, "00f000"},                        // '#' is just a character
        {"#ff0000", 0xf0 * 256, "00f000"},                       // cut to "#ff000"
        {"", 0, "000000"},
    };
    // The text is trimmed of blanks and control characters, then cut to six characters, then
    // padded with zeros on the left. Pairs map rr, gg, bb onto bits 0-7, 8-15 and 16-23, and a
    // pair that is not hexadecimal gives 0 for its byte only. For example, "#ff0000" is cut to
    // "#ff000", giving the pairs "#f" (0), "f0" (0xf0 in the middle byte) and "00".
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        TGPX_StyleLine s;
        s.SetColorStr(c.text);
        EXPECT_EQ(s.Color(), c.color);
        EXPECT_FALSE(s.IsDefaultColor()); // writing a colour always clears the flag
        EXPECT_EQ(s.ColorStr(), c.readBack);
    }
}

// Bit 24 is the default flag; colour text never includes it.
TEST(GPXStyleLine, DefaultColorFlagIsBit24AndIgnoredByTheText) {
    TGPX_StyleLine s;
    EXPECT_TRUE(s.IsDefaultColor());
    // Color() is 16777216 here, yet the text is built only from the low 24 bits.
    EXPECT_EQ(s.ColorStr(), "000000");
    s.SetColorStr("ffffff");
    EXPECT_FALSE(s.IsDefaultColor());
    EXPECT_EQ(s.ColorStr(), "ffffff");
}

TEST(GPXStyleLine, OpacityText) {
    struct Read {
        const char *read;
        const char *written;
    } const reads[] = {{"1", "1"},
                       {"0.5", "0.5"},
                       {"-0.5", "0.5"},
                       {"0.25", "0.25"},
                       {"0", "0"},
                       {"1.0", "1"},
                       {"0.123456789012345678", "0.123456789012346"}};
    // When written out, trailing zeros are dropped, a negative input is kept as its absolute
    // value, and at most 15 significant digits appear. For example, 0.123456789012345678 rounds at
    // the fifteenth digit to 0.123456789012346.
    for (const Read &r : reads) {
        SCOPED_TRACE(r.read);
        TGPX_StyleLine s;
        s.SetOpacityStr(r.read);
        EXPECT_EQ(s.OpacityStr(), r.written);
    }

    struct Write {
        const char *text;
        double opacity;
    } const writes[] = {{"0.5", 0.5}, {"-0.5", 0.5}, {"1", 1.0},   {" 0.75 ", 0.75},
                        {"abc", 1.0}, {"", 1.0},     {"0,5", 1.0}, // "," is no separator
                        {"2.5", 2.5}, {"-0", 0.0},   {"1e-1", 0.1}};
    // Each case first sets 0.3. That way, text that fails to parse shows up as a reset to 1.0
    // rather than a leftover 0.3. Values above 1 such as 2.5 are not clamped, "1e-1" is accepted,
    // and "-0" must give +0, as the signbit check proves.
    for (const Write &w : writes) {
        SCOPED_TRACE(w.text);
        TGPX_StyleLine s;
        s.SetOpacityStr("0.3");
        s.SetOpacityStr(w.text);
        EXPECT_DOUBLE_EQ(s.Opacity(), w.opacity);
        EXPECT_FALSE(std::signbit(s.Opacity()));
    }
}

TEST(GPXStyleLine, CopyFromTakesColourAndOpacity) {
    TGPX_StyleLine src, dst;
    src.SetColorStr("a1b2c3");
    src.SetOpacityStr("0.4");
    // CopyFrom takes colour, opacity and the default flag together.
    dst.CopyFrom(src);
    EXPECT_EQ(dst.Color(), src.Color());
    EXPECT_EQ(dst.Opacity(), 0.4);
    EXPECT_FALSE(dst.IsDefaultColor());

    TGPX_StyleLine fresh;
    dst.CopyFrom(fresh); // the default flag travels too
    ExpectDefaultStyle(dst);
}

// ---------------------------------------------------------------- copying

TEST(GPXCopy, WaypointCopiesEveryFieldDeeplyButNotLevelOrEnabled) {
    TGPXwpt src;
    FillWaypoint(src);
    src.enabled = true;

    // The target starts with Level 2, disabled and a stale link. After the copy these show which
    // fields are overwritten and which are kept.
    TGPXwpt dst;
    dst.Level = 2;
    dst.enabled = false;
    dst.EditDetails().link = {"old", "old", "old", false};
    dst.CopyFrom(src);

    ExpectSameWaypointFields(dst, src);
    EXPECT_EQ(dst.Level, 2);
    EXPECT_FALSE(dst.enabled);

    // Changing the copy's strings must leave the source's untouched, which shows the details are
    // not shared.
    dst.EditDetails().link.href = "changed";
    dst.EditDetails().link.text = "changed";
    dst.EditDetails().name = "changed";
    EXPECT_EQ(src.Details().link.href, "http://example.org/b");
    EXPECT_EQ(src.Details().link.text, "buoy page");
    EXPECT_EQ(src.Details().name, "buoy");

    dst.CopyFrom(TGPXwpt()); // a bare point's copy drops the details it had
    EXPECT_FALSE(dst.HasDetails());
    EXPECT_EQ(dst.Details().name, "");

    // The link copy carries all four members, filled included.
    TGPXLink a{"h", "t", "l", true}, b;
    b.CopyFrom(a);
    EXPECT_EQ(b.href, "h");
    EXPECT_EQ(b.text, "t");
    EXPECT_EQ(b.ltype, "l");
    EXPECT_TRUE(b.filled);
}

TEST(GPXCopy, SegmentCopyReplacesPointsAndCopiesDepthAndExtensions) {
    TGPXtrkseg src;
    // The middle point is disabled in the source; the copy still comes out enabled.
    testdoc::AddPoints(src, {{10, 20}, {.lat = 11, .lon = 21, .enabled = false}, {12, 19}});
    FillWaypoint(*src.Get(0));
    src.maxdepth = 1234;
    src.extensions = "<seg>x</seg>";
    // The source box is computed, and the target's box is given a stray N. Together these show
    // that CopyFrom carries neither box nor completeness.
    src.CalcBBox(true);

    TGPXtrkseg dst;
    testdoc::AddPoints(dst, {{1, 1}, {2, 2}, {3, 3}, {4, 4}});
    dst.maxdepth = 50;
    dst.extensions = "old";
    dst.BBox.N = 99;

    // For segments, CopyFrom replaces the target's four points instead of appending to them.
    dst.CopyFrom(src);

    EXPECT_EQ(dst.maxdepth, 1234);
    EXPECT_EQ(dst.extensions, "<seg>x</seg>");
    ASSERT_EQ(dst.Count(), 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // Each copied point is a new object with equal fields.
        EXPECT_NE(dst.Get(i), src.Get(i));
        ExpectSameWaypointFields(*dst.Get(i), *src.Get(i));
        EXPECT_TRUE(dst.Get(i)->enabled); // flags are not copied
    }
    EXPECT_EQ(dst.BBox.N, 99); // nor is the box
    EXPECT_FALSE(dst.BBox.Complete);

    // Deep: the copy and the source share nothing.
    dst.Get(0)->EditDetails().link.href = "elsewhere";
    dst.Get(0)->Latitude = -5;
    EXPECT_EQ(src.Get(0)->Details().link.href, "http://example.org/b");
    EXPECT_EQ(src.Get(0)->Latitude, 46.25);
    src.Get(2)->EditDetails().name = "renamed";
    EXPECT_TRUE(dst.Get(2)->Details().name.empty());

    // Copying an empty segment empties the target.
    TGPXtrkseg empty;
    // Copying an empty source clears the points and resets maxdepth and extensions as well.
    dst.CopyFrom(empty);
    EXPECT_EQ(dst.Count(), 0);
    EXPECT_EQ(dst.maxdepth, 0);
    EXPECT_TRUE(dst.extensions.empty());
}

TEST(GPXCopy, TrackCopyKeepsOwnSegmentsAndAppendsCopies) {
    TGPXtrk src;
    src.name = "contour 3 m";
    src.cmt = "c";
    src.desc = "d";
    src.src = "tracer";
    src.link = {"http://example.org/t", "track", "text/html", true};
    src.number = 7;
    src.ttype = "iso";
    src.extensions = "<t/>";
    src.LineStyle.SetColorStr("336699");
    src.LineStyle.SetOpacityStr("0.6");
    // The third argument sets the new segment's maxdepth.
    testdoc::AddSegment(src, {{1, 1}, {1, 2}}, 300);
    testdoc::AddSegment(src, {{2, 1}}, 310);
    // Disabling the source cascades to its segments and points. The copy must nonetheless come out
    // fully enabled.
    src.SetEnabled(false);

    TGPXtrk dst;
    TGPXtrkseg *own = testdoc::AddSegment(dst, {{9, 9}}, 5);
    // For tracks, unlike segments, CopyFrom keeps the target's own segment and appends copies.
    // This gives 1 + 2 = 3 segments, with the source's segments in their order.
    dst.CopyFrom(src);

    ASSERT_EQ(dst.Count(), 3);
    EXPECT_EQ(dst.Get(0), own);
    EXPECT_EQ(own->maxdepth, 5);
    EXPECT_EQ(own->Count(), 1);
    EXPECT_EQ(dst.Get(1)->maxdepth, 300);
    EXPECT_EQ(dst.Get(1)->Count(), 2);
    EXPECT_EQ(dst.Get(1)->Get(1)->Longitude, 2);
    EXPECT_EQ(dst.Get(2)->maxdepth, 310);
    EXPECT_NE(dst.Get(1), src.Get(0));
    EXPECT_NE(dst.Get(1)->Get(0), src.Get(0)->Get(0));

    EXPECT_EQ(dst.name, "contour 3 m");
    EXPECT_EQ(dst.cmt, "c");
    EXPECT_EQ(dst.desc, "d");
    EXPECT_EQ(dst.src, "tracer");
    EXPECT_EQ(dst.link.href, "http://example.org/t");
    EXPECT_TRUE(dst.link.filled);
    EXPECT_EQ(dst.number, 7);
    EXPECT_EQ(dst.ttype, "iso");
    EXPECT_EQ(dst.extensions, "<t/>");
    EXPECT_EQ(dst.LineStyle.ColorStr(), "336699");
    EXPECT_EQ(dst.LineStyle.Opacity(), 0.6);

    // Enabled flags are not copied: the copy and its parts stay as created.
    EXPECT_TRUE(dst.enabled());
    EXPECT_TRUE(dst.Get(1)->Enabled());
    EXPECT_TRUE(dst.Get(1)->Get(0)->enabled);

    // Deep: changing the copy's link leaves the source's alone.
    dst.link.href = "changed";
    dst.LineStyle.SetColorStr("000000");
    EXPECT_EQ(src.link.href, "http://example.org/t");
    EXPECT_EQ(src.LineStyle.ColorStr(), "336699");
}

TEST(GPXCopy, TrackListCopyTakesFilledAndAppendsTracks) {
    TGPXtrkList src;
    // filled is copied in both directions: true here, false from the unfilled list at the end.
    src.filled = true;
    for (int i = 0; i < 2; ++i) {
        TGPXtrk *t = src.Add(std::make_unique<TGPXtrk>());
        t->name = "src" + std::to_string(i);
        testdoc::AddSegment(*t, {{double(i), 1}, {double(i), 2}}, 100 * (i + 1));
    }

    TGPXtrkList dst;
    TGPXtrk *own = dst.Add(std::make_unique<TGPXtrk>());
    own->name = "own";
    dst.CopyFrom(src);

    EXPECT_TRUE(dst.filled);
    ASSERT_EQ(dst.Count(), 3);
    EXPECT_EQ(dst.Get(0), own);
    EXPECT_EQ(dst.Get(1)->name, "src0");
    EXPECT_EQ(dst.Get(2)->name, "src1");
    EXPECT_EQ(dst.Get(2)->Get(0)->maxdepth, 200);
    EXPECT_NE(dst.Get(1), src.Get(0));

    dst.Get(1)->Get(0)->Get(0)->Latitude = 55;
    // The source's first point is {0, 1} from iteration 0, so its latitude stays 0 while the
    // copy's becomes 55.
    EXPECT_EQ(src.Get(0)->Get(0)->Get(0)->Latitude, 0);

    TGPXtrkList unfilled;
    // Copying an empty list appends nothing and clears nothing, so the three tracks stay.
    dst.CopyFrom(unfilled);
    EXPECT_FALSE(dst.filled);
    EXPECT_EQ(dst.Count(), 3);
}

// ---------------------------------------------------------------- enabled flags

TEST(GPXEnabled, TrackListCascadesDownToPoints) {
    TGPX doc;
    for (int t = 0; t < 2; ++t) {
        // Each Track(doc) call adds a further track, which gives two tracks of two segments with
        // two points each.
        TGPXtrk *trk = testdoc::Track(doc).trk;
        for (int s = 0; s < 2; ++s)
            testdoc::AddSegment(*trk, {{double(t), double(s)}, {double(t) + 1, double(s) + 1}});
    }
    testdoc::AddPoints(doc.wpt, {{5, 5}});
    testdoc::AddRoute(doc, {{6, 6}, {7, 7}});

    // Checks the flag at the list, track, segment and point levels in one pass.
    auto expectTracks = [&](bool value) {
        EXPECT_EQ(doc.trk.enabled(), value);
        for (const auto &trk : doc.trk.Items()) {
            EXPECT_EQ(trk->enabled(), value);
            for (const auto &seg : trk->Items()) {
                EXPECT_EQ(seg->Enabled(), value);
                for (const auto &p : seg->Items())
                    EXPECT_EQ(p->enabled, value);
            }
        }
    };

    doc.trk.SetEnabled(false);
    expectTracks(false);
    // Other branches of the document are not touched.
    EXPECT_TRUE(doc.wpt.Enabled());
    EXPECT_TRUE(doc.wpt.Get(0)->enabled);
    EXPECT_TRUE(doc.rte.Get(0)->Enabled());
    EXPECT_TRUE(doc.rte.Get(0)->Get(0)->enabled);
    EXPECT_TRUE(doc.enabled());

    doc.trk.SetEnabled(true);
    expectTracks(true);

    // One track alone: its segments and points follow, its neighbour does not.
    doc.trk.Get(1)->SetEnabled(false);
    EXPECT_TRUE(doc.trk.enabled());
    EXPECT_TRUE(doc.trk.Get(0)->Get(1)->Get(1)->enabled);
    EXPECT_FALSE(doc.trk.Get(1)->enabled());
    EXPECT_FALSE(doc.trk.Get(1)->Get(0)->Enabled());
    EXPECT_FALSE(doc.trk.Get(1)->Get(1)->Get(0)->enabled);
}

TEST(GPXEnabled, RouteListCascadesToRoutesAndPoints) {
    TGPX doc;
    testdoc::AddRoute(doc, {{1, 1}, {2, 2}});
    testdoc::AddRoute(doc, {{3, 3}});
    // Route list, routes and route points all take the same value, both down and back up.
    doc.rte.SetEnabled(false);
    EXPECT_FALSE(doc.rte.enabled());
    for (const auto &r : doc.rte.Items()) {
        EXPECT_FALSE(r->Enabled());
        for (const auto &p : r->Items())
            EXPECT_FALSE(p->enabled);
    }
    doc.rte.SetEnabled(true);
    EXPECT_TRUE(doc.rte.Get(0)->Get(1)->enabled);
    EXPECT_TRUE(doc.rte.Get(1)->Enabled());
}

// ---------------------------------------------------------------- Clear

TEST(GPXDocument, ClearEmptiesListsAndKeepsMetadata) {
    TGPX doc;
    doc.creator = "Depthwright";
    doc.metadata.name = "Lake";
    doc.metadata.filled = true;
    doc.metadata.copyright.year = 2021;
    doc.metadata.bounds = {1, 2, 3, 4, true};
    doc.extension.Text = "<x/>";
    testdoc::AddPoints(doc.wpt, {{1, 1}, {2, 2}});
    TGPXrte *r = testdoc::AddRoute(doc, {{1, 1}, {2, 2}});
    TGPXtrk *t = testdoc::Track(doc).trk;
    TGPXtrkseg *s = testdoc::AddSegment(*t, {{1, 1}, {3, 3}}, 700);
    // Everything that Clear should reset is made non-default here. The document and track-list
    // flags are disabled so it can be seen that Clear keeps them.
    doc.wpt.filled = doc.rte.filled = doc.trk.filled = true;
    doc.Selection.Add(doc.wpt.Get(0));
    doc.Selection.Add(r);
    doc.Selection.Add(s);
    doc.trk.SetEnabled(false);
    doc.SetEnabled(false);

    // Clear empties the three lists and the selection and resets their filled flags. Creator,
    // metadata, extension text and every enabled flag survive.
    doc.Clear();

    EXPECT_EQ(doc.wpt.Count(), 0);
    EXPECT_EQ(doc.rte.Count(), 0);
    EXPECT_EQ(doc.trk.Count(), 0);
    EXPECT_EQ(doc.Selection.Count(), 0);
    EXPECT_EQ(doc.Selection.Parent, &doc);
    EXPECT_FALSE(doc.wpt.filled);
    EXPECT_FALSE(doc.rte.filled);
    EXPECT_FALSE(doc.trk.filled);

    EXPECT_EQ(doc.creator, "Depthwright");
    EXPECT_EQ(doc.metadata.name, "Lake");
    EXPECT_TRUE(doc.metadata.filled);
    EXPECT_EQ(doc.metadata.copyright.year, 2021);
    EXPECT_TRUE(doc.metadata.bounds.filled);
    EXPECT_EQ(doc.metadata.bounds.maxlon, 4);
    EXPECT_EQ(doc.extension.Text, "<x/>");
    EXPECT_FALSE(doc.enabled());
    EXPECT_FALSE(doc.trk.enabled());
    EXPECT_TRUE(doc.wpt.Enabled());
    EXPECT_TRUE(doc.rte.enabled());

    // The document is usable again afterwards.
    testdoc::Track(doc).Segment({{-1, -1}, {-2, -3}});
    // From the points (-1, -1) and (-2, -3), the minimum latitude is -2 and the minimum longitude
    // is -3.
    doc.ComputeMetaBounds();
    EXPECT_EQ(doc.metadata.bounds.minlat, -2);
    EXPECT_EQ(doc.metadata.bounds.minlon, -3);
}

// ---------------------------------------------------------------- bounds

TEST(GPXMetaBounds, CoversWaypointsRoutesAndSegments) {
    TGPX doc;
    testdoc::AddPoints(doc.wpt, {{47.1, 8.1}, {47.2, 8.2}});
    testdoc::AddRoute(doc, {{46.9, 8.3}, {47.0, 8.15}});
    testdoc::Track(doc).Segment({{47.05, 8.05}, {47.15, 8.12}});
    // Segment returns the builder, so this second track gets two segments.
    testdoc::Track(doc).Segment({{47.0, 8.1}, {47.1, 8.1}}).Segment({{47.3, 7.9}, {47.25, 8.0}});

    // Waypoints, routes and segments all count. Latitudes range from 46.9 (route) to 47.3 (a track
    // segment), and longitudes from 7.9 to 8.3.
    doc.ComputeMetaBounds();
    EXPECT_TRUE(doc.metadata.filled);
    EXPECT_TRUE(doc.metadata.bounds.filled);
    EXPECT_DOUBLE_EQ(doc.metadata.bounds.minlat, 46.9);
    EXPECT_DOUBLE_EQ(doc.metadata.bounds.maxlat, 47.3);
    EXPECT_DOUBLE_EQ(doc.metadata.bounds.minlon, 7.9);
    EXPECT_DOUBLE_EQ(doc.metadata.bounds.maxlon, 8.3);

    // Southern and western hemispheres.
    TGPX south;
    testdoc::AddRoute(south, {{-33.5, -70.8}, {-33.2, -70.5}});
    testdoc::Track(south).Segment({{-33.4, -70.9}, {-33.3, -70.6}});
    south.ComputeMetaBounds();
    EXPECT_DOUBLE_EQ(south.metadata.bounds.minlat, -33.5);
    EXPECT_DOUBLE_EQ(south.metadata.bounds.maxlat, -33.2);
    EXPECT_DOUBLE_EQ(south.metadata.bounds.minlon, -70.9);
    EXPECT_DOUBLE_EQ(south.metadata.bounds.maxlon, -70.5);
}

// Each case lacks a box of nonzero width and height. The reasons are lists of fewer than two
// usable points, all points on one meridian or parallel, or only disabled points. In every such
// case the bounds must stay as set.
TEST(GPXMetaBounds, LeavesBoundsUntouchedWithoutAnExtent) {
    struct Case {
        const char *name;
        std::function<void(TGPX &)> build;
    } const cases[] = {
        {"empty document", [](TGPX &) {}},
        {"one waypoint",
         [](TGPX &d) {
             testdoc::AddPoints(d.wpt, {{47, 8}});
         }},
        {"segments of one point each",
         [](TGPX &d) {
             testdoc::Track(d).Segment({{47, 8}}).Segment({{48, 9}});
             testdoc::Track(d).Segment({{46, 7}});
         }},
        {"one waypoint and a one-point route",
         [](TGPX &d) {
             // Two single-point lists are not merged into a box, even though together they would
             // span an area.
             testdoc::AddPoints(d.wpt, {{47, 8}});
             testdoc::AddRoute(d, {{48, 9}});
         }},
        {"all on one meridian",
         [](TGPX &d) {
             // The two waypoints and the segment together still span zero longitude, so the
             // combined box has no width.
             testdoc::AddPoints(d.wpt, {{47, 8}, {48, 8}});
             testdoc::Track(d).Segment({{46, 8}, {46.5, 8}});
         }},
        {"all on one parallel",
         [](TGPX &d) {
             testdoc::AddRoute(d, {{47, 8}, {47, 9}});
             testdoc::Track(d).Segment({{47, 7}, {47, 7.5}});
         }},
        {"only disabled points",
         [](TGPX &d) {
             testdoc::Track(d).Segment({{.lat = 47, .lon = 8, .enabled = false},
                                        {.lat = 48, .lon = 9, .enabled = false}});
         }},
        {"disabled points leave a single meridian",
         [](TGPX &d) {
             // Only the disabled point leaves longitude 8. Without it, the box has no width.
             testdoc::Track(d).Segment({{47, 8}, {48, 8}, {.lat = 49, .lon = 9, .enabled = false}});
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TGPX doc;
        c.build(doc);
        // The sentinel is set after building, so anything the build wrote cannot mask a write by
        // ComputeMetaBounds.
        SetSentinelBounds(doc);
        doc.ComputeMetaBounds();
        ExpectSentinelBounds(doc);
    }
}

TEST(GPXMetaBounds, LeavesOutDisabledPointsAndShortLists) {
    TGPX doc;
    // If these two points were counted, they would stretch the box to -20..47.5 latitude; they are
    // dropped as lists of one.
    testdoc::AddPoints(doc.wpt, {{10, 10}}); // a lone waypoint has no box
    testdoc::AddRoute(doc, {{-20, -20}});    // nor has a one-point route
    testdoc::Track(doc).Segment({{47, 8},
                                 {.lat = 80, .lon = 100, .enabled = false},
                                 {47.5, 8.5},
                                 {.lat = -80, .lon = -100, .enabled = false}});

    // Only the two enabled segment points remain, giving 47..47.5 by 8..8.5. The disabled points
    // at ±80 and ±100 are ignored.
    doc.ComputeMetaBounds();
    EXPECT_TRUE(doc.metadata.bounds.filled);
    EXPECT_DOUBLE_EQ(doc.metadata.bounds.minlat, 47);
    EXPECT_DOUBLE_EQ(doc.metadata.bounds.maxlat, 47.5);
    EXPECT_DOUBLE_EQ(doc.metadata.bounds.minlon, 8);
    EXPECT_DOUBLE_EQ(doc.metadata.bounds.maxlon, 8.5);
}

// ---------------------------------------------------------------- parents

// ---------------------------------------------------------------- selection

TEST(GPXSelection, AnswersByIdentity) {
    TGPX doc;
    testdoc::AddPoints(doc.wpt, {{1, 1}, {2, 2}});
    TGPXrte *r = testdoc::AddRoute(doc, {{3, 3}});
    TGPXtrkseg *s = testdoc::AddSegment(*testdoc::Track(doc).trk, {{4, 4}});

    TGPXSelection &sel = doc.Selection;
    EXPECT_FALSE(sel.IsInSelection(r));
    // A null pointer is simply not in the selection.
    EXPECT_FALSE(sel.IsInSelection(nullptr));

    sel.Add(doc.wpt.Get(0));
    sel.Add(s);
    EXPECT_TRUE(sel.IsInSelection(doc.wpt.Get(0)));
    EXPECT_TRUE(sel.IsInSelection(s));
    EXPECT_FALSE(sel.IsInSelection(doc.wpt.Get(1)));
    EXPECT_FALSE(sel.IsInSelection(r));

    // Membership is by address, so an equal copy does not count as selected.
    TGPXwpt twin; // same content, different object
    twin.CopyFrom(*doc.wpt.Get(0));
    EXPECT_FALSE(sel.IsInSelection(&twin));

    // Removing leaves the other entry in place, so the count drops to one.
    sel.Remove(s);
    EXPECT_FALSE(sel.IsInSelection(s));
    EXPECT_EQ(sel.Count(), 1);
    sel.Remove(r); // not there: nothing happens
    EXPECT_EQ(sel.Count(), 1);

    // Clear drops every entry; the items themselves remain in the document.
    sel.Clear();
    EXPECT_EQ(sel.Count(), 0);
    EXPECT_FALSE(sel.IsInSelection(doc.wpt.Get(0)));
}
