// Export of the contour document: numbered HT files within the unit's per-file budget
// (optionally grouped by a save-order list), written into a folder or wherever the caller
// puts each file, and "Make HT File...". Nothing here asks or shows: failures throw.
#pragma once

#include "depth/Units.h"
#include "model/GPX.h"
#include "support/AtomicFile.h"
#include "support/Message.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace output {

// Every segment of a file costs 3 (its separator records), every point 1; the unit takes
// at most 20000 positions per file.
inline constexpr int kHTFileBudget = 19999;
inline constexpr const char *kNewFileMarker = "### New File ###";
// The track name field of an HT header holds 20 bytes: the base plus a three-digit number.
inline constexpr std::size_t kMaxTrackNameBase = 17;

// "%s%.3d": the base cut to 17 characters, so that the number is never lost.
std::string HTTrackName(const std::string &base, int number);
// "%.3d.ht"
std::string HTDefaultFileName(int number);
// Shown instead when the contour document holds no point.
inline constexpr const char *kHTNothingToWrite =
    "There is nothing to write: build the contours first.";

// The list of TChangeSaveOrderForm ("Change Save Order") without the widgets: the dialog
// shows Items and mirrors its list box's selection into ItemIndex (-1 = none).
class TChangeSaveOrder {
  public:
    TChangeSaveOrder() { FormCreate(); }

    std::vector<std::string> Items;
    int ItemIndex = -1;

    void FormCreate(); // the list starts with one marker
    // Appends every track name of the document once, in track order.
    void AddTrackNames(const model::TGPX &doc);
    void btnUpClick();
    void btnDownClick();
    void btnAddFileClick();
    void btnRemoveClick();
    // Shrinks runs of equal entries to one and drops a trailing marker.
    void btnOKClick();
};

// Why one HT file of a split was not written. what() reads "Error while writing 001.ht: "
// and the reason: the system's for a fault of the file (`reason`), else the writer's own
// when it refused the data (`Refused`, such as a position no HT file can hold).
struct THTFileError : support::FileError {
    THTFileError(const std::string &file, const std::string &reason, const std::string &refused);
    std::string File;    // the default name of the file ("001.ht")
    std::string Refused; // empty unless the writer refused the data
};
// "Error while writing FILE" with ": " and `reason` when there is one.
std::string HTWriteErrorText(const std::string &file, const std::string &reason);

// The files of one "Save as HT File" action: the splitting of the contour document within
// the budget and the count of what reached a file. Where each file goes is WriteHTFile's:
// THTFolderExport puts them into one folder, the desktop program asks for every file.
class THTExport {
  public:
    explicit THTExport(support::LogLine log = nullptr) : log_(std::move(log)) {}
    virtual ~THTExport() = default;

    std::string TrackName = "NewTrack"; // text of "Track name"
    // Clock of the HT header; unset, THTConvert's own.
    std::function<std::uint32_t()> Now;

    // What the action did: paths written, and default names of files not written
    // (cancelled, declined or failed).
    std::vector<std::string> Written;
    std::vector<std::string> NotWritten;
    // Points in the files written (a point two files share counts in each).
    long long PointsWritten = 0;

    // Forgets an earlier action's files and points.
    virtual void Restart();
    // Writes one file; false when it was not written (cancelled, declined or failed), which
    // ends the document. `doc` is rearranged by the writer.
    virtual bool WriteHTFile(model::TGPX &doc, const std::string &TrackName,
                             const std::string &DefaultFileName) = 0;
    // Splits `doc` into as many files as its budget needs, numbered from `number`, and
    // starts a new file where a segment lies beyond one record's reach of its neighbour
    // in the file; returns the number for the next file. A file not written ends the
    // document and its number is handed back, so that the next group reuses it.
    int CreateHT(const model::TGPX &doc, int number);
    // "Seperate by Depth": walks a save-order list, one run of files per marker group.
    int CreateHTGrouped(const model::TGPX &doc, const std::vector<std::string> &order, int number);

  protected:
    // Writes `doc` to `path` as one HT file and counts it in Written and PointsWritten.
    // Throws THTFileError naming DefaultFileName; nothing is counted then.
    void WriteFile(model::TGPX &doc, const std::string &TrackName, const std::string &path,
                   const std::string &DefaultFileName);
    void Log(const std::string &line) const {
        if (log_)
            log_(line);
    }

  private:
    support::LogLine log_;
};

// Every file into one folder under its default name, replacing files of those names. A
// file that cannot be written throws THTFileError and ends the action.
class THTFolderExport : public THTExport {
  public:
    explicit THTFolderExport(std::string folder, support::LogLine log = nullptr)
        : THTExport(std::move(log)), Folder(std::move(folder)) {}
    std::string Folder;
    bool WriteHTFile(model::TGPX &doc, const std::string &TrackName,
                     const std::string &DefaultFileName) override;
};

// The files of one action numbered from 000: the whole document, or with `order` (the
// save-order list of "Seperate by Depth") one run of files per marker group. Restarts the
// exporter first; returns the number after the last file.
int CreateHTFiles(const model::TGPX &doc, THTExport &exporter,
                  const std::vector<std::string> *order = nullptr);

// The folder HT files chosen as `path` go to: its parent, or the current folder.
std::string HTFolderOf(const std::string &path);
// "3 HT files written to DIR: 000.ht to 002.ht" (or "1 HT file written: DIR/000.ht").
std::string HTFilesWrittenText(const std::vector<std::string> &files);

// The contours as HT files in `folder`: 000.ht, 001.ht, ..., replacing files of those
// names; `order`, when given, is the save-order list of "Seperate by Depth". A document
// without a point writes nothing. Throws THTFileError for the first file not written.
struct THTFolderResult {
    std::vector<std::string> Written;
    int NextNumber = 0;
};
THTFolderResult SaveHTFilesToFolder(const model::TGPX &IsoData, const std::string &folder,
                                    const std::string &TrackName,
                                    const std::vector<std::string> *order = nullptr,
                                    support::LogLine log = nullptr);

// "Make HT File...": appends copies of the project's tracks to the contour document (not
// emptied first). The page, view and button states are the window's.
void btnActionHTFileClick(const model::TGPX &GPXdata, model::TGPX &IsoData);

} // namespace output
