// GPX writing: the text form of the document, streamed to an atomically replaced file.
#include "formats/GPXFile.h"

#include "support/AtomicFile.h"
#include "support/NumText.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace formats {

using model::TGPX;
using model::TGPXwpt;

namespace {

// Namespace and schema strings placed on the gpx root element by ExportGPX; the style namespace
// goes instead on each line element written by WriteStyleAndExtensions.
constexpr const char *kGpxNamespace = "http://www.topografix.com/GPX/1/1";
constexpr const char *kSchemaInstance = "http://www.w3.org/2001/XMLSchema-instance";
constexpr const char *kSchemaLocation =
    "http://www.topografix.com/GPX/1/1 http://www.topografix.com/GPX/1/1/gpx.xsd";
constexpr const char *kStyleNamespace = "http://www.topografix.com/GPX/gpx_style/0/2";
// The prefix of the depth lines every point carries; without its declaration no
// namespace-aware reader takes the file.
constexpr const char *kDepthNamespace = "http://humminbird.com";
// Fixed extension fields appended to every point after its depth and optional flag, so each
// point's extensions block ends with the same five h: elements.
constexpr const char *kDepthMarkers = "<h:id>1</h:id><h:visible>true</h:visible>"
                                      "<h:share>false</h:share><h:status>1</h:status>"
                                      "<h:delta>false</h:delta>";

// Runs the text through XMLise and then swaps each double quote for &quot;, so a value such as a"b
// is written as a&quot;b inside a double-quoted attribute.
std::string QuotedAttribute(const std::string &value) {
    // XMLise leaves quotes alone; inside an attribute they must not end the value.
    std::string s = TGPXFile::XMLise(value);
    std::string out;
    for (char c : s)
        out += c == '"' ? std::string("&quot;") : std::string(1, c);
    return out;
}

} // namespace

// Escapes element text by delegating to xml::EscapeText; WriteText skips this when its Ext flag is
// set.
std::string TGPXFile::XMLise(std::string_view s) {
    return xml::EscapeText(s);
}

// Depth always goes out with exactly one decimal, so a depth of 12 becomes "12.0".
std::string TGPXFile::DepthText(double HBdepth) {
    return support::FloatToStrFixed(HBdepth, 1);
}

// Repeats only the first character of IndentUnit, n times: with a tab unit and n = 3 the result is
// three tabs. An empty unit, as ExportGPX sets for compressed output, or n of zero or below gives
// no indent.
std::string TGPXFile::Indent(int n) const {
    if (IndentUnit.empty() || n <= 0)
        return {};
    return std::string(static_cast<std::size_t>(n), IndentUnit.front());
}

// Empty text writes nothing at all, which is how every optional element is left out. With Ext set
// the text goes in unescaped, for numbers, times and extension blocks that already hold markup.
// The line ends with LineBreak, empty in compressed output.
std::string TGPXFile::WriteText(const std::string &Text, const std::string &Tag, int TabCount,
                                bool Ext) const {
    if (Text.empty())
        return {};
    return Indent(TabCount) + "<" + Tag + ">" + (Ext ? Text : XMLise(Text)) + "</" + Tag + ">" +
           LineBreak;
}

// A value equal to Default counts as unset and is omitted; callers pass the field's unset marker,
// e.g. 255 for sat and -1 for dgpsid.
std::string TGPXFile::WriteInt(long long Value, const std::string &Tag, long long Default,
                               int TabCount) const {
    if (Value == Default)
        return {};
    return WriteText(std::to_string(Value), Tag, TabCount, true);
}

// The comparison with Default is exact, so an altitude of exactly 0 is omitted while 0.0001 is
// written.
std::string TGPXFile::WriteDouble(double Value, const std::string &Tag, double Default,
                                  int TabCount) const {
    if (Value == Default)
        return {};
    return WriteText(support::FloatToStrG15(Value), Tag, TabCount, true);
}

// A time equal to Default, 0 at every call here, is omitted; otherwise DateTimeToGPXTime gives its
// text.
std::string TGPXFile::WriteTime(support::TDateTime Value, const std::string &Tag,
                                support::TDateTime Default, int TabCount) const {
    if (Value == Default)
        return {};
    return WriteText(DateTimeToGPXTime(Value), Tag, TabCount, true);
}

// Only ExportGPX sets a sink; the string-returning list writers build their text whole.
void TGPXFile::MaybeFlush(std::string &out) {
    // Once the buffer reaches 1u << 20 = 1048576 bytes it is written to the sink and emptied.
    // WriteWaypoint calls this after each whole point, so memory stays near one megabyte however
    // many points a track has; with no sink the buffer simply keeps growing.
    if (sink_ && out.size() >= (1u << 20)) {
        sink_->Write(out);
        out.clear();
    }
}

void TGPXFile::WriteLink(std::string &out, const model::TGPXLink &link, int level) const {
    // The indent here is tabs counted from level, with a negative level treated as zero,
    // independent of IndentUnit, so links keep their tabs even in compressed output.
    std::string tabs(static_cast<std::size_t>(std::max(level, 0)), '\t');
    out += tabs + "<link";
    if (!link.href.empty())
        out += " href=\"" + QuotedAttribute(link.href) + "\"";
    out += ">" + LineBreak;
    out += WriteText(link.text, "text", level + 1);
    out += WriteText(link.ltype, "type", level + 1);
    out += tabs + "</link>" + LineBreak;
}

// Writes one point element named by tag (wpt, rtept or trkpt) at the given level, with its
// children one level deeper. Coordinates are attributes formatted by FloatToStrG15, and each
// optional child relies on the Write helpers to drop empty or unset values.
void TGPXFile::WriteWaypoint(std::string &out, const TGPXwpt &p, const char *tag, int level) {
    const int in = level + 1;
    out += Indent(level) + "<" + tag + " lat=\"" + support::FloatToStrG15(p.Latitude) +
           "\" lon=\"" + support::FloatToStrG15(p.Longitude) + "\">" + LineBreak;
    out += WriteDouble(p.Altitude, "ele", 0, in);
    out += WriteTime(p.DateTime, "time", 0, in);
    const model::TGPXwptDetails &d = p.Details();
    out += WriteText(d.name, "name", in);
    out += WriteText(d.cmt, "cmt", in);
    out += WriteText(d.desc, "desc", in);
    out += WriteText(d.src, "src", in);
    if (d.link.filled)
        WriteLink(out, d.link, 0);
    out += WriteText(d.sym, "sym", in);
    out += WriteText(d.wtype, "type", in);
    out += WriteText(d.fix, "fix", in);
    out += WriteInt(d.sat, "sat", 255, in);
    out += WriteInt(d.dgpsid, "dgpsid", -1, in);
    out += WriteDouble(d.magvar, "magvar", 0, in);
    out += WriteDouble(d.geoidheight, "geoidheight", 0, in);
    // -1 marks the dilution and age values as unset, so a real 0 is still written, whereas 0 is
    // the unset value for magvar and geoidheight above.
    out += WriteDouble(d.hdop, "hdop", -1, in);
    out += WriteDouble(d.vdop, "vdop", -1, in);
    out += WriteDouble(d.pdop, "pdop", -1, in);
    out += WriteDouble(d.ageofdgpsdata, "ageofdgpsdata", -1, in);
    // Unlike the elements above, the extensions block is written for every point, even at depth 0,
    // all on one line: depth, then the flag when Flagged, then kDepthMarkers.
    out += Indent(level) + Indent(level) + "<extensions><h:depth>" + DepthText(p.HBdepth) +
           "</h:depth>";
    if (p.Flagged)
        out += std::string("<h:flag>") + kSpikeFlag + "</h:flag>";
    out += kDepthMarkers + std::string("</extensions>") + LineBreak;
    out += Indent(level) + "</" + tag + ">" + LineBreak;
    // Flushing only here, between whole points, means a flushed chunk may end inside an open rte
    // or trkseg; the file is written strictly in order, so this does not matter.
    MaybeFlush(out);
}

// An absolute opacity of 1 or more counts as opaque. The line style is written only when the
// colour is not the default or the line is translucent, and GPXOptions.GPX_Style is on; the item's
// raw extensions text follows it. Example: default colour, opacity 0.5, option on gives a line
// element holding only opacity.
template <class Item> void TGPXFile::WriteStyleAndExtensions(std::string &out, const Item &item) {
    const model::TGPX_StyleLine &style = item.LineStyle;
    bool opaque = std::fabs(style.Opacity()) >= 1;
    bool styleSet = !style.IsDefaultColor() || !opaque;
    bool writeStyle = styleSet && GPXOptions.GPX_Style;
    if (!writeStyle && item.extensions.empty())
        return;
    out += IndentUnit + "<extensions>" + LineBreak;
    if (writeStyle) {
        out += IndentUnit + IndentUnit + "<line xmlns=\"" + kStyleNamespace + "\">" + LineBreak;
        if (!style.IsDefaultColor())
            out += WriteText(style.ColorStr(), "color", 3);
        if (!opaque)
            out += WriteText(style.OpacityStr(), "opacity", 3);
        out += IndentUnit + IndentUnit + "</line>" + LineBreak;
    }
    out += item.extensions;
    out += IndentUnit + "</extensions>" + LineBreak;
}

// Writes the children that routes and tracks share, before their points; the order of these calls
// is the order of the elements in the output.
template <class Item> void TGPXFile::WriteRouteOrTrackHeader(std::string &out, const Item &item) {
    out += WriteText(item.name, "name", 1);
    out += WriteText(item.cmt, "cmt", 1);
    out += WriteText(item.desc, "desc", 1);
    out += WriteText(item.src, "src", 1);
    if (item.link.filled)
        WriteLink(out, item.link, 0);
    out += WriteInt(item.number, "number", -1, 1);
    // The type text lives in rtype for a route and ttype for a track; if constexpr compiles only
    // the branch whose field the item type has.
    if constexpr (std::is_same_v<Item, model::TGPXrte>)
        out += WriteText(item.rtype, "type", 1);
    else
        out += WriteText(item.ttype, "type", 1);
    WriteStyleAndExtensions(out, item);
}

void TGPXFile::WriteRoute(std::string &out, const model::TGPXrte &r) {
    out += "<rte>" + LineBreak;
    WriteRouteOrTrackHeader(out, r);
    for (const auto &p : r.Items())
        WriteWaypoint(out, *p, "rtept", 1);
    out += "</rte>" + LineBreak;
}

void TGPXFile::WriteTrack(std::string &out, const model::TGPXtrk &t) {
    out += "<trk>" + LineBreak;
    WriteRouteOrTrackHeader(out, t);
    // Each segment becomes a trkseg holding its points at level 2, followed by the segment's raw
    // extensions text, if any, wrapped unescaped in an extensions element.
    for (const auto &s : t.Items()) {
        out += IndentUnit + "<trkseg>" + LineBreak;
        for (const auto &p : s->Items())
            WriteWaypoint(out, *p, "trkpt", 2);
        out += WriteText(s->extensions, "extensions", 1, true);
        out += IndentUnit + "</trkseg>" + LineBreak;
    }
    out += "</trk>" + LineBreak;
}

void TGPXFile::WriteMetadata(std::string &out, const model::TGPXmetadata &m) {
    out += "<metadata>" + LineBreak;
    out += WriteText(m.name, "name", 1);
    out += WriteText(m.desc, "desc", 1);
    if (m.author.filled) {
        out += "\t<author>" + LineBreak;
        out += WriteText(m.author.name, "name", 2);
        // The email is written as separate id and domain children, each only when non-empty.
        if (m.author.email.filled) {
            out += "\t" + IndentUnit + "<email>" + LineBreak;
            out += WriteText(m.author.email.id, "id", 3);
            out += WriteText(m.author.email.domain, "domain", 3);
            out += "\t" + IndentUnit + "</email>" + LineBreak;
        }
        if (m.author.link.filled)
            WriteLink(out, m.author.link, 2);
        out += "</author>" + LineBreak;
    }
    if (m.copyright.filled) {
        out += "\t<copyright";
        if (!m.copyright.author.empty())
            out += " author=\"" + QuotedAttribute(m.copyright.author) + "\"";
        out += ">" + LineBreak;
        out += WriteInt(m.copyright.year, "year", -1, 2);
        out += WriteText(m.copyright.license, "license", 2);
        out += "\t</copyright>" + LineBreak;
    }
    if (m.link.filled)
        WriteLink(out, m.link, 1);
    out += WriteTime(m.mtime, "time", 0, 1);
    out += WriteText(m.keywords, "keywords", 1);
    // Bounds are written as four attributes of an empty element, only when filled; ExportGPX runs
    // ComputeMetaBounds just before this call.
    if (m.bounds.filled) {
        out += "\t<bounds minlat=\"" + support::FloatToStrG15(m.bounds.minlat) + "\" minlon=\"" +
               support::FloatToStrG15(m.bounds.minlon) + "\" maxlat=\"" +
               support::FloatToStrG15(m.bounds.maxlat) + "\" maxlon=\"" +
               support::FloatToStrG15(m.bounds.maxlon) + "\" />" + LineBreak;
    }
    out += WriteText(m.extensions, "extensions", 1, true);
    out += "</metadata>" + LineBreak;
}

// The Append functions add to an existing buffer; flushing, when a sink is set, happens inside
// WriteWaypoint.
void TGPXFile::AppendWaypoints(std::string &out, const model::TGPXwptList &list) {
    for (const auto &p : list.Items())
        WriteWaypoint(out, *p, "wpt", 0);
}

void TGPXFile::AppendRoutes(std::string &out, const model::TGPXrteList &list) {
    for (const auto &r : list.Items())
        WriteRoute(out, *r);
}

void TGPXFile::AppendTracks(std::string &out, const model::TGPXtrkList &list) {
    for (const auto &t : list.Items())
        WriteTrack(out, *t);
}

// Each list exporter starts from an empty string and returns the elements of that list alone, with
// no XML declaration or gpx root around them.
std::string TGPXFile::ExportGPXWPTList(const model::TGPXwptList &WayptList) {
    std::string out;
    AppendWaypoints(out, WayptList);
    return out;
}

std::string TGPXFile::ExportGPXRTEList(const model::TGPXrteList &RouteList) {
    std::string out;
    AppendRoutes(out, RouteList);
    return out;
}

std::string TGPXFile::ExportGPXTRKList(const model::TGPXtrkList &TrackList) {
    std::string out;
    AppendTracks(out, TrackList);
    return out;
}

void TGPXFile::ExportGPX(const std::string &Filename) {
    // LineBreak and IndentUnit are set first because every helper reads them; Compress makes both
    // empty, so the output has no line breaks and no IndentUnit indents.
    LineBreak = GPXOptions.Compress ? "" : "\n";
    IndentUnit = GPXOptions.Compress ? "" : "\t";
    TGPX &doc = *GPXd;

    support::AtomicFileWriter file(Filename);
    // sink_ points at the file only for this call; the guard's destructor clears it on every exit,
    // an exception included, so a later list export cannot write through the destroyed writer.
    sink_ = &file;
    struct ResetSink {
        support::AtomicFileWriter *&s;
        ~ResetSink() { s = nullptr; }
    } resetSink{sink_};

    std::string out =
        std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>") + LineBreak;
    out += "<gpx version=\"1.1\" creator=\"" + QuotedAttribute(doc.creator) + "\" xmlns=\"" +
           kGpxNamespace + "\" xmlns:xsi=\"" + kSchemaInstance + "\" xmlns:h=\"" + kDepthNamespace +
           "\" xsi:schemaLocation=\"" + kSchemaLocation + "\">" + LineBreak;
    if (doc.metadata.filled) {
        doc.ComputeMetaBounds();
        WriteMetadata(out, doc.metadata);
    }
    // The lists stream to the file as they are written (see MaybeFlush).
    if (doc.wpt.Count() > 0) {
        AppendWaypoints(out, doc.wpt);
        // Each non-empty group is followed by one extra LineBreak.
        out += LineBreak;
    }
    if (doc.rte.Count() > 0) {
        AppendRoutes(out, doc.rte);
        out += LineBreak;
    }
    if (doc.trk.Count() > 0) {
        AppendTracks(out, doc.trk);
        out += LineBreak;
    }
    // Document extensions are written raw, and only when they contain more than whitespace.
    if (!support::TrimView(doc.extension.Text).empty())
        out += "<extensions>" + doc.extension.Text + "</extensions>" + LineBreak;
    out += "</gpx>";
    // The rest of the buffer is written and then committed; Modified is cleared only after Commit
    // returns, so an exception while writing leaves the document marked modified.
    file.Write(out);
    file.Commit();
    Modified = false;
}

} // namespace formats
