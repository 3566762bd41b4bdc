// GPX reading: a pull parser over the mapped file, points converted on a second thread.
#include "formats/GPXFile.h"

#include "formats/PointConverter.h"
#include "model/Soundings.h"
#include "support/MappedFile.h"
#include "support/NumText.h"
#include "support/XmlPath.h"

#include <exception>
#include <optional>
#include <type_traits>

namespace formats {

using model::TGPX;
using model::TGPXwpt;
using model::TGPXwptList;
using support::LowerAscii;
using support::StrToFloatDef;
using support::StrToIntDef;
using xml::Node;
using xml::PullParser;

namespace {

std::string Between(const std::string &s, const std::string &open, const std::string &close) {
    std::size_t start = s.find(open);
    if (start == std::string::npos)
        return s;
    start += open.size();
    std::size_t end = s.find(close, start);
    return s.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// Runs `body`; whatever happens, `finally` runs afterwards (the failure rules keep
// the item being read).
template <class Body, class Finally> void Always(Body body, Finally finally) {
    try {
        body();
    } catch (...) {
        finally();
        throw;
    } finally();
}

} // namespace

// What one file adds; merged into the document only when the file is well-formed XML.
struct TGPXFile::Staged {
    TGPX doc;
    bool metadataRead = false;
    bool extensionRead = false;
};

std::string TGPXFile::GetLastNodeText(Node Parent, std::string_view NodeName) {
    return xml::LastNodeText(Parent, NodeName);
}

std::string TGPXFile::GetExtensionNodeContent(Node Parent, std::string_view NodeName) {
    Node n = xml::SelectLast(Parent, NodeName);
    return n ? InnerMarkup(n, NodeName) : std::string();
}

// The markup between "<name>" and the next "</name>"; the whole markup when the element
// is not written with exactly that start tag (attributes, other letter case, empty).
std::string TGPXFile::InnerMarkup(Node element, std::string_view NodeName) {
    std::string markup = support::Trim(element.Markup());
    std::string name(NodeName);
    if (markup.find("<" + name + ">") == std::string::npos)
        return markup;
    return Between(markup, "<" + name + ">", "</" + name + ">");
}

namespace {

long long PointsOf(const TGPX &doc) {
    long long n = doc.wpt.Count();
    for (const auto &r : doc.rte.Items())
        n += r->Count();
    for (const auto &t : doc.trk.Items())
        for (const auto &s : t->Items())
            n += s->Count();
    return n;
}

} // namespace

void TGPXFile::ImportGPXFile(const std::string &path) {
    Failure.reset();
    std::unique_ptr<support::MappedFile> file;
    try {
        file = std::make_unique<support::MappedFile>(path);
    } catch (const support::FileError &e) {
        AddLog(std::string(e.what()) + " (LoadDataSource0).");
        Failure = ReadError{CannotOpen(e)};
        return;
    }
    std::string converted;
    std::string_view text = xml::AsUtf8(file->View(), converted);
    // Where the text starts in the file (after a byte order mark); 0 for converted text.
    const std::size_t textStart =
        converted.empty() ? static_cast<std::size_t>(text.data() - file->View().data()) : 0;
    // Text already parsed is not needed again (only when the view is the mapping itself).
    if (converted.empty())
        releaseInput_ = [&](std::size_t offset) { file->ReleaseBefore(offset + textStart); };
    struct ResetRelease {
        std::function<void(std::size_t)> &hook;
        ~ResetRelease() { hook = nullptr; }
    } resetRelease{releaseInput_};
    Staged staged;
    std::exception_ptr contentError;
    bool isGpx = false;
    try {
        PullParser parser(text);
        try {
            ReadGPXDocument(parser, staged, isGpx);
        } catch (const xml::ParseError &) {
            throw;
        } catch (const std::exception &) {
            contentError = std::current_exception();
        }
        // After a content error what was read counts only if the whole file is XML.
        parser.ReadToEnd();
    } catch (const xml::ParseError &e) {
        // A file cut off or damaged after some points keeps those points, as a sonar log
        // cut off keeps its pings; one with nothing complete before the damage is no GPX.
        const long long points = PointsOf(staged.doc);
        if (!isGpx || contentError || points == 0) {
            AddLog(std::string(e.what()) + " (LoadDataSource" + std::to_string(e.offset) + ").");
            Failure = ReadError{e.what(), textStart + e.offset};
            return;
        }
        Failure = ReadError{std::string(e.what()) + ": reading stopped there; the " +
                                std::to_string(points) + (points == 1 ? " point" : " points") +
                                " before it were read",
                            textStart + e.offset};
        AddLog(Failure->text);
    }
    if (!isGpx) {
        AddLog("File not loaded");
        return;
    }
    // A point off the globe or a depth no water has is a fault of the file: neither joins
    // the document.
    model::TImplausible implausible;
    model::DropImplausible(staged.doc, implausible);
    for (std::string &line : ImplausibleLines(implausible))
        AddLog(std::move(line));

    TGPX &doc = *GPXd;
    for (auto &p : staged.doc.wpt.ExtractAll())
        doc.wpt.Add(std::move(p));
    for (auto &r : staged.doc.rte.ExtractAll())
        doc.rte.Add(std::move(r));
    for (auto &t : staged.doc.trk.ExtractAll())
        doc.trk.Add(std::move(t));
    doc.wpt.filled = doc.wpt.filled || staged.doc.wpt.filled;
    doc.rte.filled = doc.rte.filled || staged.doc.rte.filled;
    doc.trk.filled = doc.trk.filled || staged.doc.trk.filled;
    if (staged.metadataRead)
        doc.metadata = std::move(staged.doc.metadata);
    if (staged.extensionRead)
        doc.extension.Text = std::move(staged.doc.extension.Text);
    if (contentError)
        std::rethrow_exception(contentError);

    long long routePoints = 0, trackPoints = 0, segments = 0;
    for (const auto &r : doc.rte.Items())
        routePoints += r->Count();
    for (const auto &t : doc.trk.Items()) {
        segments += t->Count();
        for (const auto &s : t->Items())
            trackPoints += s->Count();
    }
    AddLog(std::to_string(doc.wpt.Count()) + " waypoints");
    AddLog(std::to_string(doc.rte.Count()) + " routes (" + std::to_string(routePoints) +
           " points))");
    AddLog(std::to_string(doc.trk.Count()) + " tracks (" + std::to_string(trackPoints) +
           " points in " + std::to_string(segments) + " track segments)");
    Loaded = true;
}

void TGPXFile::ReadGPXDocument(PullParser &parser, Staged &staged, bool &isGpx) {
    while (parser.Next() != PullParser::Event::StartElement) {
    }
    isGpx = LowerAscii(parser.Name()) == "gpx";
    if (!isGpx)
        return;
    xml::Tree tree;
    for (;;) {
        PullParser::Event ev = parser.Next();
        if (ev == PullParser::Event::EndElement)
            return; // the root's end
        if (ev != PullParser::Event::StartElement)
            continue;
        std::string name = LowerAscii(parser.Name());
        if (name == "trk") {
            ReadTrack(parser, staged.doc);
        } else if (name == "rte") {
            ReadRoute(parser, staged.doc);
        } else if (name == "wpt" || name == "metadata" || name == "extensions") {
            tree.Clear();
            parser.ReadSubtree(tree);
            if (name == "wpt") {
                ReadWaypoint(tree.Root(), staged.doc.wpt);
            } else if (name == "metadata") {
                ReadMetadata(tree.Root(), staged);
            } else {
                staged.doc.extension.Text = ReadDocumentExtensions(tree.Root());
                staged.extensionRead = true;
            }
        } else {
            parser.SkipSubtree();
        }
    }
}

model::TGPXLink TGPXFile::ReadLink(Node e) {
    model::TGPXLink link;
    link.href = e.AttributeValue("href");
    if (link.href.empty())
        link.href = e.TextContent();
    link.text = GetLastNodeText(e, "text");
    link.ltype = GetLastNodeText(e, "type");
    link.filled = true;
    return link;
}

model::TGPXperson TGPXFile::ReadPerson(Node e) {
    model::TGPXperson person;
    person.name = GetLastNodeText(e, "name");
    if (person.name.empty())
        person.name = e.TextContent();
    if (Node email = xml::SelectLast(e, "email")) {
        person.email.id = GetLastNodeText(email, "id");
        person.email.domain = GetLastNodeText(email, "domain");
        person.email.filled = true;
    }
    if (Node link = xml::SelectLast(e, "link"))
        person.link = ReadLink(link);
    person.filled = true;
    return person;
}

model::TGPXbounds TGPXFile::ReadBounds(Node e) {
    model::TGPXbounds b;
    if (!e.HasAttributes())
        return b;
    b.minlat = StrToFloatDef(e.AttributeValue("minlat"), 0);
    b.minlon = StrToFloatDef(e.AttributeValue("minlon"), 0);
    b.maxlat = StrToFloatDef(e.AttributeValue("maxlat"), 0);
    b.maxlon = StrToFloatDef(e.AttributeValue("maxlon"), 0);
    b.filled = true;
    return b;
}

void TGPXFile::ReadMetadata(Node e, Staged &staged) {
    model::TGPXmetadata m;
    Always(
        [&] {
            m.name = GetLastNodeText(e, "name");
            m.desc = GetLastNodeText(e, "desc");
            if (Node author = xml::SelectLast(e, "author"))
                m.author = ReadPerson(author);
            if (Node c = xml::SelectLast(e, "copyright")) {
                if (const xml::Attribute *a = c.FindAttribute("author"))
                    m.copyright.author = a->value;
                m.copyright.year = StrToIntDef(GetLastNodeText(c, "year"), -1);
                m.copyright.license = GetLastNodeText(c, "license");
                m.copyright.filled = true;
            }
            if (Node link = xml::SelectLast(e, "link"))
                m.link = ReadLink(link);
            m.mtime = ISO8601ToDateTime(GetLastNodeText(e, "time"));
            m.keywords = GetLastNodeText(e, "keywords");
            if (Node bounds = xml::SelectLast(e, "bounds"))
                m.bounds = ReadBounds(bounds);
            m.extensions = GetExtensionNodeContent(e, "extensions");
            m.filled = true;
        },
        [&] {
            staged.doc.metadata = std::move(m);
            staged.metadataRead = true;
        });
}

namespace {

// The children a point reads, found in one pass; of several with one name the last counts.
enum PointChild {
    kTime,
    kEle,
    kMagvar,
    kGeoidheight,
    kName,
    kCmt,
    kDesc,
    kSrc,
    kLink,
    kSym,
    kType,
    kFix,
    kSat,
    kHdop,
    kVdop,
    kPdop,
    kAgeofdgpsdata,
    kDgpsid,
    kExtensions,
    kPointChildCount
};
constexpr std::string_view kPointChildNames[kPointChildCount] = {
    "time", "ele",  "magvar",        "geoidheight", "name",      "cmt", "desc",
    "src",  "link", "sym",           "type",        "fix",       "sat", "hdop",
    "vdop", "pdop", "ageofdgpsdata", "dgpsid",      "extensions"};

// The extension elements this program writes into every point of its own files; a point
// whose extensions hold nothing else needs no copy of them.
bool IsOwnDepthMarker(std::string_view name) {
    constexpr std::string_view kOwn[] = {"h:depth", "h:flag",   "h:id",   "h:visible",
                                         "h:share", "h:status", "h:delta"};
    for (std::string_view own : kOwn)
        if (support::EqualsNoCase(name, own))
            return true;
    return false;
}

struct PointChildren {
    Node last[kPointChildCount];
    Node depth;                     // the last h:depth among the children of all extensions
    Node flag;                      // the last h:flag, likewise
    bool foreignExtensions = false; // the last extensions hold more than the own markers

    // Whether the point has anything for its details; most soundings have not.
    bool HasDetails() const {
        if (foreignExtensions)
            return true;
        for (int i = 0; i < kPointChildCount; ++i)
            if (last[i] && i != kTime && i != kEle && i != kExtensions)
                return true;
        return false;
    }

    explicit PointChildren(Node e) {
        for (Node c = e.FirstChild(); c; c = c.NextSibling()) {
            if (c.Kind() != xml::NodeKind::Element)
                continue;
            for (int i = 0; i < kPointChildCount; ++i)
                if (support::EqualsNoCase(c.Name(), kPointChildNames[i])) {
                    last[i] = c;
                    if (i == kExtensions)
                        ReadExtensions(c);
                    break;
                }
        }
    }
    void ReadExtensions(Node extensions) {
        foreignExtensions = extensions.HasAttributes();
        for (Node d = extensions.FirstChild(); d; d = d.NextSibling()) {
            if (d.Kind() != xml::NodeKind::Element) {
                if (d.Kind() != xml::NodeKind::Text || !support::TrimView(d.Value()).empty())
                    foreignExtensions = true;
                continue;
            }
            if (support::EqualsNoCase(d.Name(), "h:depth"))
                depth = d;
            else if (support::EqualsNoCase(d.Name(), "h:flag"))
                flag = d;
            if (!IsOwnDepthMarker(d.Name()) || d.HasAttributes())
                foreignExtensions = true;
        }
    }
    // The child's text; a view valid until the next call.
    std::string_view Text(PointChild which) const { return TextOf(last[which]); }
    std::string_view TextOf(Node n) const { return n ? n.TextView(scratch) : std::string_view(); }

  private:
    mutable std::string scratch;
};

} // namespace

void TGPXFile::ReadWaypoint(Node e, TGPXwptList &list) {
    auto point = std::make_unique<TGPXwpt>();
    TGPXwpt &w = *point;
    // The fields a point holds besides position, depth and time, in the order they were
    // always read: a content error leaves the point with what came before it.
    auto readDetails = [](const PointChildren &c, model::TGPXwptDetails &d) {
        d.magvar = StrToFloatDef(c.Text(kMagvar), 0);
        d.geoidheight = StrToFloatDef(c.Text(kGeoidheight), 0);
        d.name = c.Text(kName);
        d.cmt = c.Text(kCmt);
        d.desc = c.Text(kDesc);
        d.src = c.Text(kSrc);
        if (c.last[kLink])
            d.link = ReadLink(c.last[kLink]);
        d.sym = c.Text(kSym);
        d.wtype = c.Text(kType);
        d.fix = LowerAscii(c.Text(kFix));
        // A point without a satellite count has none (255), not zero satellites.
        const std::string_view satText = c.Text(kSat);
        if (auto sat = support::TryStrToInt(satText)) {
            if (*sat < 0 || *sat > 255)
                throw support::Error("Satellite count " + std::string(satText) +
                                     " is outside 0 to 255");
            d.sat = static_cast<std::uint8_t>(*sat);
        }
        d.hdop = StrToFloatDef(c.Text(kHdop), -1);
        d.vdop = StrToFloatDef(c.Text(kVdop), -1);
        d.pdop = StrToFloatDef(c.Text(kPdop), -1);
        d.ageofdgpsdata = StrToFloatDef(c.Text(kAgeofdgpsdata), -1);
        d.dgpsid = StrToIntDef(c.Text(kDgpsid), -1);
    };
    std::optional<model::TGPXwptDetails> details;
    Always(
        [&] {
            if (const xml::Attribute *lat = e.FindAttribute("lat"))
                w.Latitude = StrToFloatDef(lat->value, 0);
            if (const xml::Attribute *lon = e.FindAttribute("lon"))
                w.Longitude = StrToFloatDef(lon->value, 0);
            const PointChildren c(e);
            w.DateTime = ISO8601ToDateTime(c.Text(kTime));
            w.Altitude = StrToFloatDef(c.Text(kEle), 0);
            if (c.HasDetails())
                readDetails(c, details.emplace());
            w.HBdepth = c.depth ? StrToFloatDef(c.TextOf(c.depth), 0) : 0;
            w.Flagged = c.flag && support::EqualsNoCase(c.TextOf(c.flag), kSpikeFlag);
            if (c.foreignExtensions)
                details.value().extensions = InnerMarkup(c.last[kExtensions], "extensions");
        },
        [&] {
            if (details)
                point->SetDetails(std::move(*details));
            list.Add(std::move(point));
            list.filled = true;
        });
}

template <class Item> void TGPXFile::ReadRouteOrTrackHeader(Node h, Item &item) {
    item.name = GetLastNodeText(h, "name");
    item.cmt = GetLastNodeText(h, "cmt");
    item.desc = GetLastNodeText(h, "desc");
    item.src = GetLastNodeText(h, "src");
    if (Node link = xml::SelectLast(h, "link"))
        item.link = ReadLink(link);
    item.number = StrToIntDef(GetLastNodeText(h, "number"), -1);
    std::string type = GetLastNodeText(h, "type");
    if constexpr (std::is_same_v<Item, model::TGPXrte>)
        item.rtype = type;
    else
        item.ttype = type;
    if (Node ext = xml::SelectLast(h, "extensions")) {
        item.extensions.clear();
        for (Node c = ext.FirstChild(); c; c = c.NextSibling()) {
            if (c.Kind() == xml::NodeKind::Element && c.Name() == "line") {
                std::string color = GetLastNodeText(c, "color");
                if (!color.empty())
                    item.LineStyle.SetColorStr(color);
                std::string opacity = GetLastNodeText(c, "opacity");
                if (!opacity.empty())
                    item.LineStyle.SetOpacityStr(opacity);
            } else {
                item.extensions += LineBreak + c.Markup();
            }
        }
        item.extensions = support::Trim(item.extensions);
    }
    if (item.name.empty() && !item.desc.empty())
        item.name = item.desc;
}

// Routes and tracks are read as they stream past: their own fields are gathered in a
// small tree, their points one at a time. After a content error the rest of the element
// is still scanned for its own fields, which the reader takes before any point.

namespace {

// Reads the children of the element just opened, through its end tag. Each child named
// `itemName` is opened by `open` (outside the failure rules: a file that is not XML ends
// the reading at once) and then read by `read`; the first content error `read` throws is
// kept and the later children of that name are skipped unread, while every other child
// still goes to `other`. Returns the error kept.
template <class Open, class Read, class Other>
std::exception_ptr ReadItemsOf(PullParser &parser, std::string_view itemName, Open open, Read read,
                               Other other) {
    std::exception_ptr error;
    for (;;) {
        PullParser::Event ev = parser.Next();
        if (ev == PullParser::Event::EndElement)
            break;
        if (ev != PullParser::Event::StartElement)
            continue;
        if (support::EqualsNoCase(parser.Name(), itemName)) {
            if (error) {
                parser.SkipSubtree();
                continue;
            }
            open();
            try {
                read();
            } catch (const xml::ParseError &) {
                throw;
            } catch (const std::exception &) {
                error = std::current_exception();
            }
        } else {
            other();
        }
    }
    return error;
}

} // namespace

template <class Other>
std::exception_ptr TGPXFile::ReadPoints(PullParser &parser, std::string_view pointName,
                                        TGPXwptList &list, Other other) {
    TPointConverter converter(list, &TGPXFile::ReadWaypoint);
    int parsed = 0;
    std::exception_ptr error = ReadItemsOf(
        parser, pointName,
        [&] {
            parser.ReadSubtree(converter.NextTree());
            ReleaseConsumed(parser, parsed++);
        },
        [&] { converter.Submit(); }, other);
    std::exception_ptr converted = converter.Finish();
    return converted ? converted : error;
}

// The route or track goes into the document even when its fields or its points failed.
template <class Item, class List>
void TGPXFile::AddRouteOrTrack(const xml::Tree &header, std::unique_ptr<Item> item, List &list,
                               std::exception_ptr error) {
    Always([&] { ReadRouteOrTrackHeader(header.Root(), *item); },
           [&] {
               list.Add(std::move(item));
               list.filled = true;
           });
    if (error)
        std::rethrow_exception(error);
}

// A file damaged inside a route or track keeps it with the points before the damage.
void TGPXFile::ReadRoute(PullParser &parser, TGPX &doc) {
    auto route = std::make_unique<model::TGPXrte>();
    xml::Tree header;
    header.Append(-1, xml::NodeKind::Element);
    std::exception_ptr error;
    try {
        error = ReadPoints(parser, "rtept", *route, [&] { parser.ReadSubtree(header, 0); });
    } catch (const xml::ParseError &) {
        if (!route->Empty())
            AddRouteOrTrack(header, std::move(route), doc.rte, nullptr);
        throw;
    }
    AddRouteOrTrack(header, std::move(route), doc.rte, error);
}

void TGPXFile::ReadTrack(PullParser &parser, TGPX &doc) {
    auto track = std::make_unique<model::TGPXtrk>();
    xml::Tree header;
    header.Append(-1, xml::NodeKind::Element);
    std::exception_ptr error;
    try {
        error = ReadItemsOf(
            parser, "trkseg", [] {}, [&] { ReadTrackSegment(parser, *track); },
            [&] { parser.ReadSubtree(header, 0); });
    } catch (const xml::ParseError &) {
        if (!track->Empty())
            AddRouteOrTrack(header, std::move(track), doc.trk, nullptr);
        throw;
    }
    AddRouteOrTrack(header, std::move(track), doc.trk, error);
}

void TGPXFile::ReadTrackSegment(PullParser &parser, model::TGPXtrk &track) {
    auto segment = std::make_unique<model::TGPXtrkseg>();
    xml::Tree extensions;
    std::exception_ptr error;
    try {
        error = ReadPoints(parser, "trkpt", *segment, [&] {
            if (support::EqualsNoCase(parser.Name(), "extensions")) {
                extensions.Clear(); // the last one counts
                extensions.Append(-1, xml::NodeKind::Element);
                parser.ReadSubtree(extensions, 0);
            } else {
                parser.SkipSubtree();
            }
        });
    } catch (const xml::ParseError &) {
        if (!segment->Empty()) // the points before the damage
            track.Add(std::move(segment));
        throw;
    }
    if (!extensions.Empty())
        segment->extensions = GetExtensionNodeContent(extensions.Root(), "extensions");
    // A segment cut short by a content error keeps the points read so far.
    track.Add(std::move(segment));
    if (error)
        std::rethrow_exception(error);
}

void TGPXFile::ReleaseConsumed(const PullParser &parser, int pointsRead) {
    if (releaseInput_ && pointsRead % 8192 == 0)
        releaseInput_(parser.Offset());
}

std::string TGPXFile::ReadDocumentExtensions(Node e) {
    std::string markup = support::Trim(e.Markup());
    if (markup == "<extensions><extensions/></extensions>")
        return {};
    if (markup.find("<extensions>") == std::string::npos)
        return markup;
    return Between(markup, "<extensions>", "</extensions>");
}

ReadResult ReadGPXFile(const std::string &path, model::TGPX &doc, const TReadOptions &) {
    ReadResult r;
    TGPXFile reader;
    reader.GPXd = &doc;
    try {
        reader.ImportGPXFile(path);
    } catch (const std::exception &e) {
        r.error = ReadError{e.what()};
    }
    r.loaded = reader.Loaded;
    r.log = reader.mLog;
    if (!r.error && reader.Failure) {
        // Damaged (and loaded up to there), not XML or not opened. The reader's own log
        // line of a file it could not read ends in the parser's offset: what the user sees
        // is the failure's text.
        r.error = reader.Failure;
        if (!r.loaded && !r.log.empty())
            r.log.back() = reader.Failure->text;
    }
    if (!r.loaded && !r.error)
        r.error = ReadError{"not a GPX file (no gpx element)"};
    return r;
}

} // namespace formats
