/*
 * Shows the crystal's style entries as tree rows and uses the rows themselves as the editing
 * buffer. A click or slider move first changes a row's check state, background or opacity text;
 * updatePolyhedra then copies every leaf row into its entry and has the crystal apply the styles.
 * A leaf stores its index into the crystal's list, and fShownList holds the entry addresses seen
 * at build time, so EntryOf can tell whether that index still means the same entry. Handlers call
 * EnsureCurrent first and drop the action if it had to rebuild, because rebuilding deletes the
 * items they were given.
 */
#include "crystal/ui/TEditPolyhedraStyleDialog.h"

#include <QColorDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cmath>

#include "core/ui/DialogRunner.h"
#include "crystal/model/TAtom.h"
#include "crystal/model/TCoordinationShape.h"
#include "crystal/model/TCrystal.h"

namespace {

constexpr int kEntryRole = Qt::UserRole + 1; // index into the crystal's style list, -1 for a group

QString ElementName(int z)
{
    const char* s = ElementSymbolFor(z);
    return QString::fromLatin1(s ? s : "?");
}

// Components are limited to 0 to 1 for QColor. A stored 1.2 is shown as 1, and updatePolyhedra
// later writes that 1 back, since it takes the colour from the row.
QColor EntryColor(const TCoordinationShape& s)
{
    return QColor::fromRgbF(std::clamp(s.color.red, 0.0f, 1.0f), std::clamp(s.color.green, 0.0f, 1.0f),
                            std::clamp(s.color.blue, 0.0f, 1.0f));
}

// With three children, none checked gives unchecked, three give checked, and one or two give
// partial. Testing for zero first makes a childless group unchecked.
Qt::CheckState GroupState(QTreeWidgetItem* group)
{
    int checked = 0;
    for (int i = 0; i < group->childCount(); ++i)
        checked += group->child(i)->checkState(2) == Qt::Checked;
    return checked == 0 ? Qt::Unchecked : checked == group->childCount() ? Qt::Checked : Qt::PartiallyChecked;
}

} // namespace

// Draws the whole cell without calling the base class, so the selection highlight has to be
// painted here too.
void TPolyhedraTreeWidgetColumnDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                               const QModelIndex& index) const
{
    painter->save();
    if (option.state & QStyle::State_Selected) {
        const QPalette::ColorGroup group = option.state & QStyle::State_Active ? QPalette::Active : QPalette::Inactive;
        painter->fillRect(option.rect, option.palette.brush(group, QPalette::Highlight));
    }
    // The entry index is stored on column 0 only, hence the sibling lookup. Group rows carry -1
    // and get no swatch.
    const bool leaf = index.siblingAtColumn(0).data(kEntryRole).toInt() >= 0;
    if (leaf) {
        const QRect swatch = option.rect.adjusted(4, 4, -4, -4);
        painter->fillRect(swatch, index.data(Qt::BackgroundRole).value<QBrush>().color());
        painter->setPen(Qt::black);
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(swatch);
    }
    painter->restore();
}

void TPolyhedraDisplayWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // A one-pixel outline from drawRect reaches one pixel past the rectangle's width and height.
    // Shrinking by one keeps the right and bottom edges visible: a 160 pixel widget uses 159 and
    // paints pixels 0 to 159.
    const QRect r = rect().adjusted(0, 0, -1, -1);
    p.fillRect(r, shape ? Qt::black : Qt::white);
    p.setPen(Qt::black);
    p.drawRect(r);
    if (shape)
        shape->DrawIcon(&p, r);
}

TEditPolyhedraStyleDialog::TEditPolyhedraStyleDialog(TCrystal* crystal, QWidget* parent)
    : QDialog(parent), fCrystal(crystal)
{
    setWindowTitle(QStringLiteral("Polyhedra Editor for ") + QString::fromLatin1(crystal ? crystal->name : ""));
    auto* h = new QHBoxLayout(this);
    fTree = new QTreeWidget(this);
    fTree->setObjectName(QStringLiteral("sites"));
    fTree->setColumnCount(5);
    fTree->setHeaderLabels({QStringLiteral("Site"), QStringLiteral("Coordination"), QStringLiteral("Show"),
                            QStringLiteral("Color"), QStringLiteral("Opacity")});
    const int widths[5] = {100, 40, 40, 40, 40};
    for (int c = 0; c < 5; ++c)
        fTree->setColumnWidth(c, widths[c]);
    // The view does not take ownership of a column delegate, so the tree is made its parent to
    // have it deleted.
    fTree->setItemDelegateForColumn(3, new TPolyhedraTreeWidgetColumnDelegate(fTree));
    h->addWidget(fTree);
    auto* right = new QVBoxLayout;
    fPreview = new TPolyhedraDisplayWidget(this);
    fPreview->setObjectName(QStringLiteral("polyhedra"));
    fPreview->setFixedSize(160, 160);
    right->addWidget(fPreview);
    auto* sliderRow = new QHBoxLayout;
    auto* low = new QLabel(QStringLiteral("0"), this);
    low->setObjectName(QStringLiteral("label_2"));
    fSlider = new QSlider(Qt::Horizontal, this);
    fSlider->setObjectName(QStringLiteral("opacitySlider"));
    // Hundredths, so that a shown opacity reads back exactly.
    fSlider->setRange(0, 100);
    fSlider->setTickPosition(QSlider::TicksBelow);
    fSlider->setTickInterval(10);
    auto* high = new QLabel(QStringLiteral("1"), this);
    high->setObjectName(QStringLiteral("label_3"));
    sliderRow->addWidget(low);
    sliderRow->addWidget(fSlider);
    sliderRow->addWidget(high);
    right->addLayout(sliderRow);
    auto* caption = new QLabel(QStringLiteral("Opacity"), this);
    caption->setObjectName(QStringLiteral("label"));
    right->addWidget(caption, 0, Qt::AlignHCenter);
    right->addStretch();
    auto* dismiss = new QPushButton(QStringLiteral("Dismiss"), this);
    dismiss->setObjectName(QStringLiteral("dismissButton"));
    right->addWidget(dismiss, 0, Qt::AlignRight);
    h->addLayout(right);
    connect(fTree, &QTreeWidget::itemClicked, this, &TEditPolyhedraStyleDialog::itemClicked);
    connect(fSlider, &QSlider::valueChanged, this, &TEditPolyhedraStyleDialog::opacityChanged);
    connect(dismiss, &QPushButton::clicked, this, &TEditPolyhedraStyleDialog::dismissEditPolyhedra);
    BuildTree();
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

// The crystal's pointer is cleared only if it still refers to this window. After DetachCrystal
// fCrystal is null and the crystal is not touched at all.
TEditPolyhedraStyleDialog::~TEditPolyhedraStyleDialog()
{
    if (fCrystal && fCrystal->polyhedraStyleWindow == this)
        fCrystal->polyhedraStyleWindow = nullptr;
}

void TEditPolyhedraStyleDialog::BuildTree()
{
    // Stays false when there is no crystal, so itemClicked and opacityChanged do nothing on the
    // empty tree.
    fReady = false;
    fTree->clear();
    // clear() has just deleted the items, and the preview may point to an entry the crystal has
    // replaced, so both pointers are dropped before anything can use them.
    fLastClicked = nullptr;
    fPreview->shape = nullptr;
    fShownList.clear();
    if (!fCrystal)
        return;
    const auto& list = fCrystal->polyhedraStyles;
    // These addresses are only compared, never dereferenced, so they may outlive the entries they
    // came from.
    for (const auto& s : list)
        fShownList.push_back(s.get());
    // Central elements in order of first appearance. For entries with centres 14, 8, 14 this holds
    // 14, 8, and the group for 14 gets entries 0 and 2; each leaf keeps its list index, not its
    // row position.
    std::vector<int> centres;
    for (const auto& s : list)
        if (std::find(centres.begin(), centres.end(), s->centralAtomicNumber) == centres.end())
            centres.push_back(s->centralAtomicNumber);
    QTreeWidgetItem* firstLeaf = nullptr;
    auto makeLeaf = [&](int index) {
        const TCoordinationShape& s = *list[std::size_t(index)];
        auto* leaf = new QTreeWidgetItem;
        leaf->setText(0, ElementName(s.centralAtomicNumber) + QLatin1Char('-') + ElementName(s.ligandAtomicNumber));
        leaf->setText(1, QString::asprintf("%d", int(s.vertices.size())));
        leaf->setTextAlignment(1, Qt::AlignCenter);
        leaf->setCheckState(2, s.shown ? Qt::Checked : Qt::Unchecked);
        leaf->setBackground(3, EntryColor(s));
        // This text is also the value read back by updatePolyhedra, so two decimals are the
        // precision kept: 0.333 becomes 0.33 at the next update, whichever row caused it.
        leaf->setText(4, QString::asprintf("%0.2f", s.opacity));
        leaf->setTextAlignment(4, Qt::AlignCenter);
        leaf->setData(0, kEntryRole, index);
        if (!firstLeaf)
            firstLeaf = leaf;
        return leaf;
    };
    for (int z : centres) {
        std::vector<int> members;
        for (int i = 0; i < int(list.size()); ++i)
            if (list[std::size_t(i)]->centralAtomicNumber == z)
                members.push_back(i);
        // A central element with a single entry gets a top-level leaf and no group.
        // updatePolyhedra depends on this: it takes a top-level item without children for a leaf.
        if (members.size() == 1) {
            fTree->addTopLevelItem(makeLeaf(members[0]));
            continue;
        }
        auto* group = new QTreeWidgetItem;
        group->setText(0, ElementName(z));
        group->setData(0, kEntryRole, -1);
        group->setFlags(group->flags() | Qt::ItemIsUserCheckable);
        fTree->addTopLevelItem(group);
        for (int i : members)
            group->addChild(makeLeaf(i));
        group->setExpanded(true);
        // Must follow the adding of the children, whose check states it sums up. The items are not
        // auto-tristate, so group and children are kept in step by hand, here and in itemClicked.
        group->setCheckState(2, GroupState(group));
    }
    fReady = true;
    if (firstLeaf) {
        fPreview->shape = EntryOf(firstLeaf);
        fPreview->update();
        fTree->setCurrentItem(firstLeaf);
        // Counts the first leaf as already clicked, so a single click on its swatch opens the
        // colour chooser.
        fLastClicked = firstLeaf;
        SetSliderQuietly(firstLeaf);
    }
}

// Returns false both without a crystal and after a rebuild. In either case the caller must stop:
// any item pointer it held before a rebuild has been deleted.
bool TEditPolyhedraStyleDialog::EnsureCurrent()
{
    if (!fCrystal)
        return false;
    const auto& list = fCrystal->polyhedraStyles;
    // Sizes are compared first, which also keeps the index within both lists in the loop below.
    bool same = list.size() == fShownList.size();
    for (std::size_t i = 0; same && i < list.size(); ++i)
        same = list[i].get() == fShownList[i];
    if (!same)
        BuildTree();
    return same;
}

// Compares the address at the stored index with the one recorded at build time, so an entry
// replaced at the same position gives null instead of receiving another row's settings.
TCoordinationShape* TEditPolyhedraStyleDialog::EntryOf(QTreeWidgetItem* item) const
{
    if (!item || !fCrystal)
        return nullptr;
    const int index = item->data(0, kEntryRole).toInt();
    const auto& list = fCrystal->polyhedraStyles;
    if (index < 0 || index >= int(list.size()) || index >= int(fShownList.size()) ||
        list[std::size_t(index)].get() != fShownList[std::size_t(index)])
        return nullptr;
    return list[std::size_t(index)].get();
}

void TEditPolyhedraStyleDialog::SetSliderQuietly(QTreeWidgetItem* leaf)
{
    // Showing a row's opacity is no edit of it.
    const QSignalBlocker block(fSlider);
    // Rounded because the product can fall just short: 0.29 times 100 is 28.999999999999996 as a
    // double, which truncation would turn into 28.
    fSlider->setValue(int(std::lround(leaf->text(4).toDouble() * 100.0)));
}

// The crystal may have replaced its list while the dialog was hidden, so the rows are checked
// before they appear.
void TEditPolyhedraStyleDialog::showEvent(QShowEvent* event)
{
    EnsureCurrent();
    QDialog::showEvent(event);
}

void TEditPolyhedraStyleDialog::itemClicked(QTreeWidgetItem* item, int column)
{
    if (!fReady || !item || !EnsureCurrent())
        return;
    TCoordinationShape* entry = EntryOf(item);
    if (fPreview->shape != entry) {
        fPreview->shape = entry;
        fPreview->update();
    }
    // opacityChanged works on the current item. Making a group current therefore turns slider
    // moves into no-ops, as EntryOf gives null for it.
    fTree->setCurrentItem(item);
    if (entry) {
        SetSliderQuietly(item);
        if (column == 2) {
            // Qt has already toggled the box when itemClicked arrives, so the group's state is
            // computed from the new value.
            if (QTreeWidgetItem* group = item->parent())
                group->setCheckState(2, GroupState(group));
            updatePolyhedra();
        } else if (column == 3 && item == fLastClicked) {
            // Reached only if this row was also the last one clicked; the first click on another
            // row's swatch just selects that row.
            QColorDialog chooser(item->background(3).color(), this);
            if (RunModalDialog(&chooser) == QDialog::Accepted) {
                item->setBackground(3, chooser.currentColor());
                fPreview->update();
            }
            update();
            updatePolyhedra();
        }
    } else if (column == 2) {
        // A partial state is no choice: a click makes it all or nothing.
        Qt::CheckState state = item->checkState(2);
        if (state == Qt::PartiallyChecked) {
            state = Qt::Checked;
            item->setCheckState(2, state);
        }
        // The children take the group's own state, so the group needs no recomputing with
        // GroupState afterwards.
        for (int i = 0; i < item->childCount(); ++i)
            item->child(i)->setCheckState(2, state);
        updatePolyhedra();
    }
    // Set last, because the colour branch above compares the item with the previous click.
    fLastClicked = item;
}

void TEditPolyhedraStyleDialog::opacityChanged(int value)
{
    if (!fReady || !EnsureCurrent())
        return;
    QTreeWidgetItem* item = fTree->currentItem();
    if (!EntryOf(item))
        return;
    // Slider position 35 becomes "0.35", the form updatePolyhedra parses.
    item->setText(4, QString::asprintf("%0.2f", value / 100.0));
    // update() only schedules a repaint, so the preview is drawn after updatePolyhedra has stored
    // the new value in the entry.
    fPreview->update();
    updatePolyhedra();
}

// Writes all leaf rows, not just the edited one, so a group click that changed several children
// needs a single call.
void TEditPolyhedraStyleDialog::updatePolyhedra()
{
    if (!EnsureCurrent())
        return;
    QList<QTreeWidgetItem*> leaves;
    for (int i = 0; i < fTree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* top = fTree->topLevelItem(i);
        if (top->childCount() == 0)
            leaves << top;
        for (int j = 0; j < top->childCount(); ++j)
            leaves << top->child(j);
    }
    for (QTreeWidgetItem* leaf : leaves) {
        TCoordinationShape* s = EntryOf(leaf);
        if (!s)
            continue;
        const QColor c = leaf->background(3).color();
        // Alpha is fixed at 1; transparency travels separately in the opacity member.
        s->color = TRGBAColor{float(c.redF()), float(c.greenF()), float(c.blueF()), 1.0f};
        s->shown = leaf->checkState(2) == Qt::Checked;
        s->opacity = leaf->text(4).toFloat();
    }
    fCrystal->ApplyPolyhedraStyles();
    fCrystal->Invalidate();
    if (parentWidget())
        parentWidget()->update();
    raise();
}

void TEditPolyhedraStyleDialog::dismissEditPolyhedra() { hide(); }

// Returns null when the object is null or not a TCrystal, or when it has no polyhedra styles, so
// the caller must check. The crystal's polyhedraStyleWindow is not set here.
TCrystalLinkedWindow* MakePolyhedraStyleDialog(TCrystalObject* crystal, QWidget* parent)
{
    auto* x = dynamic_cast<TCrystal*>(crystal);
    if (!x || x->polyhedraStyles.empty())
        return nullptr;
    auto* dialog = new TEditPolyhedraStyleDialog(x, parent);
    dialog->setWindowFlag(Qt::Window);
    return dialog;
}
