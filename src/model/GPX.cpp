/*
 * Implements copying, enabling, selection and bounds for the GPX model. A point keeps optional
 * details behind a unique_ptr: copying a point, segment, track or track list deep-copies them, and
 * a point without details reads one shared static default set. SetEnabled on a list stores the
 * list's own flag and passes the value down its children to each point's enabled field, which
 * CalcBBox and so ComputeMetaBounds then honour. The selection holds raw pointers into the lists,
 * so TGPX::Clear empties it before freeing them.
 */
#include "model/GPX.h"

namespace model {

// Compares against a default-built instance, so the sentinels (255, -1) come from the struct's own
// initializers. A NaN in a double field never equals its default, so it counts as a detail.
bool TGPXwptDetails::IsDefault() const {
    static const TGPXwptDetails none;
    return magvar == none.magvar && geoidheight == none.geoidheight && name.empty() &&
           cmt.empty() && desc.empty() && src.empty() && !link.filled && link.href.empty() &&
           link.text.empty() && link.ltype.empty() && sym.empty() && wtype.empty() && fix.empty() &&
           sat == none.sat && hdop == none.hdop && vdop == none.vdop && pdop == none.pdop &&
           ageofdgpsdata == none.ageofdgpsdata && dgpsid == none.dgpsid && extensions.empty();
}

// The point's implicit assignment copies every field, Level and enabled included, before the
// details are deep-copied.
TGPXwpt &TGPXwpt::operator=(const TGPXwpt &other) {
    if (this != &other) {
        TPoint4D2::operator=(other);
        CopyDetails(other);
    }
    return *this;
}

// The static default lets callers read details without allocating. A reference from the other
// branch dies when SetDetails, CopyFrom or assignment replaces the details.
const TGPXwptDetails &TGPXwpt::Details() const {
    static const TGPXwptDetails none;
    return details_ ? *details_ : none;
}

// Allocates even if the caller then writes only defaults, so HasDetails turns true from here on.
TGPXwptDetails &TGPXwpt::EditDetails() {
    if (!details_)
        details_ = std::make_unique<TGPXwptDetails>();
    return *details_;
}

// Default details free the storage rather than keeping an all-default copy.
void TGPXwpt::SetDetails(TGPXwptDetails details) {
    if (details.IsDefault())
        details_.reset();
    else
        details_ = std::make_unique<TGPXwptDetails>(std::move(details));
}

// A point without details gives a copy without details; otherwise the copy owns its own instance.
void TGPXwpt::CopyDetails(const TGPXwpt &other) {
    details_ = other.details_ ? std::make_unique<TGPXwptDetails>(*other.details_) : nullptr;
}

void TGPXwpt::CopyFrom(const TGPXwpt &o) {
    TPoint4D2::CopyFrom(o);
    CopyDetails(o);
}

// Clears this segment's points first. BBox, filled and the enabled flag are not copied.
void TGPXtrkseg::CopyFrom(const TGPXtrkseg &o) {
    ClearPointList();
    extensions = o.extensions;
    maxdepth = o.maxdepth;
    Reserve(o.Items().size());
    for (const auto &p : o.Items()) {
        auto copy = std::make_unique<TGPXwpt>();
        copy->CopyFrom(*p);
        Add(std::move(copy));
    }
}

void TGPXtrk::SetEnabled(bool value) {
    penabled = value;
    for (const auto &s : Items())
        s->SetEnabled(value);
}

// Adds the copies after the segments already held, and the track keeps its own enabled flag.
void TGPXtrk::CopyFrom(const TGPXtrk &o) {
    name = o.name;
    cmt = o.cmt;
    desc = o.desc;
    src = o.src;
    link = o.link;
    number = o.number;
    ttype = o.ttype;
    extensions = o.extensions;
    LineStyle.CopyFrom(o.LineStyle);
    for (const auto &s : o.Items()) {
        auto copy = std::make_unique<TGPXtrkseg>();
        copy->CopyFrom(*s);
        Add(std::move(copy));
    }
}

void TGPXrteList::SetEnabled(bool value) {
    penabled = value;
    for (const auto &r : Items())
        r->SetEnabled(value);
}

void TGPXtrkList::SetEnabled(bool value) {
    penabled = value;
    for (const auto &t : Items())
        t->SetEnabled(value);
}

// The list's enabled flag stays its own; only filled and the tracks come from the source.
void TGPXtrkList::CopyFrom(const TGPXtrkList &o) {
    filled = o.filled;
    for (const auto &t : o.Items()) {
        auto copy = std::make_unique<TGPXtrk>();
        copy->CopyFrom(*t);
        Add(std::move(copy));
    }
}

namespace {
// Each alternative is a pointer, so the visitor turns any of them into its address for comparison
// by identity.
const void *Address(const TGPXSelection::Entry &e) {
    return std::visit([](auto *p) -> const void * { return p; }, e);
}
} // namespace

// Removes only the first entry at that address; Add does not refuse duplicates.
void TGPXSelection::Remove(const void *item) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it)
        if (Address(*it) == item) {
            entries_.erase(it);
            return;
        }
}

bool TGPXSelection::IsInSelection(const void *Truc) const {
    for (const Entry &e : entries_)
        if (Address(e) == Truc)
            return true;
    return false;
}

TGPX::TGPX() {
    Selection.Parent = this;
}

// The selection goes first because its entries point into the lists freed next.
void TGPX::Clear() {
    Selection.Clear();
    wpt.ClearPointList();
    rte.FreeAll();
    trk.FreeAll();
    wpt.filled = false;
    rte.filled = false;
    trk.filled = false;
}

// Each CalcBBox(true) also refreshes that list's own BBox. A list with fewer than two points, or
// no enabled point, is left incomplete and adds nothing.
void TGPX::ComputeMetaBounds() {
    TBBox box;
    wpt.CalcBBox(true);
    if (wpt.BBox.Complete)
        box.Add(wpt.BBox);
    for (const auto &r : rte.Items()) {
        r->CalcBBox(true);
        if (r->BBox.Complete)
            box.Add(r->BBox);
    }
    for (const auto &t : trk.Items())
        for (const auto &s : t->Items()) {
            s->CalcBBox(true);
            if (s->BBox.Complete)
                box.Add(s->BBox);
        }
    // When the merged box has no width or no height, the metadata bounds and flags stay as they
    // were.
    if (box.E == box.O || box.N == box.S)
        return;
    metadata.bounds.minlat = std::min(box.S, box.N);
    metadata.bounds.maxlat = std::max(box.S, box.N);
    metadata.bounds.minlon = std::min(box.O, box.E);
    metadata.bounds.maxlon = std::max(box.O, box.E);
    metadata.filled = true;
    metadata.bounds.filled = true;
}

} // namespace model
