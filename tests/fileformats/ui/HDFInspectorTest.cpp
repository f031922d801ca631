// The HDF5 file model, attribute texts, the inspector window and the listing,
// on files written here with the library and on the real EMD files.
#include "fileformats/HDFFixtures.h"
#include "support/TestSupport.h"

#include "fileformats/common/PixelTypes.h"
#include "fileformats/hdf/HDFListing.h"
#include "fileformats/open/OpenImageFile.h"
#include "fileformats/ui/THDFFileInspectorWindow.h"
#include "fileformats/ui/THDFPreviewView.h"
#include "image/TImage.h"
#include "stack/TImage3D.h"
#include "stack/TSectionImage.h"

#include <QCheckBox>
#include <QDockWidget>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTreeWidget>
#include <gtest/gtest.h>

using testsupport::AlertRecorder;
using testsupport::RealDataPath;

namespace {

// Both input files are written once and shared by all tests of the suite, so a test must leave
// plain.h5 and marked.h5 as they are. A test that needs another file writes it under its own name
// in the same directory, as the chunked test does.
class HDFFiles : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The directory has to exist first, because PlainPath() and EMDPath() look it up through
        // sDir.
        sDir = new QTemporaryDir;
        hdffixtures::WritePlainFile(PlainPath());
        hdffixtures::WriteEMDFile(EMDPath());
    }
    static void TearDownTestSuite()
    {
        // Deleting the QTemporaryDir also removes the directory with the files in it.
        delete sDir;
        sDir = nullptr;
    }
    static QString PlainPath() { return sDir->filePath("plain.h5"); }
    static QString EMDPath() { return sDir->filePath("marked.h5"); }

    // The record is opened first and then moved into the window, which holds it from there on. A
    // failed open is only recorded by EXPECT_TRUE, since the ASSERT macros need a function
    // returning void; the window is then still built.
    static std::unique_ptr<THDFFileInspectorWindow> Open(const QString& path)
    {
        auto record = std::make_unique<HDFFileRecord>();
        QString error;
        EXPECT_TRUE(OpenHDFFileRecord(path, *record, error)) << error.toStdString();
        auto window = std::make_unique<THDFFileInspectorWindow>(std::move(record));
        // The unique_ptr owns the window. If closing also deleted it, it would be destroyed twice.
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        return window;
    }

    // Follows a path such as "q/s/d" one part at a time: the first part among the top-level items,
    // each further part only among the children of the item just found. Groups of the same name in
    // different places are therefore told apart. The result is null as soon as one part is
    // missing.
    static QTreeWidgetItem* ItemAt(THDFFileInspectorWindow& w, const QString& path)
    {
        const QStringList parts = path.split('/');
        QTreeWidgetItem* item = nullptr;
        for (int i = 0; i < w.Tree()->topLevelItemCount() && !item; ++i)
            if (w.Tree()->topLevelItem(i)->text(0) == parts[0])
                item = w.Tree()->topLevelItem(i);
        // The test of item ends the walk at a missing part, before its children would be asked
        // for.
        for (int p = 1; p < parts.size() && item; ++p) {
            QTreeWidgetItem* next = nullptr;
            for (int c = 0; c < item->childCount() && !next; ++c)
                if (item->child(c)->text(0) == parts[p])
                    next = item->child(c);
            item = next;
        }
        return item;
    }

    // Stands in for a mouse click. Making an item current does not emit the tree's click signal,
    // so the slot is called directly, with the index that has just become current. On a missing
    // item ASSERT_NE leaves only this helper; the calling test records the failure and goes on.
    static void Click(THDFFileInspectorWindow& w, const QString& path)
    {
        QTreeWidgetItem* item = ItemAt(w, path);
        ASSERT_NE(item, nullptr) << path.toStdString();
        w.Tree()->setCurrentItem(item);
        w.itemClicked(w.Tree()->currentIndex());
    }

    static QTemporaryDir* sDir;
};

QTemporaryDir* HDFFiles::sDir = nullptr;

// Values row by row, x running fastest. Width and height are not part of the result, so equal
// vectors mean equal values in the same order, not by themselves equal shapes.
std::vector<float> Pixels(const TImage& image)
{
    std::vector<float> out;
    for (int y = 0; y < image.Height(); ++y)
        for (int x = 0; x < image.Width(); ++x)
            out.push_back(image.GetPixelValue(x, y));
    return out;
}

} // namespace

// Objects come in order of their names, a group ahead of its members, so a parent is in the list
// before anything refers to it. A soft link is listed as an object of its own kind, without
// attributes.
TEST_F(HDFFiles, ObjectListKeepsVisitOrderKindsParentsAndAttributeNames)
{
    HDFFileRecord rec;
    QString error;
    ASSERT_TRUE(OpenHDFFileRecord(PlainPath(), rec, error));
    QStringList names;
    for (const auto& o : rec.objects) names << o->name;
    EXPECT_EQ(names, QStringList({"big", "g", "g/a", "g/a/x", "g/b", "g/v", "link", "ntype", "p", "p/s", "q", "q/s",
                                  "q/s/d", "text", "vec"}));
    // Pointers are compared: the parent must be the very object that Find returns, not another one
    // of the same name. An object at the top level has a null parent.
    EXPECT_EQ(rec.Find("g/a/x")->parent, rec.Find("g/a"));
    EXPECT_EQ(rec.Find("vec")->parent, nullptr);
    EXPECT_EQ(rec.Find("link")->kind, kHDFSoftLink);
    EXPECT_EQ(rec.Find("ntype")->kind, kHDFNamedType);
    EXPECT_TRUE(rec.Find("link")->attributes.empty());
    QStringList attributes;
    for (const h5Object& a : rec.Find("g/b")->attributes) {
        attributes << a.name;
        EXPECT_EQ(a.owner, rec.Find("g/b"));
    }
    EXPECT_EQ(attributes, QStringList({"floats", "letter", "matrix", "name", "one", "scalar"}));
    EXPECT_FALSE(rec.emdLayout);
}

// Two functions give the text of the same attribute. AppendAttributeText adds a labelled line to
// its argument and returns the value only for a string; GetAttributeValueText returns the bare
// value. They differ for a single byte, 65 being "A" in the line and "65" as the value, and an
// attribute of rank 2 is described by its sizes, with an empty value.
TEST_F(HDFFiles, AttributeTextsByRankClassAndSize)
{
    HDFFileRecord rec;
    QString error;
    ASSERT_TRUE(OpenHDFFileRecord(PlainPath(), rec, error));
    H5::DataSet ds = rec.file->openDataSet("g/b");
    struct Case {
        const char* name;
        const char* text;
        const char* value;
    } cases[] = {
        {"scalar", "\tscalar = ", ""},
        {"one", "\tone = 7\n", "7"},
        {"letter", "\tletter = A\n", "65"},
        {"floats", "\tfloats = 1.500000  2.000000  \n", "1.500000  2.000000  "},
        {"matrix", "\tmatrix = \t Rank : 2 \n\t Dimension sizes : 3 4 \n\t Attribute data is 32 bit Integers ", ""},
        {"name", "\tname = counts\n", "counts"},
    };
    for (const Case& c : cases) {
        hid_t a = H5Aopen(ds.getId(), c.name, H5P_DEFAULT);
        ASSERT_GE(a, 0) << c.name;
        // A new string for each case, because the function appends to what is there.
        QString text;
        const QString result = AppendAttributeText(a, text);
        EXPECT_EQ(text.toStdString(), c.text) << c.name;
        EXPECT_EQ(result, QString(c.name) == "name" ? QString("counts") : QString()) << c.name;
        EXPECT_EQ(GetAttributeValueText(a).toStdString(), c.value) << c.name;
        // The identifier comes from the C interface and no C++ object closes it, so each one
        // opened is closed by hand.
        H5Aclose(a);
    }
}

TEST_F(HDFFiles, TreePlacesMembersUnderTheirOwnGroup)
{
    auto w = Open(PlainPath());
    // b sits under g beside a; the soft link gets no item.
    ASSERT_NE(ItemAt(*w, "g/b"), nullptr);
    EXPECT_EQ(ItemAt(*w, "g/b")->parent(), ItemAt(*w, "g"));
    EXPECT_EQ(ItemAt(*w, "g/a/x")->parent(), ItemAt(*w, "g/a"));
    EXPECT_EQ(ItemAt(*w, "link"), nullptr);
    EXPECT_EQ(ItemAt(*w, "ntype")->type(), THDFFileInspectorWindow::kDatatypeItem);
    // Two groups named s: the data set goes under q/s, not the newer-or-older namesake.
    EXPECT_EQ(ItemAt(*w, "q/s/d")->parent(), ItemAt(*w, "q/s"));
    // The other half of the namesake check: the group s under p must stay empty, as d belongs to
    // q/s.
    EXPECT_EQ(ItemAt(*w, "p/s")->childCount(), 0);
    // Attributes are children of type 3.
    EXPECT_EQ(ItemAt(*w, "g/b/one")->type(), THDFFileInspectorWindow::kAttributeItem);
    // ItemPath is the reverse of ItemAt: it builds the full path again from an item and its
    // parents.
    EXPECT_EQ(THDFFileInspectorWindow::ItemPath(ItemAt(*w, "g/a/x")), QString("g/a/x"));
    EXPECT_FALSE(w->EMDDataFound());
}

TEST_F(HDFFiles, GroupDatasetAndAttributeMetadata)
{
    auto w = Open(PlainPath());
    Click(*w, "g");
    // The group size counts direct members only: a, b and v make 3, while g/a/x belongs to g/a.
    EXPECT_EQ(w->MetadataText()->toPlainText().toStdString(),
              "Group: g\n    Group size = 3\n    Number of attributes = 1\n\ttitle = plain test\n");
    Click(*w, "g/b");
    const QString text = w->MetadataText()->toPlainText();
    EXPECT_TRUE(text.startsWith("Dataset: g/b\n    16 bit Integers: dimension: 5 x 3\n    Number of attributes = 6\n"))
        << text.toStdString();
    EXPECT_TRUE(text.contains("\tone = 7\n"));
    // Clicking the same item again changes nothing.
    w->MetadataText()->setPlainText("untouched");
    // The slot is called with the index unchanged. The marker text would be replaced if the
    // metadata were built again.
    w->itemClicked(w->Tree()->currentIndex());
    EXPECT_EQ(w->MetadataText()->toPlainText(), QString("untouched"));
    Click(*w, "g/b/floats");
    EXPECT_EQ(w->MetadataText()->toPlainText().toStdString(), "Attribute : floats\n\tfloats = 1.500000  2.000000  \n");
    Click(*w, "ntype");
    EXPECT_EQ(w->MetadataText()->toPlainText(), QString("Type:ntype\n"));
}

// The selectors follow the rank of the data set: those past the last dimension are hidden, and in
// a set of rank 2 the second spin box is shown but cannot be changed, since both dimensions are
// needed for the plane.
TEST_F(HDFFiles, SelectorAndLoadButtonsFollowRankAndClass)
{
    auto w = Open(PlainPath());
    Click(*w, "g/b");  // int16, rank 2
    EXPECT_TRUE(w->LoadButton()->isEnabled());
    EXPECT_TRUE(w->SelectBox(0)->isChecked());
    EXPECT_FALSE(w->SelectBox(1)->isEnabled());
    // isHidden tells whether the widget itself was hidden, so it gives an answer even when the
    // window is not on the screen; isVisible would be false for every child of a window not shown.
    EXPECT_TRUE(w->SpinBox(1)->isHidden() == false && !w->SpinBox(1)->isEnabled());
    for (int i = 2; i < 10; ++i)
        EXPECT_TRUE(w->SpinBox(i)->isHidden()) << i;
    Click(*w, "g/a/x");  // float, rank 3
    EXPECT_FALSE(w->LoadButton()->isEnabled());
    EXPECT_FALSE(w->SpinBox(2)->isHidden());
    // Spin boxes count from 1, so a third dimension of size 3 gives 1 to 3, and the value 1 stands
    // for index 0.
    EXPECT_EQ(w->SpinBox(2)->minimum(), 1);
    EXPECT_EQ(w->SpinBox(2)->maximum(), 3);
    EXPECT_EQ(w->RangeLabel(2)->text(), QString("[1-3]"));
    EXPECT_EQ(w->SelectBox(2)->text(), QString("select all"));
}

TEST_F(HDFFiles, PreviewShowsTheSelectedPlaneWithDimensionZeroAlongX)
{
    auto w = Open(PlainPath());
    Click(*w, "g/a/x");
    ASSERT_NE(w->PreviewView()->Image(), nullptr);
    EXPECT_EQ(w->PreviewView()->Image()->Width(), 4);
    EXPECT_EQ(w->PreviewView()->Image()->Height(), 4);
    // The expected values fit 100 x + 10 y + third index: at x = 2, y = 1 that is 210 in the first
    // plane and 211 in the second. With the axes exchanged it would be 120.
    EXPECT_FLOAT_EQ(w->PreviewView()->Image()->GetPixelValue(2, 1), 210.0f);
    // Spin box 3 at 2: the plane with third index 1, once the set is shown again.
    w->SpinBox(2)->setValue(2);
    EXPECT_FLOAT_EQ(w->PreviewView()->Image()->GetPixelValue(2, 1), 210.0f);
    // Another set has to be clicked in between, because a second click on the current item does
    // nothing. The spin box keeps its 2 during the visit to g/b, and the plane is read with it on
    // return.
    Click(*w, "g/b");
    Click(*w, "g/a/x");
    EXPECT_EQ(w->SpinBox(2)->value(), 2);
    EXPECT_FLOAT_EQ(w->PreviewView()->Image()->GetPixelValue(2, 1), 211.0f);
    EXPECT_TRUE(w->ItemDataDock()->windowTitle().startsWith("g/a/x --- Double Click"));
    // Loading without boxes gives a copy of the previewed plane.
    std::unique_ptr<TImage> loaded(w->ReadSelectedDataset());
    // The caller owns the loaded image, while the previewed one stays with the view. Comparing the
    // two shows that loading reads the same plane as the preview.
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(Pixels(*loaded), Pixels(*w->PreviewView()->Image()));
}

// A set of rank 1 has no plane to show, so the value table takes the place of the preview, with
// one row per element. Nothing can be loaded as an image: the button is disabled, and a direct
// call to ReadSelectedDataset gives null as well.
TEST_F(HDFFiles, OneDimensionalSetsFillTheValueTable)
{
    auto w = Open(PlainPath());
    Click(*w, "vec");
    EXPECT_FALSE(w->ValueTable()->isHidden());
    EXPECT_TRUE(w->PreviewView()->isHidden());
    EXPECT_EQ(w->ValueTable()->rowCount(), 5);
    EXPECT_EQ(w->ValueTable()->columnCount(), 1);
    EXPECT_EQ(w->ValueTable()->item(3, 0)->text(), QString("3.5"));
    EXPECT_FALSE(w->LoadButton()->isEnabled());
    EXPECT_EQ(w->ReadSelectedDataset(), nullptr);
}

TEST_F(HDFFiles, UnshowableElementTypesLeaveThePreviewAlone)
{
    auto w = Open(PlainPath());
    Click(*w, "g/b");
    const TImage* before = w->PreviewView()->Image();
    // Without an image here the comparisons below would pass on two null pointers and prove
    // nothing.
    ASSERT_NE(before, nullptr);
    Click(*w, "big");   // 8-byte integers
    EXPECT_EQ(w->PreviewView()->Image(), before);
    // The plane shown is g/b's: loading "big" must not hand it out.
    EXPECT_FALSE(w->LoadButton()->isEnabled());
    EXPECT_EQ(w->ReadSelectedDataset(), nullptr);
    Click(*w, "text");  // strings
    EXPECT_EQ(w->PreviewView()->Image(), before);
    EXPECT_FALSE(w->LoadButton()->isEnabled());
}

// The checked dimensions are laid out one after the other along z, so sizes 3 and 2 give 6 planes.
TEST_F(HDFFiles, VolumeOverTwoCheckedDimensionsHasTheLowestFastest)
{
    auto w = Open(PlainPath());
    Click(*w, "g/v");
    w->SelectBox(2)->setChecked(true);
    w->SelectBox(3)->setChecked(true);
    std::unique_ptr<TImage> section(w->ReadSelectedDataset());
    ASSERT_NE(section, nullptr);
    // The cast is not checked at run time. It relies on ReadSelectedDataset returning a
    // TSectionImage once a dimension of more than one element is checked.
    auto* volume = static_cast<TSectionImage*>(section.get())->GetVolume();
    ASSERT_NE(volume, nullptr);
    EXPECT_EQ(volume->Nz(), 6);
    // Plane j holds 10 i2 + i3 + 1 with i2 = j mod 3, i3 = j div 3.
    for (int j = 0; j < 6; ++j) {
        std::unique_ptr<TImage> plane(volume->GetImage(j));
        // Plane 1 has i2 = 1, i3 = 0 and holds 11; plane 4 has i2 = 1, i3 = 1 and holds 12. If the
        // fourth dimension ran fastest, plane 1 would hold 2.
        EXPECT_FLOAT_EQ(plane->GetPixelValue(1, 2), float(10 * (j % 3) + j / 3 + 1)) << j;
    }
    // A checked dimension of size 1 is no volume: shape 4 x 4 x 3 x 2 has none, so
    // uncheck the fourth and check only the third: 3 planes.
    w->SelectBox(3)->setChecked(false);
    std::unique_ptr<TImage> three(w->ReadSelectedDataset());
    EXPECT_EQ(static_cast<TSectionImage*>(three.get())->GetVolume()->Nz(), 3);
}

TEST_F(HDFFiles, EMDDataIsSelectedJoinedAsComplexAndCalibrated)
{
    auto record = std::make_unique<HDFFileRecord>();
    QString error;
    ASSERT_TRUE(OpenHDFFileRecord(EMDPath(), *record, error));
    THDFFileInspectorWindow w(std::move(record));
    // The window lives on the stack here, so closing it must not delete it.
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    // The file is named marked.h5, so the layout has to be recognised from its contents and not
    // from the suffix.
    EXPECT_TRUE(w.EMDLayout());
    ASSERT_TRUE(w.EMDDataFound());
    w.SelectFirstEMDData();
    EXPECT_EQ(THDFFileInspectorWindow::ItemPath(w.Tree()->currentItem()), QString("data/set/data"));
    EXPECT_TRUE(w.Tree()->currentItem()->parent()->isExpanded());
    EXPECT_TRUE(w.PreviewView()->HasDoubleClickHook());
    EXPECT_EQ(w.DimNameLabel(0)->text(), QString("x"));
    // A dimension named complex gets a box labelled join, checked from the start. While it is
    // checked both indexes go into each complex pixel, so there is no single index to choose and
    // the spin box is disabled.
    EXPECT_EQ(w.DimNameLabel(2)->text(), QString("complex"));
    EXPECT_EQ(w.SelectBox(2)->text(), QString("join"));
    EXPECT_TRUE(w.SelectBox(2)->isChecked());
    EXPECT_FALSE(w.SpinBox(2)->isEnabled());
    // The preview is complex: real from index 0, imaginary from index 1.
    const TImage* preview = w.PreviewView()->Image();
    ASSERT_NE(preview, nullptr);
    EXPECT_TRUE(preview->IsComplex());
    EXPECT_EQ(preview->Width(), 4);
    EXPECT_EQ(preview->Height(), 3);
    std::unique_ptr<TImage> loaded(w.ReadSelectedDataset());
    ASSERT_NE(loaded, nullptr);
    EXPECT_TRUE(loaded->IsComplex());
    EXPECT_FLOAT_EQ(loaded->XScale(), 0.5f);
    EXPECT_FLOAT_EQ(loaded->YScale(), 0.5f);
    EXPECT_EQ(loaded->GetCalibrationUnit(), 2);
    EMDDatagroup* group = w.FindEMDDatagroup("data/set/data");
    ASSERT_NE(group, nullptr);
    // x and y are in nanometres, code 2; the complex dimension has no unit of length and gets 0.
    EXPECT_EQ(group->unitCodes, std::vector<int>({2, 2, 0}));
    // Unchecking join enables its spin box.
    w.SelectBox(2)->setChecked(false);
    EXPECT_TRUE(w.SpinBox(2)->isEnabled());
    // The dimension vector shows its name and units as the column header.
    w.Tree()->setCurrentItem(ItemAt(w, "data/set/dim1"));
    w.itemClicked(w.Tree()->currentIndex());
    EXPECT_EQ(w.ValueTable()->rowCount(), 4);
    EXPECT_EQ(w.ValueTable()->horizontalHeaderItem(0)->text(), QString("x [nm]"));
}

// Brackets and letter case do not matter: "[nm]" and "NM" both give 2, "a" and "[A]" both give 1.
// Any other unit in the table gives 0, micrometres included, written here as UTF-8 bytes.
TEST(HDFEMDDimensions, UnitTextsGiveCalibrationCodes)
{
    struct Case {
        const char* units;
        int code;
    } cases[] = {{"[nm]", 2}, {"NM", 2}, {"a", 1}, {"[A]", 1}, {"\xC2\xB5m", 0}, {"pixels", 0}};
    QTemporaryDir dir;
    for (const Case& c : cases) {
        // The unit text is part of the name because several cases share a code; with the code
        // alone they would write over each other's file.
        const QString path = dir.filePath(QStringLiteral("u%1.h5").arg(c.code) + c.units);
        hdffixtures::WriteEMDFile(path, c.units);
        HDFFileRecord rec;
        QString error;
        ASSERT_TRUE(OpenHDFFileRecord(path, rec, error)) << error.toStdString();
        auto* data = dynamic_cast<HDFDatasetObject*>(rec.Find("data/set/data"));
        ASSERT_NE(data, nullptr);
        data->rank = 3;
        EMDDatagroup group;
        group.name = "data/set";
        // No case expects 9, so a code that ReadEMDDimensions failed to set would show up.
        group.unitCodes = {9, 9, 9};
        ReadEMDDimensions(rec, *data, group);
        EXPECT_EQ(group.unitCodes[0], c.code) << c.units;
        EXPECT_FLOAT_EQ(group.steps[0], 0.5f) << c.units;
        EXPECT_EQ(group.names, QStringList({"x", "y", "complex"}));
        // Read once: a second call keeps what the first found.
        group.steps[0] = 7.0f;
        ReadEMDDimensions(rec, *data, group);
        EXPECT_FLOAT_EQ(group.steps[0], 7.0f);
    }
}

// Showing the file already makes its first EMD data set current and previews it; the test selects
// nothing itself.
TEST(HDFRealFiles, InspectorOfTheBerkeleyEMDImageShowsItsDataFirst)
{
    AlertRecorder alerts;
    QPointer<THDFFileInspectorWindow> w = ShowHDFFileInspector(RealDataPath("emd/example_image.emd"));
    ASSERT_FALSE(w.isNull());
    EXPECT_TRUE(alerts.Alerts().isEmpty());
    EXPECT_TRUE(w->EMDLayout());
    ASSERT_NE(w->FirstEMDDataItem(), nullptr);
    EXPECT_EQ(THDFFileInspectorWindow::ItemPath(w->Tree()->currentItem()), QString("signals/__unnamed__/data"));
    ASSERT_NE(w->CurrentDataset(), nullptr);
    ASSERT_NE(w->PreviewView()->Image(), nullptr);
    EXPECT_EQ(w->PreviewView()->Image()->Width(), 3);
    EXPECT_TRUE(w->LoadButton()->isEnabled());
    w->Dismiss();
    // No event loop runs in the test, so the pending deletion of the dismissed window is carried
    // out here. The QPointer turns null only when the window is really destroyed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(w.isNull());
}

TEST(HDFRealFiles, VendorEMDListsItsImageDataset)
{
    QPointer<THDFFileInspectorWindow> w = ShowHDFFileInspector(RealDataPath("emd/fei_example_tem_stack.emd"));
    ASSERT_FALSE(w.isNull());
    EXPECT_TRUE(w->EMDLayout());  // by the suffix
    const QString data = "Data/Image/26f60320a61d4f66a73efd8cde34ffa9/Data";
    ASSERT_NE(w->Record().Find(data), nullptr);
    QTreeWidgetItem* item = nullptr;
    // ItemAt is a member of the HDFFiles fixture and out of reach of a plain TEST, so the whole
    // tree is searched by full path.
    for (QTreeWidgetItemIterator it(w->Tree()); *it && !item; ++it)
        if (THDFFileInspectorWindow::ItemPath(*it) == data)
            item = *it;
    ASSERT_NE(item, nullptr);
    w->Tree()->setCurrentItem(item);
    w->itemClicked(w->Tree()->currentIndex());
    EXPECT_TRUE(w->MetadataText()->toPlainText().startsWith("Dataset: " + data + "\n    16 bit Integers: dimension: 3 x 3 x 2\n"))
        << w->MetadataText()->toPlainText().toStdString();
    // A QPointer does not own its window, so the test deletes it.
    delete w.data();
}

// The check of stored blocks before a read passes sound chunked files: edge
// chunks stored whole, compressed blocks shorter than their chunk, and
// chunks never written (fill value 0).
TEST_F(HDFFiles, ChunkedSetsWithEdgeAndCompressedBlocksReadWhole)
{
    const QString path = sDir->filePath("chunked.h5");
    // No size is a multiple of its chunk size, so the last chunk reaches past the data in every
    // dimension: 5 by 2, 7 by 3 and 3 by 2 take 3 x 3 x 2 = 18 chunks.
    const hsize_t dims[3] = {5, 7, 3}, chunk[3] = {2, 3, 2};
    std::vector<float> values(5 * 7 * 3);
    for (int i0 = 0; i0 < 5; ++i0)
        for (int i1 = 0; i1 < 7; ++i1)
            for (int i2 = 0; i2 < 3; ++i2)
                values[size_t((i0 * 7 + i1) * 3 + i2)] = float(100 * i0 + 10 * i1 + i2);
    {
        // The inner block closes the file before the inspector opens it, so that everything
        // written is on disk by then.
        H5::H5File file(path.toStdString(), H5F_ACC_TRUNC);
        H5::DataSpace space(3, dims);
        for (const char* name : {"plain", "packed", "unwritten"}) {
            H5::DSetCreatPropList plist;
            // The library compresses chunk by chunk, so the compressed set needs its chunk size as
            // well.
            plist.setChunk(3, chunk);
            if (std::string(name) == "packed")
                plist.setDeflate(6);
            H5::DataSet ds = file.createDataSet(name, H5::PredType::NATIVE_FLOAT, space, plist);
            if (std::string(name) != "unwritten")
                ds.write(values.data(), H5::PredType::NATIVE_FLOAT);
        }
    }
    auto w = Open(path);
    for (const char* name : {"plain", "packed", "unwritten"}) {
        SCOPED_TRACE(name);
        // The set never written reads as 0 throughout, so its expected values are multiplied by 0.
        const float scale = std::string(name) == "unwritten" ? 0.0f : 1.0f;
        Click(*w, name);
        EXPECT_TRUE(w->statusBar()->currentMessage().isEmpty()) << w->statusBar()->currentMessage().toStdString();
        ASSERT_NE(w->PreviewView()->Image(), nullptr);
        // The last pixel of the plane, x = 4 and y = 6, lies in a chunk that reaches past the
        // edge: 100 x 4 + 10 x 6 = 460.
        EXPECT_FLOAT_EQ(w->PreviewView()->Image()->GetPixelValue(4, 6), scale * 460.0f);
        w->SelectBox(2)->setChecked(true);
        std::unique_ptr<TImage> section(w->ReadSelectedDataset());
        // Cleared before the check that may leave the test, so the next data set starts again with
        // a single plane.
        w->SelectBox(2)->setChecked(false);
        ASSERT_NE(section, nullptr) << w->statusBar()->currentMessage().toStdString();
        auto* volume = static_cast<TSectionImage*>(section.get())->GetVolume();
        ASSERT_EQ(volume->Nz(), 3);
        std::unique_ptr<TImage> last(volume->GetImage(2));
        EXPECT_FLOAT_EQ(last->GetPixelValue(3, 5), scale * 352.0f);
    }
}

// A public EMD file with one chunk-size byte changed: the index says the
// block of FrameLookupTable (one 4-byte value) holds 1 byte, and the library
// read 3 bytes past its own buffer when the data set was shown. Opened as a
// user opens it, the data set is refused with the reason and nothing is
// previewed; the window and the file's sound data sets stay usable.
TEST_F(HDFFiles, ABlockShorterThanItsChunkIsRefusedWithTheReason)
{
    const QString path =
        QStringLiteral(QUOREL_SOURCE_DIR "/tests/data/untrusted/emd/hdf_data_h5dread_chunk_size_overread.emd");
    QPointer<THDFFileInspectorWindow> w;
    // An HDF5 file opens in a window instead of as an image, and the opener is the hook for that.
    // The lambda keeps the window in w, which is how the test gets at it, while OpenImageFile
    // itself returns null.
    SetHDFInspectorOpener([&](const QString& p) { w = ShowHDFFileInspector(p); });
    AlertRecorder alerts;
    EXPECT_EQ(OpenImageFile(path), nullptr);
    // The lambda refers to the local w, so it must not stay installed after the test.
    SetHDFInspectorOpener({});
    ASSERT_FALSE(w.isNull()) << alerts.Alerts().join("|").toStdString();
    const QString image = QStringLiteral("Data/Image/127c4de271cd4bbe93cf30a3ba2a9989/");

    Click(*w, image + "FrameLookupTable");
    const QString said = w->statusBar()->currentMessage();
    EXPECT_TRUE(said.startsWith("The file hdf_data_h5dread_chunk_size_overread.emd is damaged: data set " + image +
                                "FrameLookupTable has a block of 1 bytes where its chunk takes 4"))
        << said.toStdString();
    EXPECT_EQ(w->ValueTable()->rowCount(), 0);
    EXPECT_EQ(w->PreviewView()->Image(), nullptr);
    EXPECT_FALSE(w->LoadButton()->isEnabled());

    // A sound data set of the same file: 60000 x 1 bytes.
    Click(*w, image + "Metadata");
    // The message of the refused set is gone once a set that can be read is selected. The refusal
    // appears in the status bar only: no alert is recorded.
    EXPECT_TRUE(w->statusBar()->currentMessage().isEmpty()) << w->statusBar()->currentMessage().toStdString();
    ASSERT_NE(w->PreviewView()->Image(), nullptr);
    EXPECT_EQ(w->PreviewView()->Image()->Width(), 60000);
    EXPECT_TRUE(w->LoadButton()->isEnabled());
    EXPECT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join("|").toStdString();
    delete w.data();
}

// Two ways to fail, an existing file of another format and a path that does not exist, each give
// null and one alert. The listing reports the same question through its error text.
TEST(HDFRealFiles, FilesThatAreNotHDF5AreRefusedWithTheMessage)
{
    AlertRecorder alerts;
    EXPECT_EQ(ShowHDFFileInspector(RealDataPath("mrc/temp.mrc")), nullptr);
    EXPECT_EQ(ShowHDFFileInspector("/no/such/file.h5"), nullptr);
    ASSERT_EQ(alerts.Alerts().size(), 2);
    EXPECT_TRUE(alerts.Alerts()[0].startsWith("Error trying to open the file "));
    EXPECT_TRUE(alerts.Alerts()[0].endsWith("Is it a valid HDF 5 File?"));
    QString listing, error;
    EXPECT_FALSE(BuildHDFFileListing(RealDataPath("mrc/temp.mrc"), listing, error));
    EXPECT_TRUE(error.contains("Is it a valid HDF 5 File?"));
}

// The listing goes through the file twice: first a short description of each object, then a
// numbered one that also names the attributes, without their values. The expected text is compared
// character by character, spaces at line ends included.
TEST(HDFListing, SmallFileGivesBothPasses)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("small.h5");
    {
        H5::H5File file(path.toStdString(), H5F_ACC_TRUNC);
        H5::Group g = file.createGroup("g");
        hdffixtures::ArrayAttribute<int>(g, "n", H5::PredType::NATIVE_INT, {1}, {1});
        H5::DataSet d = hdffixtures::Dataset<float>(file, "g/d", H5::PredType::IEEE_F32LE, {2, 3},
                                                   {0, 1, 2, 3, 4, 5});
        hdffixtures::StringAttribute(d, "units", "nm");
    }
    QString listing, error;
    ASSERT_TRUE(BuildHDFFileListing(path, listing, error)) << error.toStdString();
    const std::string expected =
        "\n\nObject with name g is a group \n"
        " Object with name g/d is a dataset \n"
        "\tData set has FLOAT type  \n"
        "\tLittle endian order \n"
        "\t\tData size is 4 \n"
        "\t\trank 2\n"
        "\t\t\tdimension 2\n"
        "\t\t\tdimension 3\n"
        "\n\n"
        "\n\nObject 1\tName: g\n"
        "\tType: Group \n"
        "\t\tAttribute : n\n"
        "\n\nObject 2\tName: g/d\n"
        "\tType: Dataset \n"
        "\t\t\tLittle endian order \n"
        "\t\t\tData size is 4 \n"
        "\t\trank 2\n"
        "\t\t\tdimension 2\n"
        "\t\t\tdimension 3\n"
        "\t\tData set has FLOAT type \n"
        "\t\tAttribute : units\n";
    EXPECT_EQ(listing.toStdString(), expected);
}

// Each level holds exactly one group, so the number of objects equals the depth reached. The file
// is 10 levels deeper than kHDFMaxDepth: opening still succeeds, and the levels below the limit
// are left out.
TEST(HDFListing, DeepGroupChainsAreCutOff)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("deep.h5");
    {
        H5::H5File file(path.toStdString(), H5F_ACC_TRUNC);
        std::string name;
        for (int i = 0; i < kHDFMaxDepth + 10; ++i) {
            // The path grows by one part per round, "a", "a/a", "a/a/a", and each round creates
            // the group that the next one needs as its parent.
            name += (i ? "/" : "") + std::string("a");
            file.createGroup(name);
        }
    }
    HDFFileRecord rec;
    QString error;
    ASSERT_TRUE(OpenHDFFileRecord(path, rec, error));
    EXPECT_EQ(int(rec.objects.size()), kHDFMaxDepth);
}
