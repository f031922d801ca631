/*
 * Shows a crystal's atoms as a tree of element, site and atom rows and writes show, colour and
 * radius edits straight into the crystal's atom array. The constructor groups the atoms and builds
 * the rows once; each atom row holds an index into that array, so the array must keep its place
 * and order while the window uses it. A click or a finished radius edit finds its atoms with
 * AtomsUnder, changes them, brings related rows into line and ends in CrystalChanged. Code that
 * fills rows blocks the tree's signals, since itemChanged would otherwise run the radius handler.
 */
#include "crystal/ui/TSiteBrowser.h"

#include "core/Alerts.h"
#include "crystal/ui/CrystalNumberFields.h"

#include <QColorDialog>
#include <functional>
#include <QHeaderView>
#include <QPainter>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/DrawingHelpers.h"
#include "core/ui/DialogRunner.h"
#include "crystal/model/TAtom.h"
#include "crystal/model/TCrystal.h"

namespace {

constexpr int kAtomRole = Qt::UserRole + 1;  // atom index, -1 for a group row
// The kind steers the handlers: 2 ends the recursion in AtomsUnder, and 0 sends a new radius down
// to the rows below.
constexpr int kKindRole = Qt::UserRole + 2;  // 0 element, 1 site, 2 atom
// The TAtom::state of a hidden atom. Any other state counts as shown, and showing an atom writes
// 0.
constexpr int kHidden = 5;
constexpr int kUnknownElementRole = Qt::UserRole + 3;  // on column 2 of element and site rows of atomic number -1

QString SymbolOf(int z)
{
    const char* s = ElementSymbolFor(z);
    return QString::fromLatin1(s ? s : "?");
}

QColor ColorOf(const TAtom& a)
{
    QColor c;
    RGB16ToQColor(&a.color, &c);
    return c;
}

} // namespace

void TSiteBrowserColumnDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                       const QModelIndex& index) const
{
    // Each way out restores the painter, so the pen and brush set here do not carry over into the
    // next cell.
    painter->save();
    // The base class paint is not called, so the selection highlight has to be drawn here, before
    // the swatch goes on top.
    if (option.state & QStyle::State_Selected) {
        const QPalette::ColorGroup group = option.state & QStyle::State_Active ? QPalette::Active : QPalette::Inactive;
        painter->fillRect(option.rect, option.palette.brush(group, QPalette::Highlight));
    }
    if (index.data(kUnknownElementRole).toBool()) {  // no colour to show for an element not recognised
        painter->restore();
        return;
    }
    painter->setPen(Qt::black);
    painter->setBrush(Qt::NoBrush);
    // A cell 40 pixels wide gives a frame of 34 and a swatch of 28.
    const QRect frame = option.rect.adjusted(3, 3, -3, -3);
    painter->fillRect(frame, Qt::white);
    painter->drawRect(frame);
    const QRect swatch = frame.adjusted(3, 3, -3, -3);
    painter->fillRect(swatch, index.data(Qt::BackgroundRole).value<QBrush>().color());
    painter->drawRect(swatch);
    painter->restore();
}

TSiteBrowser::TSiteBrowser(TCrystalObject* crystal, QWidget* parent) : QDialog(parent), fCrystal(crystal)
{
    setWindowTitle(QStringLiteral("Site Properties: ") + QString::fromLatin1(crystal ? crystal->name : ""));
    auto* v = new QVBoxLayout(this);
    fTree = new QTreeWidget(this);
    fTree->setObjectName(QStringLiteral("treeWidget"));
    fTree->setColumnCount(4);
    fTree->setHeaderLabels({QStringLiteral("Site"), QStringLiteral("Show"), QStringLiteral("Color"),
                            QStringLiteral("R[A]")});
    const int widths[4] = {100, 40, 40, 60};
    for (int c = 0; c < 4; ++c)
        fTree->setColumnWidth(c, widths[c]);
    for (int c = 1; c <= 3; ++c)
        fTree->headerItem()->setTextAlignment(c, Qt::AlignCenter);
    // The view does not take ownership of a column delegate, so the tree is made its parent and
    // deletes it.
    fTree->setItemDelegateForColumn(2, new TSiteBrowserColumnDelegate(fTree));
    fTree->setUniformRowHeights(true);
    fTree->setAlternatingRowColors(true);
    v->addWidget(fTree);
    setFixedSize(260, 400);
    if (parent)
        move(parent->width(), parent->y());
    connect(fTree, &QTreeWidget::itemClicked, this, &TSiteBrowser::itemClicked);
    connect(fTree, &QTreeWidget::itemDoubleClicked, this, &TSiteBrowser::onTreeWidgetItemDoubleClicked);
    connect(fTree, &QTreeWidget::itemChanged, this, &TSiteBrowser::onTreeWidgetItemTextChanged);

    // Only the pointer is taken, so edits land in the crystal's own atoms. Types 'crys' and 'xsec'
    // offer their basis atoms, 'spec' its atoms. With a null crystal or another type the pointer
    // stays null and the count 0.
    if (auto* x = dynamic_cast<TCrystal*>(crystal); x && (x->GetType() == 'crys' || x->GetType() == 'xsec')) {
        fAtoms = x->basisAtoms;
        fAtomCount = x->basisAtoms ? x->basisAtomCount : 0;
    } else if (crystal && crystal->GetType() == 'spec') {
        fAtoms = crystal->atoms;
        fAtomCount = crystal->atomCount;
    }
    fGroups = GroupAtomsBySite(fAtoms, fAtomCount);
    BuildTree();
}

TSiteBrowser::~TSiteBrowser()
{
    // Only this window's own link is cleared: if the crystal already points at another browser,
    // that pointer stays. After DetachCrystal fCrystal is null and the crystal is not touched.
    if (fCrystal && fCrystal->siteBrowser == this)
        fCrystal->siteBrowser = nullptr;
}

void TSiteBrowser::BuildTree()
{
    const QSignalBlocker block(fTree);
    fTree->clear();
    auto atomRow = [this](int index) {
        const TAtom& a = fAtoms[index];
        auto* row = new QTreeWidgetItem;
        // The length is bounded by kLabelSize, so a label that fills its array needs no
        // terminator.
        row->setText(0, SymbolOf(a.atomicNumber) + QString::fromLatin1(a.label, int(qstrnlen(a.label, TAtom::kLabelSize))));
        row->setData(0, kAtomRole, index);
        row->setData(0, kKindRole, 2);
        row->setFlags(row->flags() | Qt::ItemIsEditable | Qt::ItemIsUserCheckable);
        row->setCheckState(1, a.state == kHidden ? Qt::Unchecked : Qt::Checked);
        row->setBackground(2, ColorOf(a));
        row->setText(3, QString::asprintf("%0.3f", a.radius));
        for (int c = 1; c <= 3; ++c)
            row->setTextAlignment(c, Qt::AlignCenter);
        return row;
    };
    for (const TSiteElementGroup& g : fGroups) {
        const TAtom& first = fAtoms[g.sites.front().atoms.front()];
        auto* element = new QTreeWidgetItem;
        element->setText(0, SymbolOf(g.element));
        // A group row keeps the index of its first atom, from which AtomPropertiesChanged later
        // takes the row's colour.
        element->setData(0, kAtomRole, g.sites.front().atoms.front());
        element->setData(0, kKindRole, 0);
        element->setFlags(element->flags() | Qt::ItemIsEditable | Qt::ItemIsUserCheckable);
        element->setBackground(2, ColorOf(first));
        element->setText(3, QString::asprintf("%0.3f", first.radius));
        // Only element and site rows get this mark. An atom row has no value for it, which reads
        // as false, so atom rows still take clicks.
        element->setData(2, kUnknownElementRole, g.element == -1);
        QFont bold = element->font(0);
        bold.setBold(true);
        element->setFont(0, bold);
        element->setFont(3, bold);
        for (int c = 1; c <= 3; ++c)
            element->setTextAlignment(c, Qt::AlignCenter);
        fTree->addTopLevelItem(element);
        // With one site the site level is left out: 4 atoms on one site become 4 atom rows
        // directly under the element, while sites of 4 and 8 atoms become 2 site rows with 4 and 8
        // children.
        if (g.sites.size() == 1) {
            for (int i : g.sites.front().atoms)
                element->addChild(atomRow(i));
        } else {
            for (const TSiteGroup& s : g.sites) {
                auto* site = new QTreeWidgetItem;
                site->setText(0, SymbolOf(g.element) + QString::fromStdString(s.shownLabel));
                site->setData(0, kAtomRole, s.atoms.front());
                site->setData(0, kKindRole, 1);
                // A site row can be ticked and coloured but not edited, so a double-click on its
                // radius stops at the flag test. Its radius cell starts empty.
                site->setFlags((site->flags() | Qt::ItemIsUserCheckable) & ~Qt::ItemIsEditable);
                site->setBackground(2, ColorOf(fAtoms[s.atoms.front()]));
                site->setData(2, kUnknownElementRole, g.element == -1);
                element->addChild(site);
                for (int i : s.atoms)
                    site->addChild(atomRow(i));
                // The tick is worked out from the atom rows below, so these must be added first.
                // The element's own tick follows once all its sites are in place.
                DeriveShowState(site);
            }
        }
        DeriveShowState(element);
    }
}

void TSiteBrowser::AtomPropertiesChanged()
{
    // Each row shows the colour of its first atom.
    const QSignalBlocker block(fTree);
    // Group and atom rows are treated alike, as both hold an atom index. The range test passes
    // over a row whose index lies outside the array.
    std::function<void(QTreeWidgetItem*)> refresh = [&](QTreeWidgetItem* row) {
        const int i = row->data(0, kAtomRole).toInt();
        if (i >= 0 && i < fAtomCount)
            row->setBackground(2, ColorOf(fAtoms[i]));
        for (int k = 0; k < row->childCount(); ++k)
            refresh(row->child(k));
    };
    for (int k = 0; k < fTree->topLevelItemCount(); ++k)
        refresh(fTree->topLevelItem(k));
    update();
}

std::vector<TAtom*> TSiteBrowser::AtomsUnder(QTreeWidgetItem* item) const
{
    // Atoms are gathered depth first, in the order of the rows. The pointers lead into the
    // crystal's array, so writing through them edits the crystal. A null item gives an empty list.
    std::vector<TAtom*> out;
    if (!item)
        return out;
    if (item->data(0, kKindRole).toInt() == 2) {
        const int i = item->data(0, kAtomRole).toInt();
        if (i >= 0 && i < fAtomCount)
            out.push_back(&fAtoms[i]);
        return out;
    }
    for (int k = 0; k < item->childCount(); ++k)
        for (TAtom* a : AtomsUnder(item->child(k)))
            out.push_back(a);
    return out;
}

void TSiteBrowser::DeriveShowState(QTreeWidgetItem* item)
{
    if (!item || item->data(0, kKindRole).toInt() == 2)
        return;
    // Atoms are counted, not child rows: 2 shown of 3 give a partial tick, 3 of 3 a full one, and
    // none shown, or no atoms at all, an empty one.
    int shown = 0, all = 0;
    for (TAtom* a : AtomsUnder(item)) {
        ++all;
        shown += a->state != kHidden;
    }
    const QSignalBlocker block(fTree);
    item->setCheckState(1, shown == 0 ? Qt::Unchecked : shown == all ? Qt::Checked : Qt::PartiallyChecked);
}

void TSiteBrowser::CrystalChanged(bool properties)
{
    if (!fCrystal)
        return;
    // Runs after the atoms have been written. The hook sAtomPropertiesEdited may be unset, and it
    // is called for colours and radii but not for showing or hiding.
    fCrystal->UpdateAtomProperties(nullptr);
    fCrystal->Invalidate();
    if (properties && TCrystalObject::sAtomPropertiesEdited)
        TCrystalObject::sAtomPropertiesEdited(*fCrystal, fAtoms, fAtomCount);
}

void TSiteBrowser::itemClicked(QTreeWidgetItem* item, int column)
{
    if (!item || !fCrystal || fAtomCount == 0 || item->data(2, kUnknownElementRole).toBool())
        return;
    fTree->setCurrentItem(item);
    const int kind = item->data(0, kKindRole).toInt();
    // The colour chooser takes two clicks: the first on a new row only selects it, the next on the
    // same row opens the chooser. A click in another column also sets fLastClicked and so counts
    // as the first.
    if (column == 2 && item != fLastClicked) {
        fLastClicked = item;
        return;
    }
    const std::vector<TAtom*> under = AtomsUnder(item);
    if (column == 1) {
        Qt::CheckState state = item->checkState(1);
        // A click beside the box leaves a partial tick as it was. It is taken as a wish to show
        // the whole group, so 2 shown of 3 become 3 of 3.
        if (state == Qt::PartiallyChecked) {
            state = Qt::Checked;
            const QSignalBlocker block(fTree);
            item->setCheckState(1, state);
        }
        const bool show = state == Qt::Checked;
        // The state goes to every atom under the row, but inclusion is written only when the
        // clicked row is itself an atom row.
        for (TAtom* a : under) {
            a->state = show ? 0 : kHidden;
            if (kind == 2)
                a->inclusion = show ? 1.0f : 0.0f;
        }
        {
            const QSignalBlocker block(fTree);
            std::function<void(QTreeWidgetItem*)> down = [&](QTreeWidgetItem* r) {
                for (int k = 0; k < r->childCount(); ++k) {
                    r->child(k)->setCheckState(1, state);
                    down(r->child(k));
                }
            };
            down(item);
        }
        // Rows below simply copy the clicked state. Rows above may cover other atoms too, so their
        // ticks are counted afresh, from the nearest parent up to the element.
        for (QTreeWidgetItem* up = item->parent(); up; up = up->parent())
            DeriveShowState(up);
        CrystalChanged();
    } else if (column == 2) {
        QColorDialog chooser(item->background(2).color(), this);
        if (RunModalDialog(&chooser) == QDialog::Accepted) {
            const QColor chosen = chooser.currentColor();
            TRGB16Color c;
            QColorToRGB16(&chosen, &c);
            for (TAtom* a : under)
                a->color = c;
            const QSignalBlocker block(fTree);
            std::function<void(QTreeWidgetItem*)> paint = [&](QTreeWidgetItem* r) {
                r->setBackground(2, chosen);
                for (int k = 0; k < r->childCount(); ++k)
                    paint(r->child(k));
            };
            paint(item);
            // A parent whose only child was recoloured takes the same colour; with more children
            // it keeps the one it had.
            if (QTreeWidgetItem* parent = item->parent(); parent && parent->childCount() == 1)
                parent->setBackground(2, chosen);
            CrystalChanged(true);
        }
        // Accepted or not, the browser comes back to the front.
        update();
        raise();
        activateWindow();
    }
    fLastClicked = item;
}

void TSiteBrowser::onTreeWidgetItemDoubleClicked(QTreeWidgetItem* item, int column)
{
    if (!item || item->data(2, kUnknownElementRole).toBool())
        return;
    // On a fresh row the first click of the pair has already set fLastClicked, so a double-click
    // in the colour column opens the chooser.
    if (column != 3) {
        itemClicked(item, column);
        return;
    }
    if (!(item->flags() & Qt::ItemIsEditable))
        return;
    fLastClicked = item;
    // Set before the editor opens, because onTreeWidgetItemTextChanged takes a text only with this
    // flag set, for this row and column 3.
    fEditingRadius = true;
    fTree->editItem(item, 3);
}

void TSiteBrowser::onTreeWidgetItemTextChanged(QTreeWidgetItem* item, int column)
{
    // Changes in other columns raise the same signal and end here, so they cannot alter a radius.
    if (!fEditingRadius || item != fLastClicked || column != 3)
        return;
    fEditingRadius = false;
    double r = 0;
    if (!ReadCrystalNumber(item->text(3), r) || r < 0) {
        // Refused, never made 0: a typo would lose the radius and draw the atoms as points.
        const QString typed = item->text(3);
        const std::vector<TAtom*> atoms = AtomsUnder(item);
        const QSignalBlocker block(fTree);
        item->setText(3, atoms.empty() ? QString() : QString::asprintf("%.3f", atoms.front()->radius));
        ShowAlert(ImproperNumberText(typed));
        return;
    }
    // The cell shows three decimals, but the atoms get the number as it was read: 1.23456 shows as
    // 1.235 and is stored without that rounding.
    const QString text = QString::asprintf("%.3f", r);
    const QSignalBlocker block(fTree);
    item->setText(3, text);
    for (TAtom* a : AtomsUnder(item))
        a->radius = r;
    if (item->data(0, kKindRole).toInt() == 0) {
        std::function<void(QTreeWidgetItem*)> down = [&](QTreeWidgetItem* row) {
            // Site rows too: the element's new radius shows on every row under it.
            for (int k = 0; k < row->childCount(); ++k) {
                row->child(k)->setText(3, text);
                down(row->child(k));
            }
        };
        down(item);
    } else if (QTreeWidgetItem* parent = item->parent(); parent && parent->childCount() == 1) {
        parent->setText(3, text);
    }
    CrystalChanged(true);
}

TCrystalLinkedWindow* MakeSiteBrowser(TCrystalObject* crystal, QWidget* parent)
{
    // The window is neither shown nor entered in the crystal's siteBrowser here; both are left to
    // the caller.
    auto* browser = new TSiteBrowser(crystal, parent);
    browser->setWindowFlag(Qt::Window);
    return browser;
}
