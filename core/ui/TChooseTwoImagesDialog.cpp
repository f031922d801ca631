/*
 * Builds a form with two drop-down lists and fills both with the same image windows, taken from a
 * source function installed beforehand. The windows are read once, in the constructor, and kept in
 * fCandidates, whose index matches the row in either list. GetChosenWindows relies on that match
 * to turn the current rows back into window pointers. The dialog borrows these pointers and never
 * deletes the windows.
 */
#include "core/ui/TChooseTwoImagesDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// Held in a function static, so it is constructed on first use and can be installed at any point
// of program start.
TImageWindowSource& Source()
{
    static TImageWindowSource source;
    return source;
}

QComboBox* AddRow(QWidget* parent, QVBoxLayout* column, const char* layoutName, const char* labelName,
                  const char* text, const char* listName)
{
    auto* row = new QHBoxLayout();
    row->setObjectName(QString::fromLatin1(layoutName));
    auto* label = new QLabel(QString::fromLatin1(text), parent);
    label->setObjectName(QString::fromLatin1(labelName));
    auto* list = new QComboBox(parent);
    list->setObjectName(QString::fromLatin1(listName));
    list->setMinimumWidth(270);
    QFont font = list->font();
    font.setPointSize(8);
    list->setFont(font);
    row->addWidget(label);
    row->addWidget(list);
    // The column layout takes over the row layout, while the label and list belong to parent.
    column->addLayout(row);
    return list;
}

} // namespace

// Replaces the earlier source. Dialogs already built keep their lists, and an empty function makes
// later ones come up with empty lists.
void SetImageWindowSource(TImageWindowSource source) { Source() = std::move(source); }

TChooseTwoImagesDialog::TChooseTwoImagesDialog(QWidget* parent) : QDialog(parent)
{
    // The form must exist first, since FillLists adds rows to the combo boxes created there.
    BuildForm();
    FillLists(nullptr, nullptr);
}

TChooseTwoImagesDialog::TChooseTwoImagesDialog(TImageWindow* first, TImageWindow* second, QWidget* parent)
    : QDialog(parent)
{
    BuildForm();
    FillLists(first, second);
}

TChooseTwoImagesDialog::~TChooseTwoImagesDialog() = default;

void TChooseTwoImagesDialog::BuildForm()
{
    setObjectName(QStringLiteral("TChooseTwoImagesDialog"));
    setWindowTitle(QStringLiteral("Dialog"));
    // The children sit at fixed coordinates without an outer layout, so the size is fixed to
    // match.
    setFixedSize(352, 161);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("buttonBox"));
    buttons->setGeometry(0, 120, 341, 32);
    buttons->setOrientation(Qt::Horizontal);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    fPrompt = new QLabel(this);
    fPrompt->setObjectName(QStringLiteral("prompt"));
    fPrompt->setGeometry(14, 14, 321, 16);

    auto* layoutWidget = new QWidget(this);
    layoutWidget->setObjectName(QStringLiteral("layoutWidget"));
    layoutWidget->setGeometry(9, 44, 329, 64);
    auto* column = new QVBoxLayout(layoutWidget);
    column->setObjectName(QStringLiteral("verticalLayout"));
    column->setContentsMargins(0, 0, 0, 0);
    fFirst = AddRow(layoutWidget, column, "horizontalLayout", "label", "Image 1", "firstImage");
    fSecond = AddRow(layoutWidget, column, "horizontalLayout_2", "label_2", "Image 2", "secondImage");
}

// Appends without clearing, so it is meant to run once per dialog.
void TChooseTwoImagesDialog::FillLists(TImageWindow* first, TImageWindow* second)
{
    int firstIndex = -1, secondIndex = -1;
    const std::vector<TImageWindowEntry> entries = Source() ? Source()() : std::vector<TImageWindowEntry>{};
    for (const TImageWindowEntry& e : entries) {
        // Skipped entries get no row, so positions count offered windows: with kinds 'imag',
        // 'text', 'simg' the third entry lands in row 1.
        if (!e.window || (e.imageKind != 'imag' && e.imageKind != 'simg'))
            continue;
        // Taken before the append, when the size is still the row this entry is about to get. The
        // first match wins if a window is listed twice.
        if (first && e.window == first && firstIndex < 0)
            firstIndex = int(fCandidates.size());
        if (second && e.window == second && secondIndex < 0)
            secondIndex = int(fCandidates.size());
        fCandidates.append(e.window);
        fFirst->addItem(e.title);
        fSecond->addItem(e.title);
    }
    if (!fCandidates.isEmpty()) {
        fFirst->setCurrentIndex(firstIndex < 0 ? 0 : firstIndex);
        fSecond->setCurrentIndex(secondIndex < 0 ? 0 : secondIndex);
    }
    fFirst->update();
    fSecond->update();
}

void TChooseTwoImagesDialog::SetPrompt(const char* text) { fPrompt->setText(QString::fromUtf8(text ? text : "")); }

void TChooseTwoImagesDialog::GetChosenWindows(TImageWindow** first, TImageWindow** second) const
{
    auto at = [this](const QComboBox* list) -> TImageWindow* {
        const int i = list->currentIndex();
        // An empty combo box reports index -1, which gives null here.
        return i >= 0 && i < fCandidates.size() ? fCandidates[i] : nullptr;
    };
    if (first)
        *first = at(fFirst);
    if (second)
        *second = at(fSecond);
}
