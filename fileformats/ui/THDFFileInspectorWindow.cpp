/*
 * Shows the objects of an HDF5 file as a tree, with metadata, a preview and one selector per
 * dimension for the chosen data set, and turns the selection into an image. A click runs through
 * HandleItem to one of the Show methods; for a data set this sets fCurrentDataset, refits the
 * selectors and then draws the preview from them. The load buttons go through ReadSelectedDataset,
 * which reads a volume from the file or copies the previewed plane, and DisplayLoaded.
 * fCurrentDataset is the set being worked on and fPreviewOf the one whose values are on view; a
 * plane is copied only when the two agree. The window owns the file record, and the tree items
 * find their objects in it by path.
 */
#include "fileformats/ui/THDFFileInspectorWindow.h"
#include "app/window/WindowPlacement.h"
#include "fileformats/hdf/HDFObjectInfo.h"

#include "app/log/LogWindow.h"
#include "core/Alerts.h"
#include "fileformats/common/PixelTypes.h"
#include "fileformats/hdf/HDFImages.h"
#include "fileformats/ui/THDFPreviewView.h"
#include "image/TImage.h"

#include <QCheckBox>
#include <QDockWidget>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTableWidget>
#include <QTextEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Only the end of the name counts, so "g/data" and "g/rawdata" both pass, while "g/data1" does
// not.
bool EndsWithData(const QString& name)
{
    return name.endsWith(QLatin1String("data"), Qt::CaseInsensitive);
}

// Indexed by the tree item type, so the order must follow the values of kGroupItem, kDatasetItem,
// kDatatypeItem and kAttributeItem.
const char* const kIcons[4] = {":/Images/folder.png", ":/Images/dataset.png", ":/Images/datatype.png",
                               ":/Images/attribute.png"};

} // namespace

// The record must not be null, as its path is read at once. The order of the steps matters:
// BuildTree can switch fEMDLayout on, BuildSelectorPanel places its check boxes by that flag, and
// the buttons it creates must exist before they are connected.
THDFFileInspectorWindow::THDFFileInspectorWindow(std::unique_ptr<HDFFileRecord> record)
    : QMainWindow(nullptr), fRecord(std::move(record))
{
    // Closing this window as the last one open does not end the application.
    setAttribute(Qt::WA_QuitOnClose, false);
    // Closing ends the window: the file is closed and the record freed.
    setAttribute(Qt::WA_DeleteOnClose, true);
    setWindowTitle(fRecord->path);

    auto makeDock = [this](const QString& title) {
        auto* dock = new QDockWidget(title, this);
        dock->setFeatures(QDockWidget::NoDockWidgetFeatures);
        return dock;
    };
    fFileItemsDock = makeDock(tr("File Items"));
    fFileItemsDock->setAllowedAreas(Qt::LeftDockWidgetArea);
    fItemDataDock = makeDock(tr("Item Data"));
    fItemDataDock->setAllowedAreas(Qt::RightDockWidgetArea);
    fDataSelectorDock = makeDock(tr("Data Selector"));
    fDataSelectorDock->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea | Qt::TopDockWidgetArea);
    fMetadataDock = makeDock(tr("Metadata"));
    fMetadataDock->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::BottomDockWidgetArea);
    addDockWidget(Qt::LeftDockWidgetArea, fFileItemsDock);
    addDockWidget(Qt::TopDockWidgetArea, fDataSelectorDock);
    addDockWidget(Qt::BottomDockWidgetArea, fMetadataDock);
    // A dock serves as the central widget, so the item data gets the same title bar as the other
    // panels and takes the remaining space.
    setCentralWidget(fItemDataDock);
    statusBar()->showMessage(QString());
    setGeometry(164, 100, 900, 650);

    fTree = new QTreeWidget(fFileItemsDock);
    fTree->setColumnCount(1);
    fTree->setHeaderLabel(QStringLiteral("/"));
    fFileItemsDock->setWidget(fTree);

    fItemDataHolder = new QWidget(fItemDataDock);
    auto* holderLayout = new QVBoxLayout(fItemDataHolder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    fPreviewView = new THDFPreviewView(fItemDataHolder);
    fValueTable = new QTableWidget(fItemDataHolder);
    fValueTable->hide();
    holderLayout->addWidget(fPreviewView);
    holderLayout->addWidget(fValueTable);
    fItemDataDock->setWidget(fItemDataHolder);

    fMetadataText = new QTextEdit(fMetadataDock);
    fMetadataText->setReadOnly(true);
    fMetadataText->setTabStopDistance(40);
    fMetadataDock->setWidget(fMetadataText);

    // This is one of two ways to get the EMD layout; the other is a group with an emd_group_type
    // attribute, found in BuildTree. The flag is set before that call because BuildTree only ever
    // turns it on.
    fEMDLayout = fRecord->path.contains(QLatin1String(".emd"), Qt::CaseInsensitive);
    BuildTree();

    fSelectorPanel = new QWidget(fDataSelectorDock);
    fSelectorPanel->resize(900, 90);
    fSelectorPanel->setFixedHeight(90);
    // Room for the buttons, 210 pixels, and then 114 for each selector column, the same figures
    // BuildSelectorPanel places its widgets by.
    fSelectorPanel->setMinimumWidth(210 + 114 * kSelectorCount);
    BuildSelectorPanel(fSelectorPanel);
    fDataSelectorDock->setWidget(fSelectorPanel);

    connect(fTree, &QTreeWidget::clicked, this, &THDFFileInspectorWindow::itemClicked);
    connect(fLoadButton, &QPushButton::clicked, this, &THDFFileInspectorWindow::selectImage);
    connect(fLoadAndDismissButton, &QPushButton::clicked, this, &THDFFileInspectorWindow::selectImageAndDismiss);
    connect(fCancelButton, &QPushButton::clicked, this, &THDFFileInspectorWindow::Dismiss);
    SetLoadButtons(false);
    fLastItem = nullptr;
}

THDFFileInspectorWindow::~THDFFileInspectorWindow()
{
    if (fRecord && fRecord->file) {
        // An exception leaving a destructor would end the program, so a failed close is only
        // printed.
        try {
            fRecord->file->close();
        } catch (const H5::Exception&) {
            H5::Exception::printErrorStack();
        }
    }
}

// Makes one tree item per group, data set and named type, and links each object to its parent. A
// group must come before its members in the record: the parent item is looked up among the groups
// met so far, and a data set is tested against the emdGroup flag its group received earlier in
// this loop.
void THDFFileInspectorWindow::BuildTree()
{
    fGroupItems.clear();
    for (size_t k = 0; k < fRecord->objects.size(); ++k) {
        HDFFileObject* object = fRecord->objects[k].get();
        if (!object) {
            ShowLogWindow();
            AppendToLog(QString::asprintf("Object number %d is being returned as invalid\n", int(k)));
            continue;
        }
        const int slash = object->name.lastIndexOf(QLatin1Char('/'));
        // For "a/b/data" the parent is the object "a/b". A name without a slash has none.
        object->parent = slash > 0 ? fRecord->Find(object->name.left(slash)) : nullptr;
        int type = -1;
        if (object->kind == kHDFGroup) type = kGroupItem;
        else if (object->kind == kHDFDataset) type = kDatasetItem;
        else if (object->kind == kHDFNamedType) type = kDatatypeItem;
        if (type < 0)
            continue; // links and unknown objects get no item

        // A null result means two things: without a slash the object belongs at the top level,
        // with one its group has no item.
        QTreeWidgetItem* parentItem = slash >= 0 ? FindParentTreeItem(object->name) : nullptr;
        if (slash >= 0 && !parentItem)
            continue; // its group has no item: it stays outside the tree
        auto* item = parentItem ? new QTreeWidgetItem(parentItem, type) : new QTreeWidgetItem(fTree, type);
        // Only the last part of the name is shown. As the item hangs under its full group path,
        // ItemPath can join the texts back into the object's name, which the lookups in the record
        // rely on.
        item->setText(0, slash >= 0 ? object->name.mid(slash + 1) : object->name);
        item->setIcon(0, QIcon(QString::fromLatin1(kIcons[type])));

        if (type == kGroupItem) {
            fGroupItems.insert(object->name, item);
            auto* group = static_cast<HDFGroupObject*>(object);
            for (const h5Object& a : object->attributes) {
                if (a.name.contains(QLatin1String("emd_group_type"), Qt::CaseInsensitive)) {
                    group->emdGroup = true;
                    fEMDLayout = true;
                }
            }
        } else if (type == kDatasetItem) {
            auto* dataset = static_cast<HDFDatasetObject*>(object);
            auto* parentGroup = dynamic_cast<HDFGroupObject*>(object->parent);
            // With "a" marked as an EMD group, "a/data" counts as EMD data and "a/dim1" does not.
            // The first such item is kept for SelectFirstEMDData.
            if (parentGroup && parentGroup->emdGroup && EndsWithData(object->name)) {
                dataset->emdData = true;
                fEMDDataFound = true;
                if (!fFirstEMDDataItem)
                    fFirstEMDDataItem = item;
            }
        }
        // Attributes become children of their owner's item, next to the real members of a group;
        // ShowGroupInfo has to subtract them again.
        if (fShowAttributes && type != kDatatypeItem)
            for (const h5Object& a : object->attributes) {
                auto* child = new QTreeWidgetItem(item, kAttributeItem);
                child->setText(0, a.name);
                child->setIcon(0, QIcon(QString::fromLatin1(kIcons[kAttributeItem])));
            }
    }
}

QTreeWidgetItem* THDFFileInspectorWindow::FindParentTreeItem(const QString& path) const
{
    // By the whole group path: two groups of the same name in different
    // places keep their members apart.
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return nullptr;
    return fGroupItems.value(path.left(slash), nullptr);
}

void THDFFileInspectorWindow::BuildSelectorPanel(QWidget* panel)
{
    fLoadButton = new QPushButton(QStringLiteral("Load Image"), panel);
    fLoadButton->setGeometry(10, 2, 140, 28);
    fLoadAndDismissButton = new QPushButton(QStringLiteral("Load and Dismiss"), panel);
    fLoadAndDismissButton->setGeometry(10, 32, 140, 28);
    fCancelButton = new QPushButton(QStringLiteral("Cancel"), panel);
    fCancelButton->setGeometry(10, 62, 140, 28);
    // Column i starts at x = 210 + 114 * i, so the third is at 438. All its widgets start hidden;
    // UpdateDataSelector shows as many columns as the data set has dimensions.
    for (int i = 0; i < kSelectorCount; ++i) {
        const int x = 210 + 114 * i;
        auto* spin = new QSpinBox(panel);
        spin->setGeometry(x + 2, 25, 62, 24);
        // A range of -1 to -1 pins the value at -1, which here stands for "no position to choose".
        spin->setRange(-1, -1);
        spin->setEnabled(false);
        spin->hide();
        auto* range = new QLabel(panel);
        range->setGeometry(x + 4, 1, 64, 24);
        range->hide();
        auto* box = new QCheckBox(QStringLiteral("select all"), panel);
        box->setChecked(false);
        box->setGeometry(fEMDLayout ? x - 40 : x - 10, 45, 100, 24);
        box->hide();
        auto* dim = new QLabel(QStringLiteral("Dim%1").arg(i + 1), panel);
        dim->setGeometry(x - 40, 25, 34, 24);
        dim->setEnabled(false);
        dim->hide();
        auto* dimName = new QLabel(panel);
        dimName->setGeometry(x - 40, 63, 64, 24);
        dimName->setEnabled(false);
        dimName->hide();
        connect(spin, &QSpinBox::valueChanged, this, &THDFFileInspectorWindow::dataSelectorChanged);
        fSpinBoxes[size_t(i)] = spin;
        fRangeLabels[size_t(i)] = range;
        fSelectBoxes[size_t(i)] = box;
        fDimLabels[size_t(i)] = dim;
        fDimNameLabels[size_t(i)] = dimName;
    }
}

// Walks up to the root and puts each text in front, so the item "data" under "b" under "a" gives
// "a/b/data".
QString THDFFileInspectorWindow::ItemPath(const QTreeWidgetItem* item)
{
    QStringList parts;
    for (const QTreeWidgetItem* i = item; i; i = i->parent())
        parts.prepend(i->text(0));
    return parts.join(QLatin1Char('/'));
}

void THDFFileInspectorWindow::itemClicked(const QModelIndex&)
{
    HandleItem(fTree->currentItem());
}

void THDFFileInspectorWindow::HandleItem(QTreeWidgetItem* item)
{
    // A second click on the same item does nothing. To draw a data set again with new selector
    // positions, another item has to be clicked in between.
    if (!item || item == fLastItem)
        return;
    fLastItem = item;
    switch (item->type()) {
    case kGroupItem: ShowGroupInfo(item, ItemPath(item)); break;
    case kDatasetItem: ShowDatasetInfo(item, ItemPath(item)); break;
    case kDatatypeItem: fMetadataText->setPlainText(QStringLiteral("Type:") + ItemPath(item) + QStringLiteral("\n")); break;
    // Attribute items are created only below another item, so the parent is never null here.
    case kAttributeItem: ShowAttributeInfo(item->text(0), ItemPath(item->parent())); break;
    default: break;
    }
}

void THDFFileInspectorWindow::ShowGroupInfo(QTreeWidgetItem* item, const QString& path)
{
    const HDFFileObject* object = fRecord->Find(path);
    // The child count includes attribute items when these are shown: 5 children with 2 attributes
    // give a size of 3. Objects that got no item, such as links, are not counted.
    int size = item ? item->childCount() : 0;
    if (fShowAttributes && object)
        size -= int(object->attributes.size());
    QString text;
    // When no text can be made, the previous metadata stays on view.
    if (HDFGroupInfoText(*fRecord, path, size, text))
        fMetadataText->setPlainText(text);
}

void THDFFileInspectorWindow::ShowAttributeInfo(const QString& attribute, const QString& ownerPath)
{
    QString text;
    if (HDFAttributeInfoText(*fRecord, attribute, ownerPath, text))
        fMetadataText->setPlainText(text);
}

// Applies the test BuildTree uses for emdData. A data set without a parent, or whose parent is not
// a group, gives false.
bool THDFFileInspectorWindow::IsEMDDataOfGroup(const HDFDatasetObject& dataset) const
{
    auto* group = dynamic_cast<const HDFGroupObject*>(dataset.parent);
    return group && group->emdGroup && EndsWithData(dataset.name);
}

// Searches by path, so a "dim1" next to the data finds the same group as the data set itself. Null
// means that no data set of that group has been set up yet.
EMDDatagroup* THDFFileInspectorWindow::FindEMDDatagroup(const QString& datasetPath) const
{
    for (const auto& g : fEMDGroups)
        if (IsParentPath(g->name, datasetPath))
            return g.get();
    return nullptr;
}

// The groups are held by pointer, so a returned address stays valid when more are added. A new one
// carries neutral values, steps of 1 and empty names, until ReadEMDDimensions is called for it.
EMDDatagroup* THDFFileInspectorWindow::FindOrCreateEMDDatagroup(const HDFDatasetObject& dataset)
{
    if (EMDDatagroup* g = FindEMDDatagroup(dataset.name))
        return g;
    auto g = std::make_unique<EMDDatagroup>();
    g->name = dataset.name.left(dataset.name.lastIndexOf(QLatin1Char('/')));
    g->rank = dataset.rank;
    g->steps.assign(size_t(dataset.rank), 1.0f);
    for (int i = 0; i < dataset.rank; ++i)
        g->names << QString();
    // Code 9 marks the dimensions as not read yet; ShowDatasetInfo tests the first code for it. At
    // least one code is stored, so that the mark exists even at rank 0.
    g->unitCodes.assign(size_t(std::max(dataset.rank, 1)), 9);
    fEMDGroups.push_back(std::move(g));
    return fEMDGroups.back().get();
}

void THDFFileInspectorWindow::ShowDatasetInfo(QTreeWidgetItem*, const QString& path)
{
    QString text;
    HDFDatasetShape shape;
    HDFDatasetObject* dataset = nullptr;
    if (!HDFDatasetInfoText(*fRecord, path, text, shape, dataset))
        return; // logged; metadata, selector and preview stay
    fMetadataText->setPlainText(text);
    // Set even when null, so that a selection without a usable data set leaves nothing to load. It
    // must be in place before the selector and the preview are updated, since both work from it.
    fCurrentDataset = dataset;
    if (!dataset)
        return;
    if (IsEMDDataOfGroup(*dataset)) {
        EMDDatagroup* group = FindOrCreateEMDDatagroup(*dataset);
        if (!group->unitCodes.empty() && group->unitCodes[0] == 9) {
            ReadEMDDimensions(*fRecord, *dataset, *group);
            for (int i = 0; i < dataset->rank && i < fSelectorCount && i < group->names.size(); ++i) {
                fDimNameLabels[size_t(i)]->setText(group->names[i]);
                QCheckBox* box = fSelectBoxes[size_t(i)];
                // A dimension named "complex" is not stepped through: its parts are joined into
                // one complex image. Its box is relabelled, checked, and locks the spin box. The
                // text "join" doubles as the mark that this was done, and UpdateDataSelector tests
                // it too.
                if (group->names[i].compare(QLatin1String("complex"), Qt::CaseInsensitive) == 0 &&
                    box->text() != QLatin1String("join")) {
                    box->setText(QStringLiteral("join"));
                    box->setChecked(true);
                    fSpinBoxes[size_t(i)]->setEnabled(false);
                    connect(box, &QCheckBox::stateChanged, this, &THDFFileInspectorWindow::joinComplexDataChanged,
                            Qt::UniqueConnection);
                }
            }
        }
    }
    fItemDataDock->setWindowTitle(path);
    // Must come before the preview, which takes its positions from the spin boxes.
    UpdateDataSelector();
    switch (shape.typeClass) {
    case H5T_INTEGER:
        ShowDatasetPreview();
        // Only what the preview holds can be loaded: an integer set that could
        // not be previewed must not load the previous set's plane.
        SetLoadButtons(fPreviewOf == dataset);
        break;
    case H5T_STRING:
        SetLoadButtons(false);
        ShowDatasetPreview();
        break;
    case H5T_TIME:
        break;
    default:
        ShowDatasetPreview();
        SetLoadButtons(false);
        break;
    }
}

// Fits the selector columns to the current data set. The first two dimensions span the plane and
// are fixed as fully selected; each further one gets a position counted from 1. Dimensions 512,
// 512, 40 give two locked columns and a third running from 1 to 40.
void THDFFileInspectorWindow::UpdateDataSelector()
{
    HDFDatasetObject* dataset = fCurrentDataset;
    if (!dataset)
        return;
    auto* parentGroup = dynamic_cast<const HDFGroupObject*>(dataset->parent);
    const bool emdParent = parentGroup && parentGroup->emdGroup;
    std::vector<hsize_t> dims;
    if (!HDFDatasetDims(*fRecord, dataset->name, dims))
        return;
    // Changing a range or value fires dataSelectorChanged, which would store half-updated
    // positions in the data set. It returns at once while this is null. The pointer is put back
    // after the loop, so no exit may be added in between.
    fCurrentDataset = nullptr; // the spin boxes change below
    const int rank = int(dims.size());
    for (int i = 0; i < fSelectorCount; ++i) {
        QSpinBox* spin = fSpinBoxes[size_t(i)];
        QLabel* range = fRangeLabels[size_t(i)];
        QCheckBox* box = fSelectBoxes[size_t(i)];
        const bool emd = fEMDLayout || emdParent;
        if (i >= rank) {
            spin->setRange(-1, -1);
            spin->setEnabled(false);
            spin->hide();
            range->hide();
            box->hide();
            if (emd) {
                fDimLabels[size_t(i)]->hide();
                fDimNameLabels[size_t(i)]->hide();
            }
            continue;
        }
        // Spin boxes hold an int, so a longer dimension is cut to the largest int.
        const int size = int(std::min<hsize_t>(dims[size_t(i)], hsize_t(INT_MAX)));
        range->setText(QStringLiteral("[%1-%2]").arg(1).arg(size));
        if (i < 2) {
            spin->setRange(-1, -1);
            spin->setEnabled(false);
            box->setChecked(true);
            box->setEnabled(false);
        } else {
            // An empty dimension still gets the range 1 to 1, as the upper end must not lie below
            // the lower.
            spin->setRange(1, std::max(size, 1));
            spin->setEnabled(true);
            // Brings back the position the set was last shown with. There is none before its first
            // preview, and QSpinBox keeps the value within the range set above.
            if (i < int(dataset->selection.size()))
                spin->setValue(dataset->selection[size_t(i)]);
            box->setEnabled(true);
        }
        spin->show();
        range->setEnabled(true);
        range->show();
        box->show();
        if (emd) {
            fDimLabels[size_t(i)]->show();
            fDimLabels[size_t(i)]->setEnabled(true);
            fDimNameLabels[size_t(i)]->show();
            fDimNameLabels[size_t(i)]->setEnabled(true);
            // A checked join box keeps its spin box locked, overriding the enabling above.
            if (box->text() == QLatin1String("join"))
                spin->setEnabled(!box->isChecked());
        }
    }
    fCurrentDataset = dataset;
    fSelectorPanel->update();
}

// Collects one position and one check state per dimension. The two plane dimensions give -1 and
// checked. Dimensions beyond the last selector take the remembered position, or 1 if there is
// none, and count as unchecked. A rank of 0 gives empty lists.
THDFSelection THDFFileInspectorWindow::CurrentSelection(int rank) const
{
    THDFSelection sel;
    sel.position.assign(size_t(std::max(rank, 0)), 1);
    sel.checked.assign(size_t(std::max(rank, 0)), false);
    for (int i = 0; i < rank; ++i) {
        if (i < fSelectorCount) {
            sel.position[size_t(i)] = fSpinBoxes[size_t(i)]->value();
            sel.checked[size_t(i)] = fSelectBoxes[size_t(i)]->isChecked();
        } else if (fCurrentDataset && i < int(fCurrentDataset->selection.size())) {
            sel.position[size_t(i)] = fCurrentDataset->selection[size_t(i)];
        }
    }
    return sel;
}

void THDFFileInspectorWindow::SetLoadButtons(bool enabled)
{
    fLoadButton->setEnabled(enabled);
    fLoadAndDismissButton->setEnabled(enabled);
}

// Draws the plane the selectors point at, or a table for a set with one dimension. The early
// returns for failures and for types that are not drawn leave fPreviewOf alone, so it still names
// the set whose values are on view.
void THDFFileInspectorWindow::ShowDatasetPreview()
{
    HDFDatasetObject* dataset = fCurrentDataset;
    if (!dataset)
        return;
    H5::DataSet ds;
    int cls = -1;
    size_t size = 0;
    int rank = 0;
    // The data set is opened only to learn its type class, value size and rank; ReadHDFPlane does
    // the reading later.
    try {
        ds = fRecord->file->openDataSet(dataset->name.toUtf8().constData());
        const H5::DataType type = ds.getDataType();
        cls = type.getClass();
        size = type.getSize();
        rank = ds.getSpace().getSimpleExtentNdims();
        ds.close();
    } catch (const H5::Exception&) {
        H5::Exception::printErrorStack();
        AppendToLog(QStringLiteral("Unable to open Dataset %1\n").arg(dataset->name));
        return;
    }
    // Stays -1 unless the group has a complex dimension, that dimension has a selector, and its
    // box is checked.
    int join = -1;
    if (EMDDatagroup* group = EndsWithData(dataset->name) ? FindEMDDatagroup(dataset->name) : nullptr) {
        const int c = EMDComplexIndex(group);
        if (c >= 0 && c < fSelectorCount && fSelectBoxes[size_t(c)]->isChecked())
            join = c;
    }
    const THDFSelection sel = CurrentSelection(rank);
    // Stored before the label is made, because HDFPlaneLabel receives only the data set and not
    // the selection.
    dataset->selection = sel.position;
    const QString label = HDFPlaneLabel(*dataset);
    const QString title = dataset->name + QStringLiteral(" --- Double Click in Image to Load Images(s) ---");

    // Integers of 1, 2 or 4 bytes and floats of 4 or 8 bytes can be drawn. An 8-byte integer set
    // leaves at the next test, and as fPreviewOf then names another set, ShowDatasetInfo turns the
    // load buttons off.
    const bool readable = (cls == H5T_INTEGER && (size == 1 || size == 2 || size == 4)) ||
                          (cls == H5T_FLOAT && (size == 4 || size == 8));
    if (cls == H5T_TIME || cls == H5T_STRING || ((cls == H5T_INTEGER || cls == H5T_FLOAT) && !readable))
        return;
    // Only classes other than integer, float, time and string get here. The old image is taken
    // away so that it is not mistaken for this set.
    if (!readable) {
        fPreviewView->SetImage(nullptr);
        fPreviewOf = nullptr;
        fValueTable->hide();
        fPreviewView->show();
        fItemDataDock->setWindowTitle(title);
        statusBar()->showMessage(tr("The data set %1 holds values that cannot be shown as an image").arg(dataset->name));
        SetLoadButtons(!fPreviewView->isHidden());
        return;
    }
    TImageFileData data;
    QString error;
    if (!ReadHDFPlane(*fRecord, dataset->name, sel, join, data, error)) {
        statusBar()->showMessage(error);
        AppendToLog(error + QStringLiteral("\n"));
        return;
    }
    fPreviewOf = dataset;
    if (rank == 1) {
        FillValueTable(data, label);
        fPreviewView->hide();
        fValueTable->show();
    } else {
        data.name = EMDImageName(*fRecord, dataset->name);
        TImage* image = ImageFromHDFData(data, error);
        if (!image) {
            // The plane was read but no image came of it, so the mark set above is withdrawn and
            // ReadSelectedDataset finds nothing to copy.
            fPreviewOf = nullptr;
            statusBar()->showMessage(error);
            AppendToLog(error + QStringLiteral("\n"));
            return;
        }
        fPreviewView->SetImage(image);
        fValueTable->hide();
        fPreviewView->show();
        fItemDataDock->setWindowTitle(title);
    }
    statusBar()->showMessage(QString());
    SetLoadButtons(!fPreviewView->isHidden());
}

// Each row of the table is an x position and each column a line of the plane, so a set of 100
// values fills 100 rows. The pixels lie line by line: with a width of 4, row 2 of column 1 is
// value 6.
void THDFFileInspectorWindow::FillValueTable(const TImageFileData& data, const QString& header)
{
    fValueTable->clear();
    const std::int64_t n = data.PixelsPerFrame();
    const std::vector<float> values = PixelsToFloat(data.pixels.data(), n, data.pixelDataType);
    const bool complex = IsComplexPixelType(data.pixelDataType);
    fValueTable->setRowCount(data.width);
    fValueTable->setColumnCount(data.height);
    for (int r = 0; r < data.width; ++r)
        for (int c = 0; c < data.height; ++c) {
            const std::int64_t i = std::int64_t(c) * data.width + r;
            // A complex pixel takes two floats, so pixel 6 starts at float 12; only the first of
            // the pair is shown.
            const float v = values[size_t(complex ? 2 * i : i)];
            fValueTable->setItem(r, c, new QTableWidgetItem(QString::number(double(v), 'g', 6)));
        }
    if (fEMDLayout && fCurrentDataset && fCurrentDataset->name.contains(QLatin1String("dim"), Qt::CaseInsensitive))
        fValueTable->setHorizontalHeaderLabels({header});
}

// Returns a new image that the caller owns, or null. Two routes lead there: when a dimension
// beyond the plane is selected as a whole, the volume is read from the file; otherwise the plane
// in the preview is copied.
TImage* THDFFileInspectorWindow::ReadSelectedDataset()
{
    HDFDatasetObject* dataset = fCurrentDataset;
    if (!dataset)
        return nullptr;
    std::vector<hsize_t> dims;
    if (!HDFDatasetDims(*fRecord, dataset->name, dims))
        return nullptr;
    EMDDatagroup* group = nullptr;
    int complexIndex = -1;
    // For the data itself the group is created and its calibration read afresh. For other members
    // of an EMD group only an existing entry is used, so group can stay null.
    if (auto* parent = dynamic_cast<const HDFGroupObject*>(dataset->parent); parent && parent->emdGroup) {
        if (EndsWithData(dataset->name)) {
            group = FindOrCreateEMDDatagroup(*dataset);
            ReadEMDDimensions(*fRecord, *dataset, *group);
            complexIndex = EMDComplexIndex(group);
        } else {
            group = FindEMDDatagroup(dataset->name);
        }
    }
    const THDFSelection sel = CurrentSelection(int(dims.size()));
    const int volumeDim = HDFVolumeDimension(dims, sel);
    // A negative value means that no volume is selected. The complex dimension does not count as
    // one, since its parts are joined within each plane.
    if (volumeDim >= 0 && volumeDim != complexIndex) {
        TImageFileData data;
        QString error;
        if (!ReadHDFSelectedDataset(*fRecord, *dataset, sel, group, data, error)) {
            statusBar()->showMessage(error);
            AppendToLog(error + QStringLiteral("\n"));
            return nullptr;
        }
        data.name = EMDImageName(*fRecord, dataset->name);
        TImage* image = ImageFromHDFData(data, error);
        if (!image) {
            statusBar()->showMessage(error);
            AppendToLog(error + QStringLiteral("\n"));
        }
        return image;
    }
    // Without this test the plane of an earlier data set could be loaded under this one's name.
    // The copy is what is on view, even if the spin boxes have moved since it was drawn.
    const TImage* shown = fPreviewView->isHidden() || fPreviewOf != dataset ? nullptr : fPreviewView->Image();
    if (!shown)
        return nullptr;
    double xStep = 1.0, yStep = 1.0;
    int unit = 0;
    EMDCalibration(group, xStep, yStep, unit);
    // A copy is needed because the preview goes on showing its own image, while the returned one
    // gets a window or is deleted by DisplayLoaded.
    auto* image = new TImage(*shown);
    image->SetScale(float(xStep), float(yStep));
    image->SetCalibrationUnit(unit);
    image->UpdateUnitStrings();
    image->SetFilePath(fRecord->path);
    image->SetName(EMDImageName(*fRecord, dataset->name));
    // Comes after the other setters, so the loaded image starts out unmodified whatever they do to
    // that flag.
    image->SetModified(false);
    return image;
}

// Takes over the image, so the caller must not use it afterwards. Null, the result of a failed
// read, is accepted and ignored.
void THDFFileInspectorWindow::DisplayLoaded(TImage* image)
{
    if (!image)
        return;
    image->Display();
    if (!image->GetWindow()) {
        // No image windows (headless): nothing shows it, so nothing keeps it.
        AppendToLog(QStringLiteral("No window could be opened for %1\n").arg(image->GetName()));
        delete image;
    }
}

void THDFFileInspectorWindow::dataSelectorChanged(int)
{
    // The preview is redrawn when the data set is shown again, not here; the
    // positions are kept so that showing it again starts from them.
    if (!fCurrentDataset)
        return;
    // Starts at 2 because the spin boxes of the two plane dimensions hold -1, which is not a
    // position. The list is empty until the first preview, and then nothing is stored.
    for (int i = 2; i < fSelectorCount && i < int(fCurrentDataset->selection.size()); ++i)
        fCurrentDataset->selection[size_t(i)] = fSpinBoxes[size_t(i)]->value();
}

void THDFFileInspectorWindow::joinComplexDataChanged(int)
{
    if (!fCurrentDataset)
        return;
    // One slot serves all the boxes, so the sender tells which spin box to free or lock. Joined
    // means locked, as there is no single part to choose.
    for (int i = 0; i < fSelectorCount; ++i)
        if (sender() == fSelectBoxes[size_t(i)])
            fSpinBoxes[size_t(i)]->setEnabled(!fSelectBoxes[size_t(i)]->isChecked());
}

void THDFFileInspectorWindow::selectImage()
{
    DisplayLoaded(ReadSelectedDataset());
}

void THDFFileInspectorWindow::selectImageAndDismiss()
{
    selectImage();
    // The window closes even when nothing was loaded. As closing also deletes it, nothing may use
    // the window after this.
    close();
}

void THDFFileInspectorWindow::Dismiss()
{
    close();
}

// Opens the file on its first EMD data set, as if it had been clicked. Selecting an item by code
// sends no click, so the data set is shown directly, and fLastItem is set by hand to keep a later
// click on it from repeating the work.
void THDFFileInspectorWindow::SelectFirstEMDData()
{
    if (!fFirstEMDDataItem)
        return;
    for (QTreeWidgetItem* p = fFirstEMDDataItem->parent(); p; p = p->parent())
        p->setExpanded(true);
    fTree->setCurrentItem(fFirstEMDDataItem);
    fLastItem = fFirstEMDDataItem;
    ShowDatasetInfo(fFirstEMDDataItem, ItemPath(fFirstEMDDataItem));
    // The hook holds this window's address, which works because the view is a child of the window
    // and does not outlive it.
    fPreviewView->SetDoubleClickHook([this](QMouseEvent*) { return LoadOnDoubleClick(); });
}

bool THDFFileInspectorWindow::LoadOnDoubleClick()
{
    // The view is hidden while the value table is shown, and then there is no image to load.
    if (!fPreviewView->isHidden())
        selectImage();
    return true;
}

// Opens the file and shows it in a new window, or returns null: silently for an empty path, after
// an alert when the file cannot be opened. The window owns the record and deletes itself on
// closing, so callers must not keep the pointer beyond that.
THDFFileInspectorWindow* ShowHDFFileInspector(const QString& path)
{
    if (path.isEmpty())
        return nullptr;
    auto record = std::make_unique<HDFFileRecord>();
    QString error;
    if (!OpenHDFFileRecord(path, *record, error)) {
        ShowAlert(error);
        return nullptr;
    }
    auto* window = new THDFFileInspectorWindow(std::move(record));
    window->show();
    // Done after show(), since the frame around the window is not known before it.
    MoveWindowOnScreen(window, window->frameGeometry().topLeft() + QPoint(40, 100));
    if (window->EMDDataFound())
        window->SelectFirstEMDData();
    return window;
}

