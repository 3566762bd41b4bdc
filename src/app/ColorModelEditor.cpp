/*
 * Builds the non-modal colour editor: a memo of gradient lines, a list of named colours painted in
 * their own colour, loading and saving of .cmt files, and a preview strip. Every change of the
 * memo's text runs memColorsChange, whether the text was typed, added, loaded or reset to the
 * default. memColorsChange parses the lines into FGradient, refills FGradientLUT from it and
 * redraws the preview from that table. The constructor connects the memo's signal before
 * FormCreate runs, so the default model set there already takes this path. All prompts and errors
 * go through the Dialogs it was given, and OK only hides the form.
 */
#include "app/ColorModelEditor.h"

#include "app/Dialogs.h"
#include "support/FilePath.h"
#include "support/NumText.h"

#include <QBrush>
#include <QColor>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace app {

namespace {

// The preview image and its label share these sizes, so the pixmap fills the label exactly.
constexpr int PreviewWidth = 360;
constexpr int PreviewHeight = 25;

// Black on light colours, white on dark ones (by perceived brightness), so every name reads.
QColor ContrastingTextColor(const QColor &background) {
    // Weighted sum of the channels, scaled back to 0..255. Pure red (255,0,0) gives 76245 / 1000 =
    // 76, below 128, so its text is white. Yellow (255,255,0) gives 225, so its text is black.
    const int brightness =
        (299 * background.red() + 587 * background.green() + 114 * background.blue()) / 1000;
    return brightness < 128 ? QColor(Qt::white) : QColor(Qt::black);
}

// Paints an entry of the colour list in its own colour with its name in a contrasting one. The
// colour stays visible when the entry is selected: the selection is shown by a frame instead of the
// style's highlight, which would hide the very colour being picked.
class ColorItemDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Draws everything itself from the item's roles (background brush, foreground brush, text), so
    // only the colours FillColorList set appear.
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override {
        // save/restore keeps this pen, font and brush from leaking into the list's other painting.
        painter->save();
        painter->fillRect(option.rect, index.data(Qt::BackgroundRole).value<QBrush>());
        painter->setPen(index.data(Qt::ForegroundRole).value<QBrush>().color());
        painter->setFont(option.font);
        // Keeps the text 3 pixels clear of the left and right edges.
        painter->drawText(option.rect.adjusted(3, 0, -3, 0), Qt::AlignLeft | Qt::AlignVCenter,
                          index.data(Qt::DisplayRole).toString());
        if (option.state & QStyle::State_Selected) {
            // Black outside, white inside: visible on light and dark colours alike.
            painter->setPen(Qt::black);
            // A one-pixel pen draws a rectangle one pixel wider and taller than its size, so the
            // sizes shrink by 1 to keep the outer frame inside the item. The inner frame shrinks
            // by 2 to sit one pixel within it.
            painter->drawRect(option.rect.adjusted(0, 0, -1, -1));
            painter->setPen(Qt::white);
            painter->drawRect(option.rect.adjusted(1, 1, -2, -2));
        }
        painter->restore();
    }
};

QLabel *Named(QLabel *label, const char *name) {
    label->setObjectName(name);
    return label;
}

// Auto-default is off, so Enter in this dialog reaches only the button marked default (OK), never
// one of these.
QPushButton *Button(const char *text, const char *name, QWidget *parent) {
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
}

} // namespace

// Only lays out and wires the widgets; the model, table and preview are set up by FormCreate at
// the end.
TColorModelEditorForm::TColorModelEditorForm(app::Dialogs &dialogs, QWidget *parent)
    : QDialog(parent), dialogs_(dialogs) {
    setObjectName("ColorModelEditorForm");
    setWindowTitle("Color Editor");
    setModal(false);

    memColors = new QPlainTextEdit(this);
    memColors->setObjectName("memColors");
    memColors->setLineWrapMode(QPlainTextEdit::NoWrap);
    // The memo and the list get the same fixed size, so the two columns line up beside the Add
    // button.
    memColors->setFixedSize(180, 260);
    Label3 = Named(new QLabel("Color Model Editor", this), "Label3");
    Label3->setBuddy(memColors);

    lbColors = new QListWidget(this);
    lbColors->setObjectName("lbColors");
    lbColors->setSelectionMode(QAbstractItemView::SingleSelection);
    // The list owns the delegate as its parent.
    lbColors->setItemDelegate(new ColorItemDelegate(lbColors));
    lbColors->setFixedSize(180, 260);
    Label4 = Named(new QLabel("Color Selector", this), "Label4");
    Label4->setBuddy(lbColors);

    btnAdd = Button("<< Add", "btnAdd", this);
    btnDefault = Button("Default", "btnDefault", this);
    btnSave = Button("Save...", "btnSave", this);
    btnLoad = Button("Load...", "btnLoad", this);
    btnOK = Button("OK", "btnOK", this);
    btnOK->setDefault(true);

    GroupBox1 = new QGroupBox("Preview", this);
    GroupBox1->setObjectName("GroupBox1");
    PreviewImage = Named(new QLabel(GroupBox1), "PreviewImage");
    PreviewImage->setFixedSize(PreviewWidth, PreviewHeight);
    Label1 = Named(new QLabel("0%", GroupBox1), "Label1");
    Label2 = Named(new QLabel("100%", GroupBox1), "Label2");

    auto *memoColumn = new QVBoxLayout;
    memoColumn->addWidget(Label3);
    memoColumn->addWidget(memColors);

    auto *addColumn = new QVBoxLayout;
    addColumn->addStretch();
    addColumn->addWidget(btnAdd);
    addColumn->addStretch();

    auto *listColumn = new QVBoxLayout;
    listColumn->addWidget(Label4);
    listColumn->addWidget(lbColors);

    auto *editors = new QHBoxLayout;
    editors->addLayout(memoColumn);
    editors->addLayout(addColumn);
    editors->addLayout(listColumn);

    // The labels sit under the ends of the strip, not of the group box.
    auto *strip = new QGridLayout;
    // The strip spans both grid columns; the 0% and 100% labels take one column each under its two
    // ends.
    strip->addWidget(PreviewImage, 0, 0, 1, 2);
    strip->addWidget(Label1, 1, 0, Qt::AlignLeft);
    strip->addWidget(Label2, 1, 1, Qt::AlignRight);
    auto *preview = new QHBoxLayout(GroupBox1);
    preview->addStretch();
    preview->addLayout(strip);
    preview->addStretch();

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btnDefault);
    buttons->addWidget(btnLoad);
    buttons->addWidget(btnSave);
    buttons->addStretch();
    buttons->addWidget(btnOK);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(editors);
    layout->addWidget(GroupBox1);
    layout->addLayout(buttons);
    // SetFixedSize makes the dialog exactly as large as its layout, and the window hint asks
    // Windows for a border that cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);

    // This must be connected before FormCreate, whose SetDefaultModel relies on textChanged to
    // build the gradient and draw the preview.
    connect(memColors, &QPlainTextEdit::textChanged, this, &TColorModelEditorForm::memColorsChange);
    connect(btnAdd, &QPushButton::clicked, this, &TColorModelEditorForm::btnAddClick);
    connect(btnDefault, &QPushButton::clicked, this, &TColorModelEditorForm::btnDefaultClick);
    connect(btnLoad, &QPushButton::clicked, this, &TColorModelEditorForm::btnLoadClick);
    connect(btnSave, &QPushButton::clicked, this, &TColorModelEditorForm::btnSaveClick);
    connect(btnOK, &QPushButton::clicked, this, &TColorModelEditorForm::btnOKClick);

    FormCreate();
}

void TColorModelEditorForm::FormCreate() {
    // The image must exist before anything can call DrawPreview, and the signal connected in the
    // constructor can already do that.
    FPreview = QImage(PreviewWidth, PreviewHeight, QImage::Format_ARGB32);
    FPreview.fill(QColor(Qt::black));
    PreviewImage->setPixmap(QPixmap::fromImage(FPreview));

    // At this point the memo is still empty, so the gradient is parsed from no lines at all.
    output::StrToArrayColor32Gradient(MemoLines(), FGradient);
    // Set before the table is first filled. Whenever the table reports a new order, the gradient
    // fills it again.
    FGradientLUT.OnOrderChanged = [this] { LookupTableChanged(); };
    FGradient.FillColorLookUpTable(FGradientLUT);
    FillColorList();
    SetDefaultModel();
    DrawPreview();
}

void TColorModelEditorForm::LookupTableChanged() {
    FGradient.FillColorLookUpTable(FGradientLUT);
}

// Example: "a\nb\n" splits into "a", "b", "" and loses the last part, giving 2 lines. A lone "\n"
// gives one empty line, and "" gives none.
std::vector<std::string> TColorModelEditorForm::MemoLines() const {
    std::vector<std::string> lines;
    const QString text = memColors->toPlainText();
    if (text.isEmpty())
        return lines;
    QStringList parts = text.split('\n');
    if (parts.size() > 1 && parts.back().isEmpty())
        parts.removeLast();
    for (const QString &line : parts)
        lines.push_back(line.toStdString());
    return lines;
}

// Joins without a trailing break, so MemoLines reads back exactly these lines.
void TColorModelEditorForm::SetMemoLines(const std::vector<std::string> &lines) {
    QStringList parts;
    for (const std::string &line : lines)
        parts << QString::fromStdString(line);
    memColors->setPlainText(parts.join('\n')); // runs memColorsChange
}

void TColorModelEditorForm::memColorsChange() {
    // The order matters: the table is filled from the freshly parsed gradient, and the preview
    // reads only the table.
    output::StrToArrayColor32Gradient(MemoLines(), FGradient);
    FGradient.FillColorLookUpTable(FGradientLUT);
    DrawPreview();
}

void TColorModelEditorForm::FillColorList() {
    lbColors->clear();
    // The list's row order follows the order of output::Color32Names.
    for (const output::TColor32Name &entry : output::Color32Names) {
        // The length is passed explicitly, so the name need not end in a null character.
        auto *item = new QListWidgetItem(
            QString::fromUtf8(entry.Name.data(), static_cast<qsizetype>(entry.Name.size())));
        // Shown as the screen shows it: opaque, whatever the alpha byte says.
        const QColor background = QColor::fromRgb(entry.Color | 0xFF000000u);
        item->setBackground(background);
        item->setForeground(ContrastingTextColor(background));
        item->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        lbColors->addItem(item);
    }
}

void TColorModelEditorForm::SetDefaultModel() {
    SetMemoLines(output::DefaultColorModel());
}

void TColorModelEditorForm::DrawPreview() {
    // Only the preview image is cleared; the list and the memo are untouched.
    FPreview.fill(QColor(Qt::white));
    const int w = FPreview.width(), h = FPreview.height();
    {
        // The painter lives in this inner scope, so it has finished with the image before the
        // image becomes a pixmap.
        QPainter p(&FPreview);
        // Column x takes the table entry nearest x / (w - 1): the left edge is offset 0 and
        // the right edge offset 1. Drawn over white, so translucent stops show as such.
        for (int x = 0; x < w; ++x) {
            // With w = 360, x = 180 gives t = 180 / 359, about 0.501. A strip one pixel wide uses
            // t = 0 instead of dividing by zero.
            const double t = w > 1 ? static_cast<double>(x) / (w - 1) : 0.0;
            // lround picks the nearest entry: t = 0 reads entry 0 and t = 1 reads entry Mask().
            const auto index = static_cast<std::size_t>(std::lround(t * FGradientLUT.Mask()));
            p.setPen(QColor::fromRgba(FGradientLUT[index]));
            p.drawLine(x, 0, x, h - 1);
        }
        p.setPen(Qt::black);
        p.setBrush(Qt::NoBrush);
        // The frame covers the outermost pixels, over the first and last colour columns.
        p.drawRect(0, 0, w - 1, h - 1);
    }
    PreviewImage->setPixmap(QPixmap::fromImage(FPreview));
}

void TColorModelEditorForm::btnAddClick() {
    const QList<QListWidgetItem *> selected = lbColors->selectedItems();
    if (selected.isEmpty())
        return;
    // The colour is added by the name shown in the list.
    const std::string name = selected.front()->text().toStdString();
    // Cancel yields the default "0", so a cancelled box still adds the colour at 0%.
    const std::string answer = dialogs_.InputBox("Offset", "Enter Color Offset (0..100)", "0");
    const std::optional<std::int32_t> value = support::TryStrToInt(answer);
    if (!value) {
        dialogs_.Error("'" + answer + "' is not a valid integer value");
        return;
    }
    // Values out of range are clamped rather than refused: 150 becomes 100 and -5 becomes 0.
    const int offset = std::clamp<std::int32_t>(*value, 0, 100);
    std::vector<std::string> lines = MemoLines();
    // For example "40% Red". SetMemoLines then redraws the gradient and the preview.
    lines.push_back(std::to_string(offset) + "% " + name);
    SetMemoLines(lines);
}

void TColorModelEditorForm::btnDefaultClick() {
    SetDefaultModel();
}

void TColorModelEditorForm::btnLoadClick() {
    const std::vector<std::string> files =
        dialogs_.OpenFiles("Open color model...", "Color Model|*.cmt");
    if (files.empty())
        return;
    std::vector<std::string> lines;
    try {
        // Only the first chosen file is read.
        lines = output::LoadColorModel(files.front());
    } catch (const std::exception &e) {
        dialogs_.Error(e.what()); // the memo keeps the model it had
        return;
    }
    // The loaded lines replace the memo and flow through memColorsChange like typed text.
    SetMemoLines(lines);
}

void TColorModelEditorForm::btnSaveClick() {
    const std::optional<std::string> path =
        dialogs_.SaveFile("Save color model...", "Color Model|*.cmt", "cmt");
    if (!path)
        return;
    // An existing file is replaced only after the user answers Yes.
    if (!app::MayOverwrite(dialogs_, *path))
        return;
    try {
        // Saves the memo's lines as written, not the parsed gradient.
        output::SaveColorModel(*path, MemoLines());
    } catch (const std::exception &e) {
        dialogs_.Error(e.what());
    }
}

void TColorModelEditorForm::btnOKClick() {
    // Hidden, not closed, so the same form and its model stay in use.
    hide();
    if (OnOK)
        OnOK();
}

} // namespace app
