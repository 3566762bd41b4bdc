// The project editing dialog: the project's tracks in a tree, "Delete Entry", and the
// switches of the map's mouse modes for deleting samples and areas.
#pragma once

#include <QDialog>

#include <variant>
#include <vector>

class QComboBox;
class QPushButton;
class QRect;
class QTreeWidget;
class QTreeWidgetItem;

namespace model {
class TGPX;
class TGPXwpt;
class TGPXtrk;
class TGPXtrkList;
class TGPXtrkseg;
} // namespace model

namespace app {

class TForm1;

class TEditProjectForm : public QDialog {
  public:
    explicit TEditProjectForm(TForm1 &main);

    QTreeWidget *tvItems;
    QPushButton *btnAddFiles, *btnSaveProject, *btnDeleteEntry, *btnDeleteArea, *btnDeleteSample,
        *btnClose;
    // Review of the soundings flagged as spikes.
    QPushButton *btnFindSpikes, *btnPreviousSpike, *btnNextSpike, *btnKeepSounding, *btnFlagSample,
        *btnClearFlags, *btnDeleteFlagged;
    QComboBox *cbSpikeSensitivity; // Low, Normal, High: what "Find Spikes" flags

    // What a node stands for.
    using NodeObject = std::variant<std::monostate, model::TGPX *, model::TGPXtrkList *,
                                    model::TGPXtrk *, model::TGPXtrkseg *>;
    NodeObject ObjectOf(QTreeWidgetItem *node) const;

    void RefreshTV();
    void tvItemsChange();
    void btnDeleteEntryClick();
    void btnDeleteSampleClick();
    void btnDeleteAreaClick();
    // Steps through the flagged soundings (+1 next, -1 previous): each is shown beside the
    // dialog with its neighbours along the track, and their depths in the status bar.
    void StepSpike(int direction);
    // The spike shown is forgotten: called by every change that may take points out of the
    // project or free them (a rebuild of the tree, a save that ends the history).
    void ForgetSpike();
    void btnKeepSoundingClick(); // the spike shown is a real depth: its flag goes
    void btnFlagSampleClick();   // pick a sounding on the map to flag
    void btnClearFlagsClick();
    void btnDeleteFlaggedClick(); // the flagged soundings go for good (undoable)

    // Escape closes the dialog as "OK" does.
    void reject() override { Close(); }

  protected:
    void closeEvent(QCloseEvent *e) override;

  private:
    QTreeWidgetItem *AddNode(QTreeWidgetItem *parent, const QString &text, NodeObject object);
    void Close();
    // The node of the segment the project's selection holds, so that tree and map agree.
    void SelectNodeOfSelection();
    bool InProject(const model::TGPXwpt *point) const;
    // The part of the project map, in its pixels, that the dialog leaves free.
    QRect FreePartOfMap() const;
    // Shows points from..to of the segment around point `at`, which lands in the middle of
    // the free part of the map.
    void ShowAround(const model::TGPXtrkseg &segment, int at, int from, int to);
    TForm1 &main_;
    std::vector<NodeObject> nodeObjects_; // what each node stands for, by the index it keeps
    model::TGPXwpt *spike_ = nullptr;     // the flagged sounding shown
    int spikeIndex_ = -1;
};

} // namespace app
