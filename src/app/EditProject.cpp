/*
 * Keeps a non-modal tool window beside the map that lists the project's tracks and segments as a
 * tree and edits the project through the main form. Each tree node stores an index into
 * nodeObjects_, which holds the variant it stands for. Choosing a segment in the tree selects it
 * for drawing, and the delete buttons turn their choice into a model::TEdit that the main form
 * applies. The spike buttons rebuild the list of flagged soundings on every step, zoom the map
 * onto the one reached and remember it in spike_ and spikeIndex_. Keep Sounding clears that
 * sounding's flag through an edit. RefreshTV must run after anything that removes tracks or
 * segments, so no node points at a removed object.
 */
#include "app/EditProject.h"

#include "app/Unit1.h"
#include "depth/MovingSquares.h"
#include "model/Soundings.h"
#include "support/NumText.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRect>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace app {

namespace {
// A node keeps the index of its object in nodeObjects_ under this role.
constexpr int kObjectRole = Qt::UserRole + 1;
} // namespace

// Parented to the main form and kept on top as a fixed-size tool window, so the map behind stays
// usable.
TEditProjectForm::TEditProjectForm(TForm1 &main) : QDialog(&main), main_(main) {
    setObjectName("EditProjectForm");
    setWindowTitle("Edit Project");
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setModal(false);
    setFixedSize(295, 430);
    auto *row = new QHBoxLayout(this);
    auto *left = new QVBoxLayout;
    left->addWidget(new QLabel("Visible Tracks"));
    tvItems = new QTreeWidget;
    tvItems->setObjectName("tvItems");
    tvItems->setHeaderHidden(true);
    tvItems->setIndentation(10); // the tool window is narrow
    left->addWidget(tvItems, 1);
    row->addLayout(left, 1);
    auto *buttons = new QVBoxLayout;
    // Each button made here goes straight into the right-hand column in creation order, which is
    // the order on screen.
    auto button = [&](const char *name, const char *caption, const QString &hint) {
        auto *b = new QPushButton(caption);
        b->setObjectName(name);
        b->setToolTip(hint);
        buttons->addWidget(b);
        return b;
    };
    // The two project buttons reuse the main window's tooltips and, below, its handlers.
    btnAddFiles = button("btnAddFiles", "Add Files...", main.btnAddFiles->toolTip());
    btnSaveProject = button("btnSaveProject", "Save Project...", main.btnTrkSaveGPX->toolTip());
    btnDeleteEntry = button("btnDeleteEntry", "Delete Entry", "Delete the selected item");
    btnDeleteArea = button("btnDeleteArea", "Delete Area...",
                           "Delete all depth reading in an area to select in the map");
    btnDeleteSample =
        button("btnDeleteSample", "Delete Sample...",
               "Select an item to edit and delete a specific depth reading in the map.");
    buttons->addSpacing(8);
    btnFindSpikes = button("btnFindSpikes", "Find Spikes",
                           "Flag the soundings that leave their track's run as spikes");
    // Its sensitivity beside it, the batch tool's three.
    cbSpikeSensitivity = new QComboBox;
    cbSpikeSensitivity->setObjectName("cbSpikeSensitivity");
    cbSpikeSensitivity->addItems({"Low", "Normal", "High"});
    cbSpikeSensitivity->setCurrentIndex(1);
    cbSpikeSensitivity->setToolTip("How far a sounding must leave its neighbours to be flagged: "
                                   "Low flags only clear spikes, High small ones too");
    auto *spikeRow = new QHBoxLayout;
    // The helper has already put the button in the column; here it moves into a row beside its
    // sensitivity box.
    buttons->removeWidget(btnFindSpikes);
    spikeRow->addWidget(btnFindSpikes, 1);
    spikeRow->addWidget(cbSpikeSensitivity);
    buttons->addLayout(spikeRow);
    btnPreviousSpike = button("btnPreviousSpike", "< Spike", "Show the previous flagged sounding");
    btnNextSpike = button("btnNextSpike", "Spike >", "Show the next flagged sounding");
    btnKeepSounding =
        button("btnKeepSounding", "Keep Sounding", "The sounding shown is real: remove its flag");
    btnFlagSample = button("btnFlagSample", "Flag Sample...",
                           "Select a sounding in the map to flag as a spike");
    btnClearFlags = button("btnClearFlags", "Clear Flags", "Remove every flag");
    btnDeleteFlagged =
        button("btnDeleteFlagged", "Delete Flagged", "Delete every flagged sounding");
    buttons->addStretch(1);
    btnClose = button("btnClose", "OK", "Close the project window");
    row->addLayout(buttons);
    // Enter presses "OK", never "Add Files..." (which a push button would take as default).
    for (QPushButton *b :
         {btnAddFiles, btnSaveProject, btnDeleteEntry, btnDeleteArea, btnDeleteSample})
        b->setAutoDefault(false);
    btnClose->setDefault(true);

    // Moving the current item drives the map's selection through tvItemsChange.
    connect(tvItems, &QTreeWidget::currentItemChanged, this, [this] { tvItemsChange(); });
    connect(btnAddFiles, &QPushButton::clicked, this, [this] { main_.btnAddFilesClick(); });
    connect(btnSaveProject, &QPushButton::clicked, this, [this] { main_.btnTrkSaveGPXClick(); });
    connect(btnDeleteEntry, &QPushButton::clicked, this, [this] { btnDeleteEntryClick(); });
    connect(btnDeleteArea, &QPushButton::clicked, this, [this] { btnDeleteAreaClick(); });
    connect(btnDeleteSample, &QPushButton::clicked, this, [this] { btnDeleteSampleClick(); });
    connect(btnClose, &QPushButton::clicked, this, [this] { Close(); });
    connect(btnFindSpikes, &QPushButton::clicked, this, [this] {
        const soundings::TSpikeSensitivity levels[] = {soundings::TSpikeSensitivity::Low,
                                                       soundings::TSpikeSensitivity::Normal,
                                                       soundings::TSpikeSensitivity::High};
        // The clamp turns index -1 (no current entry) into Low instead of reading outside the
        // array.
        main_.FindSpikes(levels[std::clamp(cbSpikeSensitivity->currentIndex(), 0, 2)]);
        // A new search starts the review afresh: the next step goes to the first flagged sounding,
        // or the last one when stepping back.
        spikeIndex_ = -1;
    });
    connect(btnPreviousSpike, &QPushButton::clicked, this, [this] { StepSpike(-1); });
    connect(btnNextSpike, &QPushButton::clicked, this, [this] { StepSpike(+1); });
    connect(btnKeepSounding, &QPushButton::clicked, this, [this] { btnKeepSoundingClick(); });
    connect(btnFlagSample, &QPushButton::clicked, this, [this] { btnFlagSampleClick(); });
    connect(btnClearFlags, &QPushButton::clicked, this, [this] { btnClearFlagsClick(); });
    connect(btnDeleteFlagged, &QPushButton::clicked, this, [this] { btnDeleteFlaggedClick(); });
}

// Returns the empty variant for no node, for a node without the role and for an index beyond
// nodeObjects_.
TEditProjectForm::NodeObject TEditProjectForm::ObjectOf(QTreeWidgetItem *node) const {
    if (!node)
        return {};
    bool ok = false;
    const int index = node->data(0, kObjectRole).toInt(&ok);
    if (!ok || index < 0 || static_cast<std::size_t>(index) >= nodeObjects_.size())
        return {};
    return nodeObjects_[static_cast<std::size_t>(index)];
}

QTreeWidgetItem *TEditProjectForm::AddNode(QTreeWidgetItem *parent, const QString &text,
                                           NodeObject object) {
    auto *node = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tvItems);
    node->setText(0, text);
    // The stored index is the object's position in nodeObjects_, and RefreshTV clears both
    // together, so they stay in step.
    node->setData(0, kObjectRole, static_cast<int>(nodeObjects_.size()));
    nodeObjects_.push_back(object);
    return node;
}

void TEditProjectForm::RefreshTV() {
    ForgetSpike(); // what the tree is rebuilt for may have taken it out
    // With signals blocked, neither the rebuild nor the reselection below calls tvItemsChange, so
    // the map's selection survives a refresh.
    const QSignalBlocker block(tvItems);
    tvItems->clear();
    nodeObjects_.clear();
    if (!main_.FileLoaded)
        return;
    model::TGPX &doc = main_.GPXdata;
    QTreeWidgetItem *root = AddNode(nullptr, "Current Project", &doc);
    // The track list shows whenever it holds tracks, also after a file without any.
    if (doc.trk.filled || !doc.trk.Empty()) {
        QTreeWidgetItem *list =
            AddNode(root, "Tracks (" + QString::number(doc.trk.Count()) + ")", &doc.trk);
        for (int t = 0; t < doc.trk.Count(); ++t) {
            model::TGPXtrk *track = doc.trk[t];
            QString name = track->name.empty() ? "Track " + QString::number(t + 1)
                                               : QString::fromStdString(track->name);
            QTreeWidgetItem *node = AddNode(list, name, track);
            for (int s = 0; s < track->Count(); ++s)
                AddNode(node, "Segment " + QString::number(s + 1), (*track)[s]);
        }
    }
    tvItems->expandAll();
    SelectNodeOfSelection();
}

// Only a segment at the front of the selection is looked for. Nodes are matched by pointer, and
// the first match becomes current.
void TEditProjectForm::SelectNodeOfSelection() {
    const auto &entries = main_.GPXdata.Selection.Entries();
    if (entries.empty())
        return;
    const auto *segment = std::get_if<model::TGPXtrkseg *>(&entries.front());
    if (!segment)
        return;
    for (QTreeWidgetItemIterator it(tvItems); *it; ++it) {
        const NodeObject object = ObjectOf(*it);
        if (const auto *s = std::get_if<model::TGPXtrkseg *>(&object); s && *s == *segment) {
            tvItems->setCurrentItem(*it);
            return;
        }
    }
}

void TEditProjectForm::tvItemsChange() {
    NodeObject object = ObjectOf(tvItems->currentItem());
    if (std::holds_alternative<std::monostate>(object))
        return;
    model::TGPXSelection &selection = main_.GPXdata.Selection;
    // The selection is cleared before any check, so choosing the root, the list or a track leaves
    // nothing selected.
    selection.Clear();
    // Only waypoints, routes and segments can be selected for drawing; tracks, the list and
    // the root are kept by the tree's own choice. The map follows either way, so no segment
    // stays drawn wide that the tree no longer points at.
    if (auto *s = std::get_if<model::TGPXtrkseg *>(&object))
        selection.Add(*s);
    main_.RedrawProjectMap();
}

// Only tracks and segments are removed. For other nodes the question is still asked, but the edit
// stays empty.
void TEditProjectForm::btnDeleteEntryClick() {
    if (main_.Interpolating())
        return;
    NodeObject object = ObjectOf(tvItems->currentItem());
    if (std::holds_alternative<std::monostate>(object))
        return;
    std::string what = "the selected item";
    if (auto *t = std::get_if<model::TGPXtrk *>(&object))
        what = "the selected track \"" + (*t)->name + "\"";
    else if (std::holds_alternative<model::TGPXtrkseg *>(object))
        what = "the selected track segment";
    if (!main_.Dialogs->AskYesNo("Are you sure that you want to delete " + what + " ?"))
        return;
    model::TGPX &doc = main_.GPXdata;
    // The count before the removals, minus the count after them, names the edit: 1200 and 900 give
    // "(300 points)".
    const std::int64_t before = model::CountPoints(doc);
    model::TEdit edit;
    if (auto *t = std::get_if<model::TGPXtrk *>(&object)) {
        int index = doc.trk.IndexOf(*t);
        if (index >= 0)
            edit.Remove(doc.trk, index);
    } else if (auto *s = std::get_if<model::TGPXtrkseg *>(&object)) {
        // A segment is found by searching every track, and the search stops at its first owner.
        for (const auto &track : doc.trk.Items()) {
            int index = track->IndexOf(*s);
            if (index >= 0) {
                edit.Remove(*track, index);
                break;
            }
        }
    }
    // The selection and the tree are reset before the edit is applied, so neither keeps a pointer
    // to what was removed.
    doc.Selection.Clear();
    main_.GPXView.wptSelection = nullptr; // it may have belonged to what was removed
    RefreshTV();
    if (edit.Empty()) // else the edit redraws the map
        main_.RedrawProjectMap();
    edit.Name =
        "Deleted " + what + " (" + std::to_string(before - model::CountPoints(doc)) + " points)";
    main_.ApplyEdit(std::move(edit));
}

namespace {

// A flagged sounding, as its segment and its index in that segment.
struct TFlag {
    model::TGPXtrkseg *Segment;
    int Index;
};

// Track, segment and point order: the order in which "< Spike" and "Spike >" step.
std::vector<TFlag> Flagged(const model::TGPX &doc) {
    std::vector<TFlag> out;
    for (const auto &t : doc.trk.Items())
        for (const auto &s : t->Items())
            for (int i = 0; i < s->Count(); ++i)
                if (s->Get(i)->Flagged)
                    out.push_back({s.get(), i});
    return out;
}

// A spike is shown with this many soundings either side of it along its track.
constexpr int kReviewNeighbours = 2;
// Those neighbours fill at most this part of the free map, so that the track around them
// shows too; the view spans at least kReviewMinMetres either side of the spike, however
// close the pings lie.
constexpr double kReviewFill = 0.4;
constexpr double kReviewMinMetres = 5;
// About one degree of latitude in metres.
constexpr double kMetresPerDegree = 111320;

} // namespace

// Drops both the shown sounding and the position in the flagged list, so the next step starts from
// either end.
void TEditProjectForm::ForgetSpike() {
    spike_ = nullptr;
    spikeIndex_ = -1;
}

// Compares by address over every point. spike_ is dereferenced only after it is found here.
bool TEditProjectForm::InProject(const model::TGPXwpt *point) const {
    for (const auto &t : main_.GPXdata.trk.Items())
        for (const auto &s : t->Items())
            for (const auto &p : s->Items())
                if (p.get() == point)
                    return true;
    return false;
}

// Returns the map's area that the dialog does not hide, in the map image's coordinates. When the
// dialog is hidden or lies off the map, this is the whole map.
QRect TEditProjectForm::FreePartOfMap() const {
    const QRect map(0, 0, main_.GPXView.Width(), main_.GPXView.Height());
    if (!isVisible())
        return map;
    const QRect covered = map.intersected(
        QRect(main_.GPXImage->mapFromGlobal(frameGeometry().topLeft()), frameGeometry().size()));
    if (covered.isEmpty())
        return map;
    // The largest of the strips left, right, above and below the dialog.
    const QRect strips[] = {QRect(QPoint(0, 0), QPoint(covered.left() - 1, map.bottom())),
                            QRect(QPoint(covered.right() + 1, 0), map.bottomRight()),
                            QRect(QPoint(0, 0), QPoint(map.right(), covered.top() - 1)),
                            QRect(QPoint(0, covered.bottom() + 1), map.bottomRight())};
    QRect best;
    auto area = [](const QRect &r) {
        return r.isValid() ? std::int64_t{r.width()} * r.height() : std::int64_t{0};
    };
    for (const QRect &r : strips)
        if (area(r) > area(best))
            best = r;
    // A dialog over nearly all of the map: the spike goes in the middle all the same.
    return area(best) * 8 < area(map) ? map : best;
}

// Chooses a scale so that the neighbours from..to, and at least kReviewMinMetres each way, take
// kReviewFill of the free area. It then places the spike at that area's centre.
void TEditProjectForm::ShowAround(const model::TGPXtrkseg &segment, int at, int from, int to) {
    const model::TGPXwpt &spike = *segment.Get(at);
    double halfLat = kReviewMinMetres / kMetresPerDegree;
    // Degrees of longitude shrink with cos(latitude); at 60° the 5 m half width of about 4.5e-5°
    // grows to about 9e-5°. The 0.01 floor stops the division from blowing up near the poles.
    double halfLon = halfLat / std::max(std::cos(spike.Latitude * std::numbers::pi / 180), 0.01);
    for (int i = from; i <= to; ++i) {
        halfLat = std::max(halfLat, std::fabs(segment.Get(i)->Latitude - spike.Latitude));
        halfLon = std::max(halfLon, std::fabs(segment.Get(i)->Longitude - spike.Longitude));
    }
    const QRect free = FreePartOfMap();
    // The smaller of the two axis scales is taken, so both extents fit.
    const long double rm =
        std::min(kReviewFill * free.width() / 2 / (halfLon * mapview::TGPXDraw::k),
                 kReviewFill * free.height() / 2 / static_cast<long double>(halfLat));
    const QPoint centre = free.center();
    main_.GPXView.PlaceAt(spike.Longitude, spike.Latitude, centre.x(), centre.y(), rm);
}

void TEditProjectForm::StepSpike(int direction) {
    if (!main_.FileLoaded || main_.Interpolating())
        return;
    // Rebuilt on every step, so flags set, cleared or deleted since the last step are seen.
    const std::vector<TFlag> flagged = Flagged(main_.GPXdata);
    if (flagged.empty()) {
        ForgetSpike();
        main_.SetStatus(0, "No flagged soundings");
        return;
    }
    const int n = static_cast<int>(flagged.size());
    spikeIndex_ =
        spikeIndex_ < 0 ? (direction > 0 ? 0 : n - 1) : ((spikeIndex_ + direction) % n + n) % n;
    const auto [segment, at] = flagged[static_cast<std::size_t>(spikeIndex_)];
    spike_ = segment->Get(at);
    // Clipped to the segment: at = 1 gives from = 0 and to = 3.
    const int from = std::max(0, at - kReviewNeighbours),
              to = std::min(segment->Count() - 1, at + kReviewNeighbours);
    ShowAround(*segment, at, from, to);
    mapview::TGPXDraw &view = main_.GPXView;
    // The map is redrawn first and the spike is drawn on top of it, then the widget is repainted.
    main_.RedrawProjectMap();
    view.DrawPoint4D(spike_, mapview::kCutPointColor);
    main_.GPXImage->update();
    main_.UpdateStatistics();
    // The depths along the track, the spike's in brackets: "5.01 5.00 [15.00] 5.02 5.01m".
    const std::string unit = main_.Unit() == depth::TDepthUnit::Feet ? "ft" : "m";
    std::string track;
    for (int i = from; i <= to; ++i) {
        const double cm = segment->Get(i)->HBdepth;
        // A sounding with no positive depth shows as "-" followed by the unit.
        std::string text = cm > 0 ? main_.SampleDepthText(cm) : "-" + unit;
        // The unit's length is cut from each text, and the unit is added once after the whole run.
        text.resize(text.size() - unit.size()); // one unit after the last
        track += (i > from ? " " : "") + (i == at ? "[" + text + "]" : text);
    }
    main_.SetStatus(0, "Spike " + std::to_string(spikeIndex_ + 1) + " of " + std::to_string(n) +
                           ", Depth: " + main_.SampleDepthText(spike_->HBdepth) +
                           "; along the track: " + track + unit);
    // Status field 5 shows the spike's coordinate.
    main_.SetStatus(5, spike_->Coord());
}

// Three checks come before the flag is touched: a spike is shown, it is still in the project, and
// it is still flagged.
void TEditProjectForm::btnKeepSoundingClick() {
    if (main_.Interpolating())
        return;
    if (!spike_) {
        main_.SetStatus(0, "No spike is shown: \"Spike >\" shows the next one");
        return;
    }
    // Deleted since (an area, an entry, a sample, an undo): its flag is no longer the
    // project's to change.
    if (!InProject(spike_)) {
        ForgetSpike();
        main_.SetStatus(0, "The sounding shown is no longer in the project");
        return;
    }
    // Its flag was removed another way. The position in the list is kept, so stepping carries on
    // from there.
    if (!spike_->Flagged) {
        spike_ = nullptr;
        main_.SetStatus(0, "The sounding shown is no longer flagged");
        return;
    }
    model::TEdit edit("Kept 1 sounding");
    edit.SetFlag(*spike_, false);
    spike_ = nullptr;
    // With spike 3 of 5 kept, the index drops from 2 to 1. The kept sounding leaves the list, so
    // "Spike >" goes to index 2, the former fourth.
    --spikeIndex_; // the next one moves into its place
    main_.ApplyEdit(std::move(edit));
}

// Needs a segment chosen in the tree. Flag picks share mmDeleteTrackPoint with deletion, and
// PickToFlag tells them apart.
void TEditProjectForm::btnFlagSampleClick() {
    if (!main_.FileLoaded || main_.Interpolating())
        return;
    if (!std::holds_alternative<model::TGPXtrkseg *>(ObjectOf(tvItems->currentItem()))) {
        main_.Dialogs->Error("No track in list selcted.");
        return;
    }
    // A second press while picking to flag ends the mode.
    if (main_.GPXView.MouseMode == mapview::mmDeleteTrackPoint && main_.PickToFlag) {
        main_.LeaveMouseMode(btnFlagSample);
        main_.SetStatus(0, "");
        main_.RedrawProjectMap();
        return;
    }
    main_.SetMouseMode(mapview::mmDeleteTrackPoint, btnFlagSample, "Select sample to flag...");
    main_.PickToFlag = true;
}

void TEditProjectForm::btnClearFlagsClick() {
    if (!main_.FileLoaded || main_.Interpolating())
        return;
    // One edit holds every flag removal.
    model::TEdit edit("Cleared every flag");
    for (const TFlag &f : Flagged(main_.GPXdata))
        edit.SetFlag(*f.Segment->Get(f.Index), false);
    ForgetSpike();
    main_.ApplyEdit(std::move(edit));
}

void TEditProjectForm::btnDeleteFlaggedClick() {
    if (!main_.FileLoaded || main_.Interpolating())
        return;
    model::TGPX &doc = main_.GPXdata;
    model::TEdit edit;
    for (const auto &t : doc.trk.Items())
        for (const auto &s : t->Items())
            for (int i = s->Count() - 1; i >= 0; --i)
                if (s->Get(i)->Flagged)
                    edit.Remove(*s, i);
    edit.Name = "Deleted " + std::to_string(edit.Steps()) + " flagged soundings";
    // As with Delete Entry, the selections and the tree are reset before the edit is applied.
    doc.Selection.Clear();
    main_.GPXView.wptSelection = nullptr;
    RefreshTV();
    if (edit.Empty()) // else the edit redraws the map
        main_.RedrawProjectMap();
    main_.ApplyEdit(std::move(edit));
}

void TEditProjectForm::btnDeleteSampleClick() {
    if (main_.Interpolating())
        return;
    // A missing project or tree choice is reported in the status bar; a node that is not a segment
    // gets an error box.
    if (!main_.FileLoaded) {
        main_.SetStatus(0, "Delete Sample...: no project is loaded");
        return;
    }
    NodeObject object = ObjectOf(tvItems->currentItem());
    if (std::holds_alternative<std::monostate>(object)) {
        main_.SetStatus(0, "Delete Sample... needs a track segment: choose one in the list");
        return;
    }
    if (!std::holds_alternative<model::TGPXtrkseg *>(object)) {
        main_.Dialogs->Error("No track in list selcted.");
        return;
    }
    // A second press ends the mode; a press during "Flag Sample..." picks to delete instead.
    if (main_.GPXView.MouseMode == mapview::mmDeleteTrackPoint && !main_.PickToFlag) {
        main_.LeaveMouseMode(btnDeleteSample);
        main_.SetStatus(0, "");
        main_.RedrawProjectMap();
    } else {
        main_.SetMouseMode(mapview::mmDeleteTrackPoint, btnDeleteSample,
                           "Select sample to delete...");
    }
}

void TEditProjectForm::btnDeleteAreaClick() {
    if (!main_.FileLoaded || main_.Interpolating())
        return;
    // Pressing again while in cutter mode ends it instead of starting a new pick.
    if (main_.GPXView.MouseMode == mapview::mmCutter) {
        main_.LeaveMouseMode(btnDeleteArea);
        main_.SetStatus(0, "");
    } else {
        main_.SetMouseMode(mapview::mmCutter, btnDeleteArea, "Select area to delete...");
    }
}

void TEditProjectForm::Close() {
    // The selection is cleared only while the view's GPXd is set.
    if (main_.GPXView.GPXd)
        main_.GPXdata.Selection.Clear();
    // Blocked, so that clearing the current item does not run tvItemsChange.
    const QSignalBlocker block(tvItems);
    tvItems->setCurrentItem(nullptr);
    hide();
}

void TEditProjectForm::closeEvent(QCloseEvent *e) {
    // The title bar's close button takes the same path as OK.
    Close();
    e->ignore(); // hidden, never destroyed before the program ends
}

} // namespace app
