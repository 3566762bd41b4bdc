/*
 * Decides which pings of a sonar recording become soundings and where the track is cut. A reader
 * checks each ping with Check, then calls Add for a good one or Count for a bad one. Add runs
 * every position through TJumpRule::Step, which remembers the last position and time, and opens a
 * new segment after a jump or a Break. Summarise turns the counts into log lines and MoveInto
 * hands the track to the document. Summarise must come first, because MoveInto zeroes the sounding
 * count.
 */
#include "formats/SonarTrack.h"

#include "support/Geodesy.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace formats {

namespace {

constexpr double kUnixEpoch = 25569; // 1970-01-01 in days since 1899-12-30

std::string Plural(std::uint64_t n, const char *one, const char *many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

} // namespace

double TJumpRule::Metres(double lat1, double lon1, double lat2, double lon2) {
    // Example: longitudes 179 and -179 differ by 358, folded to 2 across the date line.
    double dLon = std::fabs(lon2 - lon1);
    if (dLon > 180)
        dLon = 360 - dLon; // across the date line
    // One scale at the mean latitude serves both ends, close enough for short steps.
    const support::TLocalPlane plane((lat1 + lat2) / 2, lon1);
    return std::hypot(dLon * plane.Kx, (lat2 - lat1) * plane.Ky);
}

std::string TJumpRule::JumpText() {
    // int() truncates the limits, giving "50 m", "25 m/s" and "5 s" with the shown constants.
    return "consecutive soundings lie more than " + std::to_string(int(kMaxStepMetres)) +
           " m apart, faster than " + std::to_string(int(kMaxSpeed)) + " m/s, more than " +
           std::to_string(int(kMaxPauseSeconds)) + " s apart or without time";
}

bool TJumpRule::Step(double latitude, double longitude, double seconds) {
    const bool first = !any_;
    const double lat0 = latitude_, lon0 = longitude_, seconds0 = seconds_;
    // The new position is stored before any return, so the next step is measured from this one
    // even when this one is a jump.
    any_ = true;
    latitude_ = latitude;
    longitude_ = longitude;
    seconds_ = seconds;
    if (first)
        return false;
    // Nearly every step is short: a bound without the cosine settles it (a degree of
    // longitude is at most a degree of latitude long).
    constexpr double kDegrees = kMaxStepMetres / support::kMetresPerDegree;
    const double dLat = latitude - lat0, dLon = longitude - lon0;
    // The bound compares unwrapped degrees, so a step across the date line always reaches Metres,
    // which folds it.
    if (dLat * dLat + dLon * dLon <= kDegrees * kDegrees)
        return false;
    const double metres = Metres(lat0, lon0, latitude, longitude);
    if (metres <= kMaxStepMetres)
        return false;
    const double elapsed = seconds - seconds0; // NaN without a time
    // Written so that NaN, a clock going back and no time at all count as a jump.
    return !(elapsed > 0 && elapsed <= kMaxPauseSeconds && metres <= kMaxSpeed * elapsed);
}

TSonarTrack::TSonarTrack(std::string name) : track_(std::make_unique<model::TGPXtrk>()) {
    track_->name = std::move(name);
}

std::optional<TSonarTrack::Fault> TSonarTrack::Check(bool positionValid, double latitude,
                                                     double longitude, double depthMetres) {
    if (!positionValid)
        return NoPosition;
    // Written so that NaN fails too.
    if (!(std::fabs(latitude) <= kMaxLatitude) || !(std::fabs(longitude) <= 180))
        return BadPosition;
    // Exactly 0 is no reading; negative depths and NaN fall through to BadDepth.
    if (depthMetres == 0)
        return NoDepth;
    if (!(depthMetres > 0 && depthMetres <= kMaxDepthMetres))
        return BadDepth;
    if (KeptDepth(depthMetres) == 0) // less than half a millimetre: no reading either
        return NoDepth;
    return std::nullopt;
}

double TSonarTrack::KeptDepth(double depthMetres) {
    // Whole millimetres, then centimetres: 12.3456 m gives 12345.6, rounded to 12346, so 1234.6
    // cm.
    return std::round(depthMetres * 1000.0) / 10.0;
}

support::TDateTime TSonarTrack::TimeOf(std::uint32_t startUnix, std::uint32_t milliseconds) {
    // Example: startUnix 86400 with 0 ms gives 25570, one day after the epoch.
    return kUnixEpoch + (double(startUnix) + double(milliseconds) / 1000.0) / 86400.0;
}

bool TSonarTrack::PlausibleStart(std::uint32_t unixSeconds) {
    return unixSeconds >= 631152000u && unixSeconds < 4102444800u;
}

void TSonarTrack::Add(double latitude, double longitude, double depthMetres,
                      support::TDateTime time, double seconds, std::uint64_t where) {
    // Step runs for every sounding so its last position stays current. A jump is counted only when
    // a segment is open and no break is pending, so the first sounding and one after Break() count
    // none.
    if (jumps_.Step(latitude, longitude, seconds) && !break_ && segment_) {
        if (jumpBreaks_++ == 0)
            firstJump_ = where;
        break_ = true;
    }
    // segment_ is null before the first sounding and after MoveInto, so a segment opens then too.
    if (break_ || !segment_) {
        segment_ = track_->Add(std::make_unique<model::TGPXtrkseg>());
        break_ = false;
    }
    auto p = std::make_unique<model::TGPXwpt>();
    p->Latitude = latitude;
    p->Longitude = longitude;
    p->HBdepth = KeptDepth(depthMetres);
    p->DateTime = time;
    // The segment is a sounding run: its greatest depth in whole centimetres.
    segment_->maxdepth = std::max(segment_->maxdepth, static_cast<std::int32_t>(p->HBdepth));
    segment_->Add(std::move(p));
    ++soundings_;
}

void TSonarTrack::Count(Fault fault, std::uint64_t where) {
    // Only a fault's first occurrence records its byte.
    if (counts_[fault]++ == 0)
        first_[fault] = where;
}

void TSonarTrack::Uncount(Fault fault) {
    // Never drops below zero; first_ keeps its byte even when that ping is uncounted.
    if (counts_[fault] > 0)
        --counts_[fault];
}

void TSonarTrack::Summarise(std::vector<std::string> &log) const {
    if (counts_[NoDepth] || counts_[NoPosition])
        log.push_back(std::to_string(counts_[NoDepth]) + " pings without depth, " +
                      std::to_string(counts_[NoPosition]) + " without position");
    if (counts_[BadPosition])
        log.push_back(Plural(counts_[BadPosition], "ping", "pings") +
                      " with a position beyond 85° of latitude or 180° of longitude left out "
                      "(the first at byte " +
                      std::to_string(first_[BadPosition]) + ")");
    if (counts_[BadDepth])
        log.push_back(Plural(counts_[BadDepth], "ping", "pings") +
                      " with a depth below 0, above 1000 m or not a number left out (the first "
                      "at byte " +
                      std::to_string(first_[BadDepth]) + ")");
    if (jumpBreaks_)
        log.push_back(Plural(jumpBreaks_, "break", "breaks") + " in the track where " +
                      TJumpRule::JumpText() + " (the first at byte " + std::to_string(firstJump_) +
                      ")");
    // Written even with no soundings, so the log then reads "0 soundings".
    log.push_back(Plural(soundings_, "sounding", "soundings") + " in " +
                  Plural(static_cast<std::uint64_t>(track_->Count()), "segment", "segments"));
}

void TSonarTrack::MoveInto(model::TGPX &doc) {
    // Without soundings the track stays here and the document gets nothing.
    if (soundings_ == 0)
        return;
    doc.trk.Add(std::move(track_));
    doc.trk.filled = true;
    // Fault counts and the jump rule's last position carry on into the fresh track; clearing
    // segment_ makes the next Add open a segment in it.
    track_ = std::make_unique<model::TGPXtrk>();
    segment_ = nullptr;
    soundings_ = 0;
}

} // namespace formats
