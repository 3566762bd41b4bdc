/*
 * Estimates a water-level offset per survey from where soundings of different surveys cross, and
 * reads and writes survey marks in track extensions. EstimateLevelOffsets puts the unflagged
 * soundings of all surveys in one local plane, gives each a bottom slope, and pairs nearby
 * soundings of different surveys. Each survey pair becomes a robust mean difference with a
 * standard error. A weighted least-squares system, with the reference held at 0, is then solved by
 * Cholesky. TSurveyMarks writes marks into tracks for its lifetime and restores them afterwards;
 * TakeSurveyMarks strips marks and groups tracks into surveys.
 */
#include "soundings/Levels.h"

#include "model/Soundings.h"
#include "soundings/LevelCrossings.h"
#include "support/Geodesy.h"
#include "support/NumText.h"
#include "support/Xml.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>

namespace soundings {

using crossings::AddSegment;
using crossings::FindAllPairs;
using crossings::kBottom;
using crossings::kInf;
using crossings::PlaneGradients;
using crossings::TCellIndex;
using crossings::TLinks;
using crossings::TPairs;
using crossings::TSounding;

namespace {

// Depths are read to the centimetre: a spread below this says nothing more.
constexpr double kMinSpreadCm = 0.5;

// The survey's track indexes [first, last), cut to the project's tracks.
std::pair<int, int> TrackSpan(const model::TGPX &project, const TSurvey &survey) {
    // Example: FirstTrack 3 and TrackCount 5 with 6 tracks give [3, 6). A negative TrackCount
    // counts as 0, and last never falls below first.
    const long long count = project.trk.Count();
    const long long first = std::clamp<long long>(survey.FirstTrack, 0, count);
    const long long last = std::clamp<long long>(
        static_cast<long long>(survey.FirstTrack) + std::max(survey.TrackCount, 0), first, count);
    return {static_cast<int>(first), static_cast<int>(last)};
}

model::TTrackSpan SpanOf(const model::TGPX &project, const TSurvey &survey) {
    auto [first, last] = TrackSpan(project, survey);
    return {first, last};
}

// A survey counts its soundings whatever their flags; the levels are estimated from the
// others alone (kBottom).
constexpr model::TSoundingRule kCounted{.Spikes = true, .Placeable = true};

std::string SignedCm(double value) {
    // Only text that does not already start with '-' gets a '+'.
    std::string text = support::FloatToStrFixed(value, 1);
    return (text.front() == '-' ? "" : "+") + text;
}

// v must not be empty, since v[h] is read, and v is reordered. For an even size, nth_element
// leaves the lower half before h, so its maximum is the lower middle. Example: {4, 1, 3, 2} gives
// h 2, upper 3, lower middle 2, median 2.5.
double Median(std::vector<double> &v) {
    const std::size_t h = v.size() / 2;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(h), v.end());
    const double upper = v[h];
    if (v.size() % 2 != 0)
        return upper;
    return (*std::max_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(h)) + upper) / 2;
}

// One link between two surveys: o_B - o_A = MeanCm (the robust mean of depth A - depth B).
struct TLink {
    // Survey indexes with A < B, as the pair key gives them.
    std::size_t A = 0, B = 0;
    double MeanCm = 0, SigmaCm = 0;
    // The number of differences inside the MAD band.
    std::int64_t Used = 0;
};

// The median, then the mean of the differences within MadFactor MADs of it; the standard
// error counts each sounding of either survey once.
TLink RobustMean(const TPairs &pairs, double madFactor) {
    // Works on a copy, because Median reorders it and the copy is then overwritten with absolute
    // deviations.
    std::vector<double> d(pairs.Diff.begin(), pairs.Diff.end());
    const double median = Median(d);
    for (double &v : d)
        v = std::abs(v - median);
    // 1.4826 times the MAD estimates a standard deviation. The floor keeps identical differences
    // from giving a zero band. Example: differences 10, 11, 12, 30 have median 11.5 and MAD 1.0,
    // so scale is 1.4826. With MadFactor 3 the band is ±4.45, 30 is dropped, and the mean is 11.
    const double scale = std::max(1.4826 * Median(d), kMinSpreadCm);
    double sum = 0;
    std::vector<std::uint32_t> partners;
    for (std::size_t i = 0; i < pairs.Diff.size(); ++i)
        if (std::abs(pairs.Diff[i] - median) <= madFactor * scale) {
            sum += pairs.Diff[i];
            partners.push_back(pairs.PartnerB[i]);
        }
    TLink link;
    const std::size_t n = partners.size();
    link.Used = static_cast<std::int64_t>(n);
    link.MeanCm = sum / static_cast<double>(n);
    double ss = 0;
    for (float v : pairs.Diff)
        if (std::abs(v - median) <= madFactor * scale)
            ss += (v - link.MeanCm) * (v - link.MeanCm);
    // sd is floored at kMinSpreadCm so that a link of equal differences cannot take an infinite
    // weight later.
    const double sd =
        std::max(n > 1 ? std::sqrt(ss / static_cast<double>(n - 1)) : 0.0, kMinSpreadCm);
    // One sounding of B can be the nearest partner of many soundings of A. Example: 9 differences
    // used with 3 distinct partners give sd / sqrt(3).
    std::sort(partners.begin(), partners.end());
    const std::size_t distinct =
        static_cast<std::size_t>(std::unique(partners.begin(), partners.end()) - partners.begin());
    link.SigmaCm = sd / std::sqrt(static_cast<double>(std::min(n, distinct)));
    return link;
}

// Cholesky factor of a symmetric positive definite n x n matrix, in place (lower triangle).
bool Cholesky(std::vector<double> &m, std::size_t n) {
    // Row-major n x n. It builds L column by column so that L·Lᵀ equals the input, and reads and
    // writes only the lower triangle. It fails when a pivot is not positive, NaN included.
    for (std::size_t j = 0; j < n; ++j) {
        double d = m[j * n + j];
        for (std::size_t k = 0; k < j; ++k)
            d -= m[j * n + k] * m[j * n + k];
        if (!(d > 0))
            return false;
        m[j * n + j] = std::sqrt(d);
        for (std::size_t i = j + 1; i < n; ++i) {
            double s = m[i * n + j];
            for (std::size_t k = 0; k < j; ++k)
                s -= m[i * n + k] * m[j * n + k];
            m[i * n + j] = s / m[j * n + j];
        }
    }
    return true;
}

// Forward substitution with L, then back substitution with Lᵀ, read from L's lower triangle with
// the indices swapped, solves L·Lᵀ·x = b. `x` comes in as b.
std::vector<double> CholeskySolve(const std::vector<double> &l, std::size_t n,
                                  std::vector<double> x) {
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t k = 0; k < i; ++k)
            x[i] -= l[i * n + k] * x[k];
        x[i] /= l[i * n + i];
    }
    for (std::size_t i = n; i-- > 0;) {
        for (std::size_t k = i + 1; k < n; ++k)
            x[i] -= l[k * n + i] * x[k];
        x[i] /= l[i * n + i];
    }
    return x;
}

constexpr const char *kSurveyNamespace = "urn:quillfen:depthwright:survey";
// Offsets beyond this (cm) are no water level: a mark giving one is not read.
constexpr double kMaxMarkOffsetCm = 100000;

// The shortest text that reads back as the same double.
std::string ExactNumber(double v) {
    // Without a format, to_chars gives the shortest round-trip form, which fits in 32 bytes for
    // any double.
    char text[32];
    const auto r = std::to_chars(text, text + sizeof text, v);
    return std::string(text, r.ptr);
}

// EscapeText's output with each '"' also written as &quot;, so the text can stand inside a
// double-quoted attribute.
std::string QuotedValue(const std::string &text) {
    std::string out;
    for (char c : xml::EscapeText(text))
        out += c == '"' ? std::string("&quot;") : std::string(1, c);
    return out;
}

// Whether the element is a survey mark: "survey" in our namespace, declared on it or
// (when another program moved the declaration away) under the prefix we write.
bool IsSurveyMark(const xml::Node &e) {
    if (e.Kind() != xml::NodeKind::Element)
        return false;
    const std::string &name = e.Name();
    const std::size_t colon = name.find(':');
    const std::string prefix = colon == std::string::npos ? "" : name.substr(0, colon);
    // Only the local name is compared: "survey" or "prefix:survey".
    if (name.substr(colon == std::string::npos ? 0 : colon + 1) != "survey")
        return false;
    // Only a declaration on the element itself is consulted. Without one, an unprefixed "survey"
    // is not a mark.
    const xml::Attribute *ns = e.FindAttribute(prefix.empty() ? "xmlns" : "xmlns:" + prefix);
    return ns ? ns->value == kSurveyNamespace : prefix == "dw";
}

struct TMark {
    // Found: a mark was there. Readable: it had a name and an offset that could be used.
    bool Found = false, Readable = false;
    std::string Id, Name;
    double OffsetCm = 0;
};

// The survey mark among a track's extensions, taken out of them.
TMark TakeMark(std::string &extensions) {
    TMark mark;
    // A cheap substring check: extensions without "survey" anywhere cannot hold a mark.
    if (extensions.find("survey") == std::string::npos)
        return mark; // the usual case: no parse
    xml::Tree tree;
    try {
        // Wrapped in one root element because extensions can hold several sibling elements.
        xml::ParseDocument("<x>" + extensions + "</x>", tree);
    } catch (const xml::ParseError &) {
        return mark; // not ours to mend
    }
    std::string rest;
    // Every child that is not a mark is kept, joined by newlines. With several marks, the last
    // one's values win.
    for (xml::Node c = tree.Root().FirstChild(); c; c = c.NextSibling()) {
        if (!IsSurveyMark(c)) {
            rest += (rest.empty() ? "" : "\n") + c.Markup();
            continue;
        }
        mark.Found = true;
        mark.Id = c.AttributeValue("id");
        mark.Name = c.AttributeValue("name");
        const std::optional<double> offset = support::TryStrToFloat(c.AttributeValue("offsetCm"));
        // A missing, unparsable or out-of-range offset, or an empty name, makes the mark
        // unreadable with OffsetCm 0.
        mark.Readable = !mark.Name.empty() && offset && std::abs(*offset) <= kMaxMarkOffsetCm;
        mark.OffsetCm = mark.Readable ? *offset : 0;
    }
    // Extensions are rewritten only when a mark was found, so text without one keeps its exact
    // form.
    if (mark.Found)
        extensions = rest;
    return mark;
}

bool SettingsUsable(const TLevelSettings &s) {
    // Any NaN setting fails these comparisons. The pair distance is held to 0.1 m .. 1 km because
    // it also sets the index's cell size.
    return s.MaxPairDistanceM >= 0.1 && s.MaxPairDistanceM <= 1000 && s.GradientWindowM >= 0 &&
           std::isfinite(s.GradientWindowM) && s.MaxGradientCmPerM >= 0 && s.MadFactor > 0 &&
           s.MinCrossings >= 1;
}

} // namespace

TSurvey MakeSurvey(const model::TGPX &project, const std::string &name, int firstTrack,
                   int trackCount) {
    TSurvey survey;
    survey.Name = name;
    survey.FirstTrack = firstTrack;
    survey.TrackCount = trackCount;
    // Counted at once, so Soundings and the time range are filled.
    CountSurvey(project, survey);
    return survey;
}

void CountSurvey(const model::TGPX &project, TSurvey &survey) {
    // Flagged soundings count too (kCounted). A FirstTime or LastTime of 0 means no time seen yet,
    // so a survey without times keeps both at 0.
    survey.Soundings = 0;
    survey.FirstTime = survey.LastTime = 0;
    model::ForEachSounding(
        project, kCounted,
        [&](int, const model::TGPXtrkseg &, const model::TGPXwpt &p) {
            ++survey.Soundings;
            const double t = p.DateTime;
            if (t == 0 || !std::isfinite(t))
                return;
            if (survey.FirstTime == 0 || t < survey.FirstTime)
                survey.FirstTime = t;
            if (survey.LastTime == 0 || t > survey.LastTime)
                survey.LastTime = t;
        },
        SpanOf(project, survey));
}

// Tracks outside every survey get 0, and where spans overlap the later survey wins. Example:
// survey A on tracks 0-2 at +5 and B on tracks 2-3 at -1 give 5, 5, -1, -1.
std::vector<double> TrackOffsetsCm(const std::vector<TSurvey> &surveys, int trackCount) {
    const long long count = std::max(trackCount, 0);
    std::vector<double> offsets(static_cast<std::size_t>(count), 0.0);
    for (const TSurvey &s : surveys) {
        const long long first = std::clamp<long long>(s.FirstTrack, 0, count);
        const long long last = std::clamp<long long>(
            static_cast<long long>(s.FirstTrack) + std::max(s.TrackCount, 0), first, count);
        std::fill(offsets.begin() + first, offsets.begin() + last, s.OffsetCm);
    }
    return offsets;
}

void ApplyLevelEstimates(std::vector<TSurvey> &surveys,
                         const std::vector<TLevelEstimate> &estimates) {
    // Only connected estimates overwrite an offset; the others keep theirs.
    for (std::size_t i = 0; i < surveys.size() && i < estimates.size(); ++i)
        if (estimates[i].Connected)
            surveys[i].OffsetCm = estimates[i].OffsetCm;
}

std::vector<TLevelEstimate>
EstimateLevelOffsets(const model::TGPX &project, const std::vector<TSurvey> &surveys,
                     std::size_t reference, const TLevelSettings &settings, support::LogLine log) {
    // A missing log becomes a no-op, so every message below can call it.
    if (!log)
        log = [](const std::string &) {};
    const std::size_t n = surveys.size();
    std::vector<TLevelEstimate> result(n);
    if (n < 2) {
        log(n == 0 ? "Levels: there are no surveys; there is nothing to estimate"
                   : "Levels: " + surveys[0].Name +
                         " is the only survey; there is nothing to estimate");
        return result;
    }
    if (reference >= n) {
        log("Levels: there is no survey " + std::to_string(reference + 1) +
            " to hold at 0; nothing is estimated");
        return result;
    }
    if (!SettingsUsable(settings)) {
        log("Levels: the settings are out of range; nothing is estimated");
        return result;
    }

    // The soundings of all surveys in one metric frame around their centre.
    double latMin = kInf, latMax = -kInf, lonMin = kInf, lonMax = -kInf;
    std::size_t total = 0;
    for (const TSurvey &s : surveys)
        model::ForEachSounding(
            project, kBottom,
            [&](int, const model::TGPXtrkseg &, const model::TGPXwpt &p) {
                latMin = std::min(latMin, p.Latitude), latMax = std::max(latMax, p.Latitude);
                lonMin = std::min(lonMin, p.Longitude), lonMax = std::max(lonMax, p.Longitude);
                ++total;
            },
            SpanOf(project, s));
    // Sounding indexes are stored as uint32 (PlaneGradients' entries, TCellIndex cells, PartnerB),
    // so the count must stay below its maximum.
    if (total >= std::numeric_limits<std::uint32_t>::max()) {
        log("Levels: too many soundings to compare; nothing is estimated");
        return result;
    }
    std::vector<std::int64_t> counts(n, 0);
    std::vector<TSounding> pts;
    pts.reserve(total);
    if (total > 0) {
        // The plane is centred on the middle of the soundings' bounding box.
        const support::TLocalPlane proj((latMin + latMax) / 2, (lonMin + lonMax) / 2);
        for (std::size_t i = 0; i < n; ++i) {
            const std::size_t before = pts.size();
            model::ForEachSoundingSegment(
                project, kBottom,
                [&](int, const model::TGPXtrkseg &seg) {
                    AddSegment(seg, proj, static_cast<std::uint32_t>(i), settings.GradientWindowM,
                               pts);
                },
                SpanOf(project, surveys[i]));
            // Unflagged placeable soundings per survey; 0 gives the "has no soundings" message.
            counts[i] = static_cast<std::int64_t>(pts.size() - before);
        }
        // Runs after every segment is added, so a sounding's neighbours come from all segments of
        // its survey.
        PlaneGradients(pts, settings.GradientWindowM);
    }

    TLinks pairs;
    {
        // The index reorders pts by cell and survey and lives only in this block. PartnerB indexes
        // into its Points and is used later only to count distinct partners.
        const TCellIndex index(pts, settings.MaxPairDistanceM);
        pairs = FindAllPairs(pts, index, n, settings);
    }

    // Robust mean per pair of surveys; what each survey met, for the messages.
    std::vector<TLink> links;
    std::vector<std::int64_t> flat(n, 0), steep(n, 0), noSlope(n, 0), crossings(n, 0);
    std::vector<std::vector<std::size_t>> neighbours(n);
    std::vector<std::uint64_t> keys;
    for (const auto &kv : pairs)
        keys.push_back(kv.first);
    std::sort(keys.begin(), keys.end()); // the same order whatever the hash table's
    for (std::uint64_t key : keys) {
        const TPairs &p = pairs.at(key);
        // Splits the key FindPairs wrote, a * n + b.
        const std::size_t a = key / n, b = key % n;
        const auto nFlat = static_cast<std::int64_t>(p.Diff.size());
        // Flat, steep and no-slope pairs are tallied for both surveys whether or not a link
        // results, to explain an unconnected survey in the log.
        flat[a] += nFlat, flat[b] += nFlat;
        steep[a] += p.Steep, steep[b] += p.Steep;
        noSlope[a] += p.NoSlope, noSlope[b] += p.NoSlope;
        // A link needs MinCrossings flat pairs both before the MAD band and inside it.
        if (nFlat < settings.MinCrossings)
            continue;
        TLink link = RobustMean(p, settings.MadFactor);
        if (link.Used < settings.MinCrossings)
            continue;
        link.A = a, link.B = b;
        crossings[a] += link.Used, crossings[b] += link.Used;
        neighbours[a].push_back(links.size());
        neighbours[b].push_back(links.size());
        links.push_back(link);
    }

    // The surveys reached from the reference through links.
    std::vector<bool> reached(n, false);
    // Breadth-first search from the reference over the links kept.
    std::vector<std::size_t> queue{reference};
    reached[reference] = true;
    for (std::size_t q = 0; q < queue.size(); ++q)
        for (std::size_t l : neighbours[queue[q]]) {
            const std::size_t other = links[l].A == queue[q] ? links[l].B : links[l].A;
            if (!reached[other])
                reached[other] = true, queue.push_back(other);
        }

    // Weighted least squares: o_B - o_A = mean per link, weight 1 / sigma^2, o_ref = 0.
    std::vector<std::size_t> unknown(n, n);
    // unknown[i] is the survey's column in the normal matrix, or n for the reference and for
    // unreached surveys.
    std::size_t m = 0;
    for (std::size_t i = 0; i < n; ++i)
        if (reached[i] && i != reference)
            unknown[i] = m++;
    std::vector<double> offset(n, 0.0), sigma(n, 0.0);
    if (m > 0) {
        // Normal equations of Σ w (o_B - o_A - mean)² with o_ref = 0. Each link adds w to its
        // unknowns' diagonals and -w between them. Example: a link from the reference to survey 1
        // with mean 4 and sigma 2 gives normal [0.25], rhs 1 and offset 4.
        std::vector<double> normal(m * m, 0.0), rhs(m, 0.0);
        std::size_t used = 0;
        for (const TLink &l : links) {
            // Both ends of a link are reached together, so checking A is enough.
            if (!reached[l.A])
                continue;
            ++used;
            const double w = 1 / (l.SigmaCm * l.SigmaCm);
            const std::size_t ia = unknown[l.A], ib = unknown[l.B];
            if (ia < m)
                normal[ia * m + ia] += w, rhs[ia] -= w * l.MeanCm;
            if (ib < m)
                normal[ib * m + ib] += w, rhs[ib] += w * l.MeanCm;
            if (ia < m && ib < m)
                normal[ia * m + ib] -= w, normal[ib * m + ia] -= w;
        }
        if (!Cholesky(normal, m)) { // cannot happen for a connected graph; be safe
            log("Levels: the crossings do not fix the offsets; nothing is estimated");
            return std::vector<TLevelEstimate>(n);
        }
        const std::vector<double> x = CholeskySolve(normal, m, rhs);
        for (std::size_t i = 0; i < n; ++i)
            if (unknown[i] < m)
                offset[i] = x[unknown[i]];
        // Where loops disagree more than their errors allow, widen the errors to match.
        double chi2 = 0;
        for (const TLink &l : links)
            if (reached[l.A]) {
                const double r = (offset[l.B] - offset[l.A] - l.MeanCm) / l.SigmaCm;
                chi2 += r * r;
            }
        // The reduced chi-square, never below 1, applies only when there are more links than
        // unknowns. A network without loops keeps its errors as they are.
        const double factor = used > m ? std::max(1.0, chi2 / static_cast<double>(used - m)) : 1.0;
        for (std::size_t i = 0; i < n; ++i)
            if (unknown[i] < m) {
                std::vector<double> e(m, 0.0);
                e[unknown[i]] = 1;
                // The variance of an offset is its diagonal element of the inverse normal matrix,
                // obtained by solving against a unit vector and scaled by factor.
                sigma[i] = std::sqrt(CholeskySolve(normal, m, e)[unknown[i]] * factor);
            }
    }

    for (std::size_t i = 0; i < n; ++i) {
        const TSurvey &s = surveys[i];
        if (counts[i] > 0 && s.FirstTime == 0)
            log("Levels: " + s.Name + " has no times; its date range stays empty");
    }
    for (std::size_t i = 0; i < n; ++i) {
        const TSurvey &s = surveys[i];
        TLevelEstimate &e = result[i];
        e.Crossings = crossings[i];
        e.Connected = reached[i] && crossings[i] > 0; // the reference too needs a link
        e.OffsetCm = offset[i], e.SigmaCm = sigma[i];
        const std::string stays = "; its offset stays 0";
        // The first reason that applies is logged, from connected through no soundings, no chain,
        // too few crossings, no slope and steep bottom.
        if (e.Connected)
            log("Levels: " + s.Name + ": " + SignedCm(e.OffsetCm) + " cm" +
                (i == reference ? " (reference)"
                                : " ± " + support::FloatToStrFixed(e.SigmaCm, 1) + " cm") +
                " from " + std::to_string(e.Crossings) + " crossings");
        else if (counts[i] == 0)
            log("Levels: " + s.Name + " has no soundings" + stays);
        else if (crossings[i] > 0)
            log("Levels: " + s.Name + " has no chain of crossings to the reference survey " +
                surveys[reference].Name + stays);
        else if (flat[i] > 0)
            log("Levels: " + s.Name + " has too few crossings with the other surveys (" +
                std::to_string(flat[i]) + "; " + std::to_string(settings.MinCrossings) +
                " with one survey are needed)" + stays);
        else if (noSlope[i] > 0)
            log("Levels: " + s.Name +
                " meets the other surveys only where the slope of the bottom cannot be told (" +
                std::to_string(noSlope[i]) +
                " crossings at single soundings with too few neighbours of their survey within " +
                support::FloatToStrG15(settings.GradientWindowM) + " m to fit a slope" +
                (steep[i] > 0 ? "; " + std::to_string(steep[i]) + " more on steep bottom" : "") +
                "): points this far apart need tracks to be compared" + stays);
        else if (steep[i] > 0)
            log("Levels: " + s.Name + " meets the other surveys only on steep bottom (" +
                std::to_string(steep[i]) + " crossings steeper than " +
                support::FloatToStrG15(settings.MaxGradientCmPerM) + " cm/m)" + stays);
        else
            log("Levels: " + s.Name + " has no crossing with the other surveys" + stays);
    }
    return result;
}

// Each track of each survey keeps its old extensions in kept_, loses any old mark and gets a mark
// whose id is the survey's position plus 1. With offsetsApplied, the mark records 0 instead of the
// survey's offset.
TSurveyMarks::TSurveyMarks(model::TGPX &doc, const std::vector<TSurvey> &surveys,
                           bool offsetsApplied) {
    for (std::size_t k = 0; k < surveys.size(); ++k) {
        const TSurvey &s = surveys[k];
        const std::string mark = "<dw:survey xmlns:dw=\"" + std::string(kSurveyNamespace) +
                                 "\" id=\"" + std::to_string(k + 1) + "\" name=\"" +
                                 QuotedValue(s.Name) + "\" offsetCm=\"" +
                                 ExactNumber(offsetsApplied ? 0.0 : s.OffsetCm) + "\"/>";
        // A track in two overlapping surveys is kept twice, and the later mark replaces the
        // earlier one.
        auto [first, last] = TrackSpan(doc, s);
        for (int t = first; t < last; ++t) {
            model::TGPXtrk &track = *doc.trk[t];
            kept_.emplace_back(&track, track.extensions);
            TakeMark(track.extensions);
            track.extensions += (track.extensions.empty() ? "" : "\n") + mark + "\n";
        }
    }
}

TSurveyMarks::~TSurveyMarks() {
    // Restoring in reverse means a track kept twice ends with its extensions from before any mark
    // was written.
    for (auto it = kept_.rbegin(); it != kept_.rend(); ++it) // the first kept last
        it->first->extensions = std::move(it->second);
}

std::vector<TSurvey> TakeSurveyMarks(model::TGPX &project, const std::string &name, int firstTrack,
                                     support::LogLine log) {
    // Walks the tracks from firstTrack, stripping each mark. Consecutive tracks with the same
    // mark, or all unmarked, form one survey named by the mark or by `name`. Example: tracks
    // marked A, A, none, B give A with 2 tracks, `name` with 1 and B with 1.
    std::vector<TSurvey> surveys;
    std::optional<TMark> open; // the mark of the run being gathered (Found false: unmarked)
    int runStart = std::max(firstTrack, 0);
    auto close = [&](int end) {
        if (!open || end <= runStart)
            return;
        TSurvey s = MakeSurvey(project, open->Found ? open->Name : name, runStart, end - runStart);
        s.OffsetCm = open->OffsetCm;
        surveys.push_back(std::move(s));
    };
    for (int t = runStart; t < project.trk.Count(); ++t) {
        TMark mark = TakeMark(project.trk[t]->extensions);
        if (mark.Found && !mark.Readable) {
            if (log)
                log("Surveys: " + name + ": the survey of track " + std::to_string(t + 1) +
                    " cannot be read; it counts as part of " + name);
            // An unreadable mark is treated as no mark, so its track joins an unmarked run.
            mark = TMark{};
        }
        // Id, name and offset must all match, so two runs with the same name but different offsets
        // stay apart.
        const bool same = open && open->Found == mark.Found && open->Id == mark.Id &&
                          open->Name == mark.Name && open->OffsetCm == mark.OffsetCm;
        if (!same) {
            close(t);
            open = mark;
            runStart = t;
        }
    }
    // Closes the last run at the end of the tracks.
    close(project.trk.Count());
    return surveys;
}

} // namespace soundings
