/*
 * Lets the user edit a layered simulation's list of layers and the order in which they are
 * stacked. The two dialogs treat the simulation differently: the layers dialog changes it while
 * the user works and puts back a saved copy on Cancel, whereas the stacking dialog only reads the
 * layers and hands its sequence over after OK. In the stacking dialog the text field is the source
 * of truth: each change of it is parsed again into the sequence, the total thickness and the
 * drawing. The two Run functions at the end open the dialogs and pass the outcome on to the
 * document.
 */
#include "simulation/dialogs/LayerDialogs.h"

#include <algorithm>

#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalBlocker>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/Alerts.h"
#include "core/ui/DialogRunner.h"
#include "core/ui/NumberDialogs.h"
#include "simulation/dialogs/DialogFields.h"
#include "simulation/engine/TSimulationDocument.h"
#include "simulation/engine/layered/LayerStacking.h"
#include "simulation/engine/layered/TLayeredSimulation.h"

namespace layer_dialogs {

// Components outside 0 to 1 are clamped, so 1.2 is drawn as 1.0. The alpha of the layer colour is
// not carried over: the result is opaque.
QColor ToQColor(const TRGBAColor& c)
{
    return QColor::fromRgbF(std::clamp(c.red, 0.0f, 1.0f), std::clamp(c.green, 0.0f, 1.0f),
                            std::clamp(c.blue, 0.0f, 1.0f));
}

// The layer table of both dialogs: "#", path, thickness, colour swatch.
QTreeWidget* MakeLayerTable(QWidget* parent)
{
    auto* t = new QTreeWidget(parent);
    t->setObjectName(QStringLiteral("potentials"));
    QFont f = t->font();
    f.setPointSize(8);
    t->setFont(f);
    t->setIndentation(2);
    t->setRootIsDecorated(false);
    t->setHeaderLabels({QStringLiteral("#"), QStringLiteral("File Path"), QString::fromUtf8("\u2202z[\u00c5]"),
                        QStringLiteral("Color")});
    t->header()->setMinimumSectionSize(20);
    t->header()->setDefaultSectionSize(40);
    const int widths[] = {20, 292, 50, 40};
    for (int i = 0; i < 4; ++i)
        t->setColumnWidth(i, widths[i]);
    // A view does not take ownership of its delegate, so the table is made the delegate's parent
    // to have it deleted with the table.
    t->setItemDelegateForColumn(3, new TPotentialDisplayWidgetColumnDelegate(t));
    return t;
}

// Filling the table is no edit: it sends no change of its data.
void FillLayerTable(QTreeWidget* t, const TLayerList& list, bool editable)
{
    // Blocks the table's own signals until the function returns. Without it each setText below
    // would send itemChanged and reach updateSliceThickness() in the layers dialog.
    const QSignalBlocker quiet(t);
    t->clear();
    for (std::size_t i = 0; i < list.layers.size(); ++i) {
        const TLayer& layer = list.layers[i];
        auto* item = new QTreeWidgetItem(t);
        // Layers are numbered from 1 here and in the stacking sequence, while the list itself is
        // indexed from 0.
        item->setText(0, QString::number(i + 1));
        item->setText(1, QString::fromLatin1(layer.name));
        // TDefineLayersDialog::accept() reads this text back, so a thickness passes through three
        // decimals on OK: 3.14159 becomes 3.142.
        item->setText(2, QString::asprintf("%.3f", double(layer.thickness)));
        item->setBackground(3, QBrush(ToQColor(layer.color)));
        if (editable)
            item->setFlags(item->flags() | Qt::ItemIsEditable);
    }
}

QPushButton* Button(const char* name, const char* text, QWidget* parent)
{
    auto* b = new QPushButton(QString::fromLatin1(text), parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

} // namespace layer_dialogs

using namespace layer_dialogs;

// Draws the cell from its background brush alone, without calling the base class, so no text,
// focus frame or check mark appears in this column.
void TPotentialDisplayWidgetColumnDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                                  const QModelIndex& index) const
{
    // Filled before the swatch so that the highlight remains visible as a border around it.
    if (option.state & QStyle::State_Selected)
        painter->fillRect(option.rect, option.palette.highlight());
    if (index.model() && index.model()->hasChildren(index))
        return;
    // A cell of 40 by 20 pixels leaves a swatch of 32 by 12. At 8 pixels or less in either
    // direction nothing is left, and the cell stays without a swatch.
    const QRect swatch = option.rect.adjusted(4, 4, -4, -4);
    if (swatch.isEmpty())
        return;
    // The view uses one painter for many cells, so the pen and brush set here must not leak into
    // the next one.
    painter->save();
    painter->fillRect(swatch, index.data(Qt::BackgroundRole).value<QBrush>().color());
    painter->setPen(QPen(Qt::black, 1));
    painter->setBrush(Qt::NoBrush);
    // An outline drawn with a one pixel pen extends one pixel past the rectangle's width and
    // height; the reduction keeps it on the swatch's own edge.
    painter->drawRect(swatch.adjusted(0, 0, -1, -1));
    painter->restore();
}

// ---------------------------------------------------------------- layers

TDefineLayersDialog::TDefineLayersDialog(TLayeredSimulation& simulation, QWidget* parent)
    : QDialog(parent), fSimulation(simulation), fOriginal(simulation.Layers())
{
    setObjectName(QStringLiteral("TDefineLayersDialog"));
    setWindowTitle(QStringLiteral("Layers Info"));
    resize(438, 270);
    auto* box = new QGroupBox(QStringLiteral("Defined Potentials"), this);
    box->setObjectName(QStringLiteral("groupBox"));
    fTable = MakeLayerTable(box);
    auto* add = Button("addButton", "Add...", box);
    fDelete = Button("deleteButton", "Delete", box);
    // Delete needs a current row. itemClicked() enables the button and updatePotentialList()
    // disables it again.
    fDelete->setEnabled(false);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(add);
    buttons->addWidget(fDelete);
    buttons->addStretch();
    auto* inner = new QVBoxLayout(box);
    inner->addWidget(fTable);
    inner->addLayout(buttons);
    auto* ok = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    ok->setObjectName(QStringLiteral("buttonBox"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(box);
    layout->addWidget(ok);
    // The member fOriginal has already copied the layers at this point, before any slot can change
    // them.
    FillLayerTable(fTable, fSimulation.Layers(), true);
    connect(add, &QPushButton::clicked, this, &TDefineLayersDialog::addPotentialFile);
    connect(fDelete, &QPushButton::clicked, this, &TDefineLayersDialog::deletePotentialFile);
    connect(fTable, &QTreeWidget::itemClicked, this, &TDefineLayersDialog::itemClicked);
    // itemChanged is sent for a change of colour or alignment as well as for typed text, so the
    // slot has to cope with calls in which the thickness is the same.
    connect(fTable, &QTreeWidget::itemChanged, this, &TDefineLayersDialog::updateSliceThickness);
    connect(ok, &QDialogButtonBox::accepted, this, &TDefineLayersDialog::accept);
    connect(ok, &QDialogButtonBox::rejected, this, &TDefineLayersDialog::reject);
}

// The old items are deleted by the refill, so any item pointer taken before this call is invalid
// afterwards, and text typed but not yet stored is lost unless the caller saves it first.
void TDefineLayersDialog::updatePotentialList()
{
    FillLayerTable(fTable, fSimulation.Layers(), true);
    for (int i = 0; i < fTable->topLevelItemCount(); ++i)
        fTable->topLevelItem(i)->setTextAlignment(1, Qt::AlignCenter);
    fTable->setCurrentItem(nullptr);
    fDelete->setEnabled(false);
}

// Runs on each change of an item but looks at the current row only. Texts that are put back while
// no row is current therefore reach the table and not the simulation.
void TDefineLayersDialog::updateSliceThickness()
{
    QTreeWidgetItem* current = fTable->currentItem();
    if (!current)
        return;
    const int row = fTable->indexOfTopLevelItem(current);
    bool ok = false;
    const double t = LeadingNumber(current->text(2), &ok);
    // Anything else waits for OK, which names the layer.
    QString ignored;
    // The comparison is made in single precision, as the layer holds its thickness, so an
    // unchanged value does not touch the simulation.
    if (ok && row >= 0 && row < fSimulation.GetNumberOfLayers() &&
        float(t) != fSimulation.Layers().layers[std::size_t(row)].thickness)
        fSimulation.SetLayerThickness(row, float(t), ignored);
}

void TDefineLayersDialog::addPotentialFile()
{
    QSettings settings;
    const QString folder = settings.value(QStringLiteral("simulation/opendirectory")).toString();
    QFileDialog chooser(this, QStringLiteral("Choose a Potential File"), folder,
                        QStringLiteral("Structure Files (*.pout)"));
    chooser.setFileMode(QFileDialog::ExistingFile);
    chooser.setObjectName(QStringLiteral("choosePotentialFile"));
    if (RunModalDialog(&chooser) != QDialog::Accepted || chooser.selectedFiles().isEmpty())
        return;
    const QString path = chooser.selectedFiles().front();
    // The folder is remembered before the file is read, so the next chooser opens there even if
    // this file is refused.
    settings.setValue(QStringLiteral("simulation/opendirectory"), QFileInfo(path).absolutePath());
    // Counted before the new layer arrives: rows 0 to before - 1 are the ones whose typed text
    // must survive the refill.
    const int before = fTable->topLevelItemCount();
    QString error;
    if (!fSimulation.AddPotentialFile(path, error)) {
        ShowAlert(error);
        return;
    }
    // Keep the typed thicknesses of the rows there were.
    std::vector<QString> typed;
    for (int i = 0; i < before; ++i)
        typed.push_back(fTable->topLevelItem(i)->text(2));
    updatePotentialList();
    for (int i = 0; i < before; ++i)
        fTable->topLevelItem(i)->setText(2, typed[std::size_t(i)]);
}

// Saves the thickness texts of the rows that stay, removes the layer, refills and puts the texts
// back. With 1.0, 2.0 and 3.0 typed, deleting the second row leaves 1.0 and 3.0 for rows 0 and 1.
void TDefineLayersDialog::deletePotentialFile()
{
    QTreeWidgetItem* current = fTable->currentItem();
    if (!current)
        return;
    const int row = fTable->indexOfTopLevelItem(current);
    std::vector<QString> typed;
    for (int i = 0; i < fTable->topLevelItemCount(); ++i)
        if (i != row)
            typed.push_back(fTable->topLevelItem(i)->text(2));
    fSimulation.RemoveLayer(row);
    updatePotentialList();
    for (int i = 0; i < fTable->topLevelItemCount() && i < int(typed.size()); ++i)
        fTable->topLevelItem(i)->setText(2, typed[std::size_t(i)]);
}

// Makes the clicked row current, which deletePotentialFile() and updateSliceThickness() both
// depend on. A click in the colour column also opens the colour chooser.
void TDefineLayersDialog::itemClicked(QTreeWidgetItem* item, int column)
{
    if (!item)
        return;
    fDelete->setEnabled(true);
    fTable->setCurrentItem(item);
    if (column != 3)
        return;
    const int row = fTable->indexOfTopLevelItem(item);
    QColorDialog dialog(item->background(3).color(), this);
    if (RunModalDialog(&dialog) != QDialog::Accepted)
        return;
    // Falls back on the chooser's current colour when no selected colour was recorded.
    const QColor c = dialog.selectedColor().isValid() ? dialog.selectedColor() : dialog.currentColor();
    item->setBackground(3, QBrush(c));
    // The colour goes to the simulation at once, and accept() keeps it because it starts from the
    // simulation's own list.
    fSimulation.SetLayerColor(row, TRGBAColor{float(c.redF()), float(c.greenF()), float(c.blueF()), 1.0f});
}

void TDefineLayersDialog::accept()
{
    // Starts from the live list, which already holds added and deleted layers and new colours, and
    // takes only the thicknesses from the table.
    TLayerList edited = fSimulation.Layers();
    for (int i = 0; i < fTable->topLevelItemCount() && i < int(edited.layers.size()); ++i) {
        const float t = float(LeadingNumber(fTable->topLevelItem(i)->text(2)));
        // A layer of no thickness would stack without end: the dialog stays open.
        if (!(t > 0.0f)) {
            ShowAlert(QStringLiteral("The thickness of layer %1 must be larger than 0").arg(i + 1));
            return;
        }
        edited.layers[std::size_t(i)].thickness = t;
    }
    // Compared with the list the dialog opened on, so the results go stale for any change.
    fSimulation.RestoreLayers(fOriginal);
    QString error;
    if (!fSimulation.SetLayers(edited, error)) {
        ShowAlert(error);
        return;
    }
    QDialog::accept();
}

// Undoes everything the slots have already written: added and deleted layers, thicknesses and
// colours.
void TDefineLayersDialog::reject()
{
    fSimulation.RestoreLayers(fOriginal);
    QDialog::reject();
}

// ---------------------------------------------------------------- stacking

TSpecimenWidget::TSpecimenWidget(const TLayerList& layers, const std::vector<int>& sequence, QWidget* parent)
    : QWidget(parent), fLayers(layers), fSequence(sequence)
{
    // The layers and the sequence are held by reference, so each paint sees the dialog's present
    // sequence without being handed a new one.
    setObjectName(QStringLiteral("specimen"));
    setFixedSize(49, 200);
}

void TSpecimenWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // A stack of no thickness has nothing to scale by.
    if (!(fTotal > 0.0f))
        return;
    // Pixels per angstrom: a total of 50 in a widget 200 pixels high gives 4, so a layer of 10 is
    // 40 pixels.
    const float scale = float(height()) / fTotal;
    int top = 0;
    for (std::size_t i = 0; i < fSequence.size(); ++i) {
        if (!layer_stacking::NamesLayer(fLayers, fSequence[i]))
            continue;
        const TLayer& layer = fLayers.layers[std::size_t(fSequence[i] - 1)];
        const int h = int(layer.thickness * scale);
        // Neighbouring bands share one pixel row, so no gap shows between them: with h = 40 the
        // first band covers rows 0 to 41 and the next starts at 41. The last entry is stretched to
        // the bottom edge to take up what rounding left over.
        const int bottom = i + 1 == fSequence.size() ? height() - 1 : top + 1 + h;
        p.fillRect(QRect(0, top, width(), bottom - top + 1), ToQColor(layer.color));
        top = bottom;
    }
}

TStackingDialog::TStackingDialog(const TLayerList& layers, QWidget* parent) : QDialog(parent), fLayers(layers)
{
    setObjectName(QStringLiteral("TStackingDialog"));
    setWindowTitle(QStringLiteral("Stacking Sequence Control"));
    resize(480, 554);
    auto* potentials = new QGroupBox(QStringLiteral("Defined Potentials"), this);
    potentials->setObjectName(QStringLiteral("groupBox"));
    QTreeWidget* table = MakeLayerTable(potentials);
    FillLayerTable(table, fLayers, false);
    (new QVBoxLayout(potentials))->addWidget(table);

    auto* specimen = new QGroupBox(QStringLiteral("Specimen"), this);
    specimen->setObjectName(QStringLiteral("groupBox_2"));
    // The drawing keeps a reference to fSequence, so the member must be changed in place and the
    // widget updated afterwards.
    fDrawing = new TSpecimenWidget(fLayers, fSequence, specimen);
    fThickness = new QLabel(QStringLiteral("0.0"), specimen);
    fThickness->setObjectName(QStringLiteral("thickness"));
    fText = new QPlainTextEdit(specimen);
    fText->setObjectName(QStringLiteral("stackingText"));
    auto* drawing = new QVBoxLayout;
    drawing->addWidget(new QLabel(QStringLiteral("TOP"), specimen));
    drawing->addWidget(fDrawing);
    drawing->addWidget(new QLabel(QStringLiteral("BOTTOM"), specimen));
    drawing->addWidget(fThickness);
    auto* ops = new QVBoxLayout;
    ops->addWidget(new QLabel(QStringLiteral("Stacking Sequence"), specimen));
    ops->addWidget(fText);
    auto* buttons = new QHBoxLayout;
    // The order of the buttons in this array is the order in which the connections below pick them
    // by index.
    QPushButton* b[] = {Button("deposit", "Deposit", specimen), Button("insert", "Insert", specimen),
                        Button("repeat", "Repeat", specimen), Button("reset", "Reset", specimen)};
    for (QPushButton* x : b)
        buttons->addWidget(x);
    ops->addLayout(buttons);
    auto* row = new QHBoxLayout(specimen);
    row->addLayout(drawing);
    row->addLayout(ops);

    auto* ok = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    ok->setObjectName(QStringLiteral("buttonBox"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(potentials);
    layout->addWidget(specimen);
    layout->addWidget(ok);

    connect(b[0], &QPushButton::clicked, this, &TStackingDialog::deposit);
    connect(b[1], &QPushButton::clicked, this, &TStackingDialog::insert);
    connect(b[2], &QPushButton::clicked, this, &TStackingDialog::repeat);
    connect(b[3], &QPushButton::clicked, this, &TStackingDialog::reset);
    connect(ok, &QDialogButtonBox::accepted, this, &TStackingDialog::accept);
    connect(ok, &QDialogButtonBox::rejected, this, &TStackingDialog::reject);
    // The text is set before its signal is connected, so the first parse is the explicit call
    // below and happens once.
    fText->setPlainText(layer_stacking::StackingText(fLayers.stacking));
    connect(fText, &QPlainTextEdit::textChanged, this, &TStackingDialog::updateStackingString);
    updateStackingString();
}

// The one place that derives the sequence, the total and the drawing from the text. Typing, the
// four buttons and the constructor all end here, which keeps the three in step.
void TStackingDialog::updateStackingString()
{
    fSequence = layer_stacking::ParseStacking(fText->toPlainText(), fLayers);
    fTotal = layer_stacking::StackThickness(fLayers, fSequence);
    fThickness->setText(QString::asprintf("%.2f", double(fTotal)));
    fDrawing->SetTotalThickness(fTotal);
    AppendToLog(QString::asprintf("Thickness for %d layers: %.2f\n", int(fSequence.size()), double(fTotal)));
    fDrawing->update();
}

// Setting the text sends textChanged, so updateStackingString() parses it back and refreshes the
// total and the drawing. Callers only need to change fSequence first.
void TStackingDialog::RewriteText()
{
    fText->setPlainText(layer_stacking::StackingText(fSequence));
}

void TStackingDialog::deposit()
{
    const int count = int(fLayers.layers.size());
    int layer = 1;
    // Kept in a named variable because the prompt is passed as a plain character pointer, which
    // must stay valid during the call.
    const QByteArray which = QStringLiteral("Which Potential to Deposit [1-%1]").arg(count).toLatin1();
    if (!EditIntegerValue("", which.constData(), &layer, this))
        return;
    if (!layer_stacking::NamesLayer(fLayers, layer)) {
        ShowAlert(QStringLiteral("Invalid entry. Valid number is 1-%1").arg(count));
        return;
    }
    float amount = fLayers.layers[std::size_t(layer - 1)].thickness;
    if (!EditFloatValue("", "Deposit how much [A]?", &amount, this))
        return;
    QString error;
    // Works on a copy, so a refused deposit leaves the sequence as it was.
    std::vector<int> next = fSequence;
    if (!layer_stacking::Deposit(next, fLayers, layer, amount, error)) {
        ShowAlert(error);
        return;
    }
    fSequence = next;
    RewriteText();
}

void TStackingDialog::insert()
{
    const int count = int(fLayers.layers.size());
    int layer = 1;
    const QByteArray which = QStringLiteral("Which Potential to Insert [1-%1]").arg(count).toLatin1();
    if (!EditIntegerValue("", which.constData(), &layer, this))
        return;
    if (!layer_stacking::NamesLayer(fLayers, layer)) {
        ShowAlert(QStringLiteral("Invalid entry. Valid number is 1-%1").arg(count));
        return;
    }
    float depth = 0.0f;
    if (!EditFloatValue("", "Insert at which thickness [A]?", &depth, this))
        return;
    // Both ends are allowed: 0 is the top of the stack and fTotal, taken from the last parse, its
    // bottom.
    if (depth < 0.0f || depth > fTotal) {
        ShowAlert(QString::asprintf("Invalid entry. Valid thickness is 0-%.2f", double(fTotal)));
        return;
    }
    float amount = fLayers.layers.front().thickness;
    if (!EditFloatValue("", "Insert how much [A]?", &amount, this))
        return;
    QString error;
    std::vector<int> next = fSequence;
    if (!layer_stacking::Insert(next, fLayers, layer, depth, amount, error)) {
        ShowAlert(error);
        return;
    }
    fSequence = next;
    RewriteText();
}

// The limit is tested before the sequence grows. The text is rewritten even after a cancelled
// prompt, which puts typed text into the form StackingText() produces.
void TStackingDialog::repeat()
{
    int times = 1;
    if (EditIntegerValue("", "Repeat Sequence How many times?", &times, this) && times > 0) {
        if (!layer_stacking::RepeatFits(fSequence, times))
            ShowAlert(layer_stacking::StackTooDeepMessage());
        else
            layer_stacking::Repeat(fSequence, times);
    }
    RewriteText();
}

// Goes back to the stacking of the simulation, which this dialog does not alter while it is open.
void TStackingDialog::reset()
{
    fText->setPlainText(layer_stacking::StackingText(fLayers.stacking));
}

// ---------------------------------------------------------------- commands

bool RunDefineLayersDialog(TSimulationDocument& document, QWidget* parent)
{
    // The cast gives null both for a document without a simulation and for one of another kind;
    // neither has layers to edit.
    auto* sim = dynamic_cast<TLayeredSimulation*>(document.Simulation());
    if (!sim)
        return false;
    const std::int16_t state = sim->CalculationState();
    const TLayerList before = sim->Layers();
    TDefineLayersDialog dialog(*sim, parent);
    if (RunModalDialog(&dialog) != QDialog::Accepted) {
        // However the dialog was closed, its edits are undone.
        sim->RestoreLayers(before);
        return false;
    }
    // Set on any OK. The calculation state is passed to the document only if it differs from the
    // one noted before the dialog opened.
    document.modified = true;
    if (sim->CalculationState() != state)
        document.SetCalculationState(std::uint16_t(sim->CalculationState()));
    return true;
}

bool RunStackingDialog(TSimulationDocument& document, QWidget* parent)
{
    auto* sim = dynamic_cast<TLayeredSimulation*>(document.Simulation());
    if (!sim)
        return false;
    if (sim->GetNumberOfLayers() == 0) {
        ShowAlert(QStringLiteral("No Phasegratings have been defined"));
        return false;
    }
    // The dialog refers to the simulation's own list, so nothing may change the layers until it
    // has closed.
    TStackingDialog dialog(sim->Layers(), parent);
    if (RunModalDialog(&dialog) != QDialog::Accepted)
        return false;
    bool stale = false;
    QString error;
    if (!sim->SetStacking(dialog.Sequence(), &stale, error)) {
        ShowAlert(error);
        return false;
    }
    // The sequence was accepted but made no results stale, so the document is neither marked
    // modified nor reported as changed.
    if (!stale)
        return false;
    document.modified = true;
    document.SetCalculationState(std::uint16_t(sim->CalculationState()));
    return true;
}
