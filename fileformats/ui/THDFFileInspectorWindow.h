#pragma once
// The window through which an HDF5 or EMD file is opened: its objects as a
// tree, the metadata of the item clicked, a preview of one plane of a data
// set, the plane and volume selector and the loading of the chosen data.
#include "fileformats/hdf/HDFDatasetReader.h"
#include "fileformats/hdf/HDFFileModel.h"
#include "fileformats/hdf/HDFObjectInfo.h"

#include <QHash>
#include <QMainWindow>
#include <array>
#include <memory>
#include <vector>

class QCheckBox;
class QDockWidget;
class QLabel;
class QModelIndex;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QTextEdit;
class QTreeWidget;
class QTreeWidgetItem;
class TImage;
class THDFPreviewView;

class THDFFileInspectorWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int kSelectorCount = 10;
    enum ItemType { kGroupItem = 0, kDatasetItem = 1, kDatatypeItem = 2, kAttributeItem = 3 };

    // Takes ownership of the filled record.
    explicit THDFFileInspectorWindow(std::unique_ptr<HDFFileRecord> record);
    ~THDFFileInspectorWindow() override;

    // Selects, expands to and previews the first EMD "data" data set; installs
    // double-click loading on the preview.
    void SelectFirstEMDData();
    void ShowGroupInfo(QTreeWidgetItem* item, const QString& path);
    void ShowDatasetInfo(QTreeWidgetItem* item, const QString& path);
    void ShowAttributeInfo(const QString& attribute, const QString& ownerPath);
    void UpdateDataSelector();
    // The image the load buttons give (a copy of the preview plane, or a new
    // volume's section image); null when there is nothing to load. The
    // caller owns it.
    TImage* ReadSelectedDataset();
    // Preview of the current selection; `label` names a one-dimensional set.
    void ShowDatasetPreview();
    bool LoadOnDoubleClick();

    // Read access for the application and tests.
    HDFFileRecord& Record() { return *fRecord; }
    QTreeWidget* Tree() const { return fTree; }
    QTextEdit* MetadataText() const { return fMetadataText; }
    QTableWidget* ValueTable() const { return fValueTable; }
    THDFPreviewView* PreviewView() const { return fPreviewView; }
    QDockWidget* ItemDataDock() const { return fItemDataDock; }
    QSpinBox* SpinBox(int i) const { return fSpinBoxes[size_t(i)]; }
    QCheckBox* SelectBox(int i) const { return fSelectBoxes[size_t(i)]; }
    QLabel* RangeLabel(int i) const { return fRangeLabels[size_t(i)]; }
    QLabel* DimNameLabel(int i) const { return fDimNameLabels[size_t(i)]; }
    QPushButton* LoadButton() const { return fLoadButton; }
    QPushButton* LoadAndDismissButton() const { return fLoadAndDismissButton; }
    HDFDatasetObject* CurrentDataset() const { return fCurrentDataset; }
    bool EMDLayout() const { return fEMDLayout; }
    bool EMDDataFound() const { return fEMDDataFound; }
    QTreeWidgetItem* FirstEMDDataItem() const { return fFirstEMDDataItem; }
    EMDDatagroup* FindEMDDatagroup(const QString& datasetPath) const;
    // The path of a tree item: its text after its ancestors', joined by "/".
    static QString ItemPath(const QTreeWidgetItem* item);
    QTreeWidgetItem* FindParentTreeItem(const QString& path) const;

public slots:
    void itemClicked(const QModelIndex& index);
    void dataSelectorChanged(int value);
    void joinComplexDataChanged(int state);
    void selectImage();
    void selectImageAndDismiss();
    void Dismiss();

private:
    void BuildTree();
    void BuildSelectorPanel(QWidget* panel);
    void HandleItem(QTreeWidgetItem* item);
    THDFSelection CurrentSelection(int rank) const;
    EMDDatagroup* FindOrCreateEMDDatagroup(const HDFDatasetObject& dataset);
    bool IsEMDDataOfGroup(const HDFDatasetObject& dataset) const;
    void SetLoadButtons(bool enabled);
    void FillValueTable(const TImageFileData& data, const QString& header);
    void DisplayLoaded(TImage* image);

    QDockWidget* fFileItemsDock = nullptr;
    QDockWidget* fItemDataDock = nullptr;
    QDockWidget* fMetadataDock = nullptr;
    QDockWidget* fDataSelectorDock = nullptr;
    QTreeWidget* fTree = nullptr;
    QTableWidget* fValueTable = nullptr;
    THDFPreviewView* fPreviewView = nullptr;
    QWidget* fItemDataHolder = nullptr;
    QWidget* fSelectorPanel = nullptr;
    QTextEdit* fMetadataText = nullptr;
    std::array<QSpinBox*, kSelectorCount> fSpinBoxes{};
    std::array<QLabel*, kSelectorCount> fRangeLabels{};
    std::array<QLabel*, kSelectorCount> fDimLabels{};
    std::array<QLabel*, kSelectorCount> fDimNameLabels{};
    std::array<QCheckBox*, kSelectorCount> fSelectBoxes{};
    QPushButton* fLoadButton = nullptr;
    QPushButton* fLoadAndDismissButton = nullptr;
    QPushButton* fCancelButton = nullptr;
    int fSelectorCount = kSelectorCount;
    std::unique_ptr<HDFFileRecord> fRecord;
    bool fShowAttributes = true;
    bool fEMDLayout = false;
    bool fEMDDataFound = false;
    HDFDatasetObject* fCurrentDataset = nullptr;
    HDFDatasetObject* fPreviewOf = nullptr;  // whose plane the preview holds
    QTreeWidgetItem* fLastItem = nullptr;
    QTreeWidgetItem* fFirstEMDDataItem = nullptr;
    std::vector<std::unique_ptr<EMDDatagroup>> fEMDGroups;
    QHash<QString, QTreeWidgetItem*> fGroupItems; // group path -> its item
};

// Opens the HDF5/EMD file and shows its inspector window (selecting the first
// EMD data set when there is one). A file that cannot be opened shows
// "Error trying to open the file %s Is it a valid HDF 5 File?" and gives null.
THDFFileInspectorWindow* ShowHDFFileInspector(const QString& path);
