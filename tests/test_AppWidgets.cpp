// The colour model editor, the status bar's gradient strip, the "Change Save Order"
// dialog, the file save dialog and "Import Database" in feet, driven through their
// controls with scripted dialogs.
#include "app/ChangeSaveOrder.h"
#include "app/ColorModelEditor.h"
#include "app/Dialogs.h"
#include "app/GradientPanel.h"
#include "app/JoinDBF.h"
#include "app/QtDialogs.h"
#include "formats/shapefile.h"
#include "output/ColorModel.h"
#include "output/ContourExport.h"

#include "TestUtil.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

using app::ScriptedDialogs;
using depth::TColor32;
using support::BoxKind;

namespace {

// The default model's three stops as opaque colours with alpha in the top byte; the tests compare
// them directly with QRgb pixels, which use the same 0xAARRGGBB layout.
constexpr TColor32 Lime = 0xFF00FF00, Yellow = 0xFFFFFF00, Blue = 0xFF0000FF;

// Looks the control up by object name among all descendants. It throws instead of returning null,
// so a renamed or missing control fails the test with its name rather than crashing on a null
// pointer.
template <class T> T *Child(const QObject &parent, const char *name) {
    if (auto *w = parent.findChild<T *>(name))
        return w;
    throw std::runtime_error(std::string("no control ") + name);
}

// Drives the named push button through click(), which emits its signals as a user's click would; a
// missing button throws through Child.
void Click(const QObject &parent, const char *button) {
    Child<QPushButton>(parent, button)->click();
}

// Reads the visible text of a button, label or group box. Any other kind of control throws, so a
// caption check against an unexpected widget type fails loudly instead of comparing an empty
// string.
QString Caption(const QObject &parent, const char *name) {
    const QObject *o = Child<QObject>(parent, name);
    if (auto *b = qobject_cast<const QPushButton *>(o))
        return b->text();
    if (auto *l = qobject_cast<const QLabel *>(o))
        return l->text();
    if (auto *g = qobject_cast<const QGroupBox *>(o))
        return g->title();
    throw std::runtime_error(std::string("no caption on ") + name);
}

// Every channel of `c` within `tolerance` of `expected`'s: the columns just inside the
// preview's frame lie one table step from the ends.
bool Near(QRgb c, TColor32 expected) {
    // A pixel near an end of the preview may differ from the exact stop by a table step. For
    // example, 0xFF01FE00 against Lime 0xFF00FF00 differs by 1 in red and green and still counts
    // as near.
    constexpr int tolerance = 3;
    // The shifts 0, 8, 16 and 24 visit the blue, green, red and alpha bytes in turn; one channel
    // out of tolerance rejects the pixel.
    for (int shift = 0; shift < 32; shift += 8)
        if (std::abs(int(c >> shift & 0xFF) - int(expected >> shift & 0xFF)) > tolerance)
            return false;
    return true;
}

// The row texts in row order, as a QStringList that can be compared with an expected list in one
// assertion.
QStringList Items(const QListWidget *list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

// ---------------------------------------------------------------------------------------
// Colour model editor

struct ColorModelEditor : ::testing::Test {
    // Declared before the form, so it is constructed first and destroyed last, and the form's
    // reference to it stays valid. Tests queue answers here before clicking and read back prompts,
    // questions and shown boxes afterwards.
    ScriptedDialogs dialogs;
    app::TColorModelEditorForm form{dialogs};

    // Each accessor looks the control up again through Child, so it throws if the control is
    // missing.
    QPlainTextEdit *memo() const { return Child<QPlainTextEdit>(form, "memColors"); }
    QListWidget *colors() const { return Child<QListWidget>(form, "lbColors"); }
    QString Text() const { return memo()->toPlainText(); }
    // An ASSERT in this void helper ends only the helper, not the test. ClearAndSelect leaves the
    // found entry as the only selection.
    void Select(const char *name) const {
        const auto found = colors()->findItems(name, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << name;
        colors()->setCurrentItem(found.front(), QItemSelectionModel::ClearAndSelect);
    }
    // Converting to ARGB32 makes pixel() return 0xAARRGGBB values with alpha, matching the
    // TColor32 constants.
    QImage Preview() const {
        return Child<QLabel>(form, "PreviewImage")
            ->pixmap()
            .toImage()
            .convertToFormat(QImage::Format_ARGB32);
    }
};

// Checks the editor's starting state. The 512-entry table must hold the exact end stops at both
// ends.
TEST_F(ColorModelEditor, StartsWithTheDefaultModelAndEveryNamedColour) {
    EXPECT_EQ(form.windowTitle(), "Color Editor");
    EXPECT_FALSE(form.isModal());
    const std::vector<std::pair<const char *, const char *>> captions = {
        {"Label3", "Color Model Editor"},
        {"Label4", "Color Selector"},
        {"btnAdd", "<< Add"},
        {"btnDefault", "Default"},
        {"btnSave", "Save..."},
        {"btnLoad", "Load..."},
        {"btnOK", "OK"},
        {"GroupBox1", "Preview"},
        {"Label1", "0%"},
        {"Label2", "100%"}};
    for (const auto &[name, text] : captions)
        EXPECT_EQ(Caption(form, name), text) << name;

    EXPECT_EQ(Text(), "0% Lime\n50% Yellow\n100% Blue");
    EXPECT_EQ(form.FGradient.ColorAt(0.f), Lime);
    EXPECT_EQ(form.FGradient.ColorAt(0.5f), Yellow);
    EXPECT_EQ(form.FGradient.ColorAt(1.f), Blue);
    ASSERT_EQ(form.FGradientLUT.Size(), 512u);
    EXPECT_EQ(form.FGradientLUT[0], Lime);
    EXPECT_EQ(form.FGradientLUT[511], Blue);

    // The list in table order, each entry on its own colour with its name in black on light
    // colours and in white on dark ones, so that "Black" is not blank.
    QListWidget *list = colors();
    // 148 named colours in table order; entry 12 is Lime, which is light and therefore gets black
    // text.
    ASSERT_EQ(list->count(), 148);
    EXPECT_EQ(list->item(0)->text(), "Black");
    EXPECT_EQ(list->item(23)->text(), "BlancheDalmond");
    EXPECT_EQ(list->item(147)->text(), "YellowGreen");
    EXPECT_EQ(list->item(12)->background().color().rgba(), Lime);
    EXPECT_EQ(list->item(12)->foreground().color().rgba(), 0xFF000000u);
    EXPECT_EQ(list->item(0)->foreground().color().rgba(), 0xFFFFFFFFu);
    // The list is resized so the first row is laid out and drawn. The counted area is inset by a
    // few pixels from the row's rectangle, to stay clear of its border.
    list->resize(200, 300);
    const QImage shot = list->viewport()->grab().toImage();
    const QRect black = list->visualItemRect(list->item(0));
    int whitePixels = 0;
    for (int y = black.top() + 2; y < black.bottom() - 1; ++y)
        for (int x = black.left() + 3; x < black.right(); ++x)
            whitePixels += shot.pixel(x, y) == 0xFFFFFFFFu;
    EXPECT_GT(whitePixels, 5) << "the name on the black entry is drawn in white";

    // The preview runs lime to blue inside a black frame.
    const QImage preview = Preview();
    // Column 0 and the last column are the black frame. Columns 1 and right-1 are the first and
    // last gradient columns, and right/2 lies at about the 50% stop.
    const int mid = preview.height() / 2, right = preview.width() - 1;
    EXPECT_EQ(preview.pixel(0, mid), 0xFF000000u);
    EXPECT_EQ(preview.pixel(right, mid), 0xFF000000u);
    EXPECT_PRED2(Near, preview.pixel(1, mid), Lime);
    EXPECT_PRED2(Near, preview.pixel(right / 2, mid), Yellow);
    EXPECT_PRED2(Near, preview.pixel(right - 1, mid), Blue);
}

// Each case selects a colour (or nothing), answers the offset box and expects the appended line or
// an unchanged memo. Out-of-range answers clamp: 150 becomes 100% and -5 becomes 0%. A leading
// space is accepted, and a cancelled box adds the colour at 0%.
TEST_F(ColorModelEditor, AddAppendsTheSelectedColourAtTheClampedOffset) {
    struct Case {
        const char *colour;                // nullptr: nothing selected
        std::optional<std::string> answer; // nullopt: the box is cancelled
        const char *added;                 // nullptr: the memo stays as it was
    };
    const Case cases[] = {
        {nullptr, "50", nullptr}, {"Navy", std::nullopt, "0% Navy"}, {"Red", "150", "100% Red"},
        {"Red", "-5", "0% Red"},  {"Red", " 75", "75% Red"},         {"Red", "abc", nullptr},
        {"Red", "", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.answer.value_or("<cancel>"));
        // Fresh dialogs and the default model for each round, so prompts, boxes and stops left by
        // the previous case cannot leak into this one.
        dialogs = ScriptedDialogs();
        form.SetDefaultModel();
        colors()->clearSelection();
        if (c.colour)
            Select(c.colour);
        // Queued before the click, because the offset box is answered from this queue while the
        // click is being handled.
        dialogs.inputAnswers.push_back(c.answer);

        Click(form, "btnAdd");

        // With nothing selected, Add returns before asking, so the queued answer stays unused.
        if (!c.colour) {
            EXPECT_TRUE(dialogs.prompts.empty()); // not even asked
        } else {
            EXPECT_EQ(dialogs.prompts, std::vector<std::string>{"Enter Color Offset (0..100)"});
        }
        if (c.added) {
            EXPECT_EQ(Text(), QString("0% Lime\n50% Yellow\n100% Blue\n") + c.added);
            EXPECT_EQ(form.FGradient.GradientCount(), 4u); // the model followed the memo
            EXPECT_TRUE(dialogs.shown.empty());
        } else {
            EXPECT_EQ(Text(), "0% Lime\n50% Yellow\n100% Blue");
            EXPECT_EQ(form.FGradient.GradientCount(), 3u);
        }
        // Only "abc" and the empty answer reach this branch. Both carry an answer, which the error
        // message quotes between single quotes.
        if (c.colour && !c.added) {
            ASSERT_EQ(dialogs.shown.size(), 1u);
            EXPECT_EQ(dialogs.shown[0].kind, BoxKind::Error);
            EXPECT_EQ(dialogs.shown[0].text, "'" + *c.answer + "' is not a valid integer value");
        }
    }
}

// When the memo already ends with a line break, the new line is joined directly, leaving no empty
// line between.
TEST_F(ColorModelEditor, AddAfterAFinalLineBreakLeavesNoBlankLine) {
    memo()->setPlainText("0% Lime\n");
    Select("Navy");
    dialogs.inputAnswers.push_back("100");
    Click(form, "btnAdd");
    EXPECT_EQ(Text(), "0% Lime\n100% Navy");
}

// Setting the memo text alone rebuilds the model and its table, with no button pressed.
// "$FF0000FF" is a stop given as a hex colour; here it makes the 100% end Blue.
TEST_F(ColorModelEditor, EditsRebuildTheModelAndDefaultRestoresIt) {
    memo()->setPlainText("0% Red\n100% $FF0000FF");
    EXPECT_EQ(form.FGradient.ColorAt(0.f), 0xFFFF0000u);
    EXPECT_EQ(form.FGradientLUT[511], Blue);

    // An empty memo: no stops, so every colour is 0x00000000 and the preview shows only
    // its white background inside the frame.
    memo()->clear();
    EXPECT_EQ(form.FGradient.GradientCount(), 0u);
    for (float t : {0.f, 0.5f, 1.f})
        EXPECT_EQ(form.FGradient.ColorAt(t), 0x00000000u) << t;
    for (std::size_t i = 0; i < form.FGradientLUT.Size(); ++i)
        ASSERT_EQ(form.FGradientLUT[i], 0x00000000u) << i;
    const QImage preview = Preview();
    EXPECT_EQ(preview.pixel(preview.width() / 2, preview.height() / 2), 0xFFFFFFFFu);
    EXPECT_EQ(preview.pixel(0, 0), 0xFF000000u);

    // Default restores the memo text, the model and the preview together.
    Click(form, "btnDefault");
    EXPECT_EQ(Text(), "0% Lime\n50% Yellow\n100% Blue");
    EXPECT_EQ(form.FGradient.ColorAt(0.5f), Yellow);
    EXPECT_PRED2(Near, Preview().pixel(1, preview.height() / 2), Lime);
}

// Covers the whole save and load cycle: a cancel writes nothing, a new file is written without a
// question, and an existing file is replaced only after a Yes.
TEST_F(ColorModelEditor, SaveAndLoadRoundTripThroughCmtFiles) {
    testutil::TempDir dir;
    const std::string path = dir.Path("model.cmt");
    memo()->setPlainText("10% Navy\n90% $FF00FF00\nshallow end");

    dialogs.saveAnswers.push_back(std::nullopt); // cancelled: nothing written
    Click(form, "btnSave");
    EXPECT_EQ(dir.Entries(), 0u);

    dialogs.saveAnswers.push_back(path);
    Click(form, "btnSave");
    EXPECT_TRUE(dialogs.questions.empty()); // a new file is not asked about
    // Written with CRLF after every line, including the last. The line "shallow end", which names
    // no stop, is kept verbatim.
    EXPECT_EQ(testutil::ReadBytes(path), "10% Navy\r\n90% $FF00FF00\r\nshallow end\r\n");

    // An existing file is replaced only after a Yes.
    Click(form, "btnDefault");
    dialogs.saveAnswers.push_back(path);
    dialogs.yesNoAnswers.push_back(false);
    Click(form, "btnSave");
    EXPECT_EQ(dialogs.questions, std::vector<std::string>{"Overwrite " + path + " ?"});
    EXPECT_EQ(testutil::ReadBytes(path), "10% Navy\r\n90% $FF00FF00\r\nshallow end\r\n");

    // Loading converts the line endings back to LF. It still yields two stops, because "shallow
    // end" adds none.
    dialogs.openAnswers.push_back({path});
    Click(form, "btnLoad");
    EXPECT_EQ(Text(), "10% Navy\n90% $FF00FF00\nshallow end");
    EXPECT_EQ(form.FGradient.GradientCount(), 2u);
    EXPECT_EQ(form.FGradient.ColorAt(0.f), 0xFF00007Fu);

    Click(form, "btnDefault");
    dialogs.saveAnswers.push_back(path);
    dialogs.yesNoAnswers.push_back(true);
    Click(form, "btnSave");
    EXPECT_EQ(testutil::ReadBytes(path), "0% Lime\r\n50% Yellow\r\n100% Blue\r\n");
    EXPECT_TRUE(dialogs.shown.empty());
}

// One failing load (the file is missing) and one failing save (the folder is missing). Each
// consumes its own queued answer and produces one error box, while the memo and the model keep the
// red stop.
TEST_F(ColorModelEditor, FileErrorsAreShownAndTheMemoKeepsItsLines) {
    testutil::TempDir dir;
    memo()->setPlainText("0% Red");

    dialogs.openAnswers.push_back({dir.Path("missing.cmt")});
    Click(form, "btnLoad");
    dialogs.saveAnswers.push_back(dir.Path("no-such-folder/model.cmt"));
    Click(form, "btnSave");

    ASSERT_EQ(dialogs.shown.size(), 2u);
    for (const auto &box : dialogs.shown) {
        EXPECT_EQ(box.kind, BoxKind::Error);
        EXPECT_FALSE(box.text.empty());
    }
    EXPECT_EQ(Text(), "0% Red");
    EXPECT_EQ(form.FGradient.ColorAt(0.5f), 0xFFFF0000u);
}

// OnOK must run once, and only after the editor is already hidden; hiddenFirst records the
// visibility as seen from inside the callback.
TEST_F(ColorModelEditor, OKHidesTheEditorAndCallsOnOK) {
    form.show();
    int calls = 0;
    bool hiddenFirst = false;
    form.OnOK = [&] {
        ++calls;
        hiddenFirst = !form.isVisible();
    };
    Click(form, "btnOK");
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(hiddenFirst);

    // With no callback set, OK still hides the editor.
    form.OnOK = nullptr; // unset, OK only hides
    form.show();
    Click(form, "btnOK");
    EXPECT_FALSE(form.isVisible());
}

// ---------------------------------------------------------------------------------------
// Gradient strip of the status bar

TEST(GradientPanel, PaintsTheModelFromZeroAtTheLeftToOneAtTheRight) {
    // The strip is built from the default model text and is 150 pixels wide, so column x maps to
    // offset x/150.
    output::TColor32Gradient gradient;
    output::StrToArrayColor32Gradient(output::DefaultColorModel(), gradient);
    app::TGradientPanel panel;
    panel.setFixedSize(150, 20);
    panel.SetGradient(&gradient);

    QImage strip = panel.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(strip.width(), 150);
    // The top, middle and bottom rows are all checked, so the strip must be painted over its full
    // height. Column 75 gives 75/150 = 0.5, which is Yellow.
    for (int y : {0, 10, 19}) {
        EXPECT_EQ(strip.pixel(0, y), Lime) << y;
        EXPECT_EQ(strip.pixel(75, y), Yellow) << y;
        // Column x shows offset x / width, so the last column falls just short of blue.
        EXPECT_EQ(strip.pixel(149, y), gradient.ColorAt(149.f / 150.f)) << y;
    }
    // Column 149 maps to 149/150 ≈ 0.993, so the strip never reaches pure Blue.
    EXPECT_NE(strip.pixel(149, 10), Blue);

    // Drawn opaque: a model without stops gives black, not the bar behind it.
    output::TColor32Gradient empty;
    panel.SetGradient(&empty);
    strip = panel.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(strip.pixel(0, 10), 0xFF000000u);
    EXPECT_EQ(strip.pixel(149, 10), 0xFF000000u);
}

TEST(GradientPanel, LeftClickCallsOnClick) {
    app::TGradientPanel panel;
    panel.resize(150, 20);
    panel.show();
    int clicks = 0;
    panel.OnClick = [&] { ++clicks; };
    // The right click goes to the panel's centre and must not count as a click.
    QTest::mouseClick(&panel, Qt::RightButton);
    EXPECT_EQ(clicks, 0);
    QTest::mouseClick(&panel, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(clicks, 1);
}

// PanelAt sums the widths from the left and returns the first panel whose end lies beyond x. Panel
// 0 covers 0..489; the zero-width panel 1 covers nothing, so x = 490 gives 2. Panel 2 covers
// 490..519, 3 covers 520..669, 4 covers 670..769 and 5 covers 770..919. Negative x gives 0,
// anything past the end gives the last panel, and an empty list gives -1.
TEST(GradientPanel, PanelAtPicksTheFirstPanelEndingBeyondTheClick) {
    // The main window's panels: Properties, (hidden), min, Gradient, max, Coord.
    const std::vector<int> widths = {490, 0, 30, 150, 100, 150};
    const std::pair<int, int> cases[] = {
        {-3, 0},  {0, 0},   {489, 0}, {490, 2}, {519, 2}, {520, 3},  {669, 3},
        {670, 4}, {769, 4}, {770, 5}, {919, 5}, {920, 5}, {5000, 5}, // right of all panels: the
                                                                     // last one
    };
    for (const auto &[x, panel] : cases)
        EXPECT_EQ(app::TGradientPanel::PanelAt(widths, x), panel) << x;
    EXPECT_EQ(app::TGradientPanel::PanelAt({}, 10), -1);
}

// ---------------------------------------------------------------------------------------
// "Change Save Order"

const std::string Marker = "### New File ###";

// The form is held in an optional so that it is built in SetUp, after the names are pushed. The
// start list shows that the three names gain a leading marker once the form exists.
struct SaveOrderDialog : ::testing::Test {
    output::TChangeSaveOrder order;
    std::optional<app::TChangeSaveOrderForm> form;

    void SetUp() override {
        for (const char *name : {"Shoreline", "ISO 100 cm", "ISO 200 cm"})
            order.Items.push_back(name);
        form.emplace(order);
    }
    QListWidget *list() const { return Child<QListWidget>(*form, "lbTracks"); }
    // The list box must show exactly the object's list and selection.
    void ExpectMirrored(const std::vector<std::string> &items, int selected) const {
        EXPECT_EQ(order.Items, items);
        EXPECT_EQ(order.ItemIndex, selected);
        QStringList shown;
        for (const std::string &s : items)
            shown << QString::fromStdString(s);
        EXPECT_EQ(Items(list()), shown);
        const auto sel = list()->selectedItems();
        EXPECT_EQ(sel.isEmpty() ? -1 : list()->row(sel.front()), selected);
    }
};

TEST_F(SaveOrderDialog, CaptionsAndStartList) {
    EXPECT_EQ(form->windowTitle(), "Change Save Order");
    const std::vector<std::pair<const char *, const char *>> captions = {
        {"Label1", "Available Datasets"},
        {"btnOK", "OK"},
        {"btnUp", "Move Up"},
        {"btnDown", "Move Down"},
        {"btnAddFile", "Add New File"},
        {"btnRemove", "Remove"}};
    for (const auto &[name, text] : captions)
        EXPECT_EQ(Caption(*form, name), text) << name;
    ExpectMirrored({Marker, "Shoreline", "ISO 100 cm", "ISO 200 cm"}, -1);
}

TEST_F(SaveOrderDialog, ButtonsEditTheListAndTheBoxFollows) {
    list()->setCurrentRow(3); // the user picks "ISO 200 cm"
    ASSERT_EQ(order.ItemIndex, 3);

    // Up swaps the selected entry with the one above it, and the selection moves with the entry.
    Click(*form, "btnUp");
    ExpectMirrored({Marker, "Shoreline", "ISO 200 cm", "ISO 100 cm"}, 2);

    list()->setCurrentRow(3);
    Click(*form, "btnDown"); // already last
    ExpectMirrored({Marker, "Shoreline", "ISO 200 cm", "ISO 100 cm"}, 3);

    // The marker goes in front of the selected entry, whose index shifts from 3 to 4.
    Click(*form, "btnAddFile"); // before the selection, which stays on its entry
    ExpectMirrored({Marker, "Shoreline", "ISO 200 cm", Marker, "ISO 100 cm"}, 4);

    // Removing the selected entry leaves nothing selected, so the following Remove and Up do
    // nothing.
    Click(*form, "btnRemove");
    ExpectMirrored({Marker, "Shoreline", "ISO 200 cm", Marker}, -1);
    Click(*form, "btnRemove"); // nothing selected
    Click(*form, "btnUp");
    ExpectMirrored({Marker, "Shoreline", "ISO 200 cm", Marker}, -1);

    Click(*form, "btnAddFile"); // nothing selected: at the end
    ExpectMirrored({Marker, "Shoreline", "ISO 200 cm", Marker, Marker}, -1);

    list()->setCurrentRow(0);
    Click(*form, "btnUp"); // already first
    ExpectMirrored({Marker, "Shoreline", "ISO 200 cm", Marker, Marker}, 0);
    // The link works in both directions: a deselection in the widget resets ItemIndex.
    list()->clearSelection(); // deselected by the user: the object follows
    EXPECT_EQ(order.ItemIndex, -1);
}

// Editing Items directly needs FillList to refresh the box. The single-shot timer clicks OK once
// exec's event loop runs. The expected result collapses the run of markers into one and drops the
// trailing marker.
TEST_F(SaveOrderDialog, OKCleansTheListAndEndsExec) {
    order.Items = {"A", Marker, Marker, "B", Marker};
    form->FillList();
    QTimer::singleShot(0, [this] { Click(*form, "btnOK"); });
    EXPECT_EQ(form->exec(), QDialog::Accepted);
    ExpectMirrored({"A", Marker, "B"}, -1);
}

// The save dialog proposing a name: the HT export proposes 000.ht alone, and every later
// file in the folder chosen for the one before.
TEST(QtSaveDialog, StartsInTheFolderOfTheProposedName) {
    // The dialog has no parent, so its file dialog is a top-level widget, which the poll below
    // finds.
    testutil::TempDir dir;
    app::TQtDialogs dialogs(nullptr);
    struct Seen {
        QString folder, selected;
    };
    auto open = [&](const std::string &proposed) {
        Seen seen;
        // Set on the first capture, so that timer ticks arriving before the dialog closes neither
        // reject it again nor overwrite what was seen.
        bool closed = false;
        QTimer poll; // the dialog shows once its own event loop runs
        QObject::connect(&poll, &QTimer::timeout, [&] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *d = qobject_cast<QFileDialog *>(w); d && d->isVisible() && !closed) {
                    // Canonical paths on both sides, so symbolic links in the temporary folder
                    // cannot make equal folders compare different.
                    seen.folder = QFileInfo(d->directory().absolutePath()).canonicalFilePath();
                    if (!d->selectedFiles().isEmpty())
                        seen.selected = QFileInfo(d->selectedFiles().front()).fileName();
                    closed = true;
                    d->reject();
                }
        });
        poll.start(10);
        // The poll rejects the dialog, so the call must report that nothing was chosen.
        EXPECT_FALSE(dialogs.SaveFileProposing("Save ISO Lines as HT Track", "HT-Track|*.ht", "ht",
                                               proposed));
        return seen;
    };
    const QString folder = QFileInfo(QString::fromStdString(dir.path.string())).canonicalFilePath();
    const Seen later = open(dir.Path("001.ht"));
    EXPECT_EQ(later.folder, folder);
    EXPECT_EQ(later.selected, "001.ht");
    // A bare name carries no folder of its own, so the dialog opens in the process's current
    // directory.
    const Seen first = open("000.ht");
    EXPECT_EQ(first.folder, QFileInfo(QDir::currentPath()).canonicalFilePath());
    EXPECT_EQ(first.selected, "000.ht");
}

// ---------------------------------------------------------------------------------------
// "Import Database" in feet: the multiplier makes feet, the preview shows feet, and the
// depths written are centimetres.

TEST(ImportDatabaseInFeet, PreviewAndDepthsFollowTheUnit) {
    // Two one-point lines at 8° and 9° east, with DEPTH_M values of 3 and 10, giving one depth per
    // line.
    formats::TShapefile shp;
    for (int i = 0; i < 2; ++i) {
        formats::TPolyLine line;
        line.ShapeType = 3;
        line.NumParts = 1;
        line.NumPoints = 1;
        line.Parts = {0};
        line.Points = {{8.0 + i, 47.0}};
        shp.PolyLinien.push_back(line);
    }
    formats::TDBFDatabaseFields depth;
    depth.Name = "DEPTH_M";
    depth.FieldType = 'N';
    depth.FieldLength = 10;
    depth.Data = {"3", "10"};
    shp.DatabaseFields.push_back(depth);

    ScriptedDialogs dialogs;
    // The form is opened in feet; the label search below confirms that the preview caption names
    // ft.
    app::TJoinDBFForm form(shp, dialogs, nullptr, depth::TDepthUnit::Feet);
    form.show();
    auto *preview = Child<QPlainTextEdit>(form, "memPreview");
    QStringList captions;
    for (const QLabel *l : form.findChildren<QLabel *>())
        captions << l->text();
    EXPECT_TRUE(captions.contains("Preview ABS(depth) / ft")) << captions.join(", ").toStdString();
    Child<QListWidget>(form, "ListBox")->setCurrentRow(0);
    // Metres to feet takes a fraction, which the box accepts in feet.
    auto *scale = Child<QLineEdit>(form, "edtScale");
    // The factor is typed key by key, so the box's input checking sees each key. Getting the full
    // text back shows that every key of the fraction was accepted.
    scale->clear();
    QTest::keyClicks(scale, "3.28084");
    EXPECT_EQ(scale->text(), "3.28084");
    // Each preview line is the field value times the factor: 3 × 3.28084 = 9.84252 and 10 ×
    // 3.28084 = 32.8084.
    EXPECT_EQ(preview->toPlainText(), "9.84252\n32.8084");
    Click(form, "btnOK");
    EXPECT_TRUE(dialogs.shown.empty());
    // The depths written are centimetres: 9.84252 ft is 300 cm, and 32.8084 ft is 1000 cm.
    EXPECT_EQ(shp.PolyLinien[0].Depth, 300); // 9.84252 ft
    EXPECT_EQ(shp.PolyLinien[1].Depth, 1000);
    // Z in feet too: the factor's tip says so, and 1 takes Z as feet.
    EXPECT_TRUE(Child<QCheckBox>(form, "cbDepthFromZ")->toolTip().contains("depth in ft"));
}

} // namespace
