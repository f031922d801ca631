// Result files of a simulation opened from File > Open Image, as the program's
// start installs the opener: one item as an image, several as a stack (the
// count word or the file's size saying how many), calibrated from the header's
// cell with the rows upwards; a file that lies about its items says so.
#include "WindowFixtures.h"

#include <QFileDialog>
#include <QtEndian>

#include "app/QuorelApplication.h"
#include "app/window/ApplicationCommands.h"
#include "app/window/DocumentOpeners.h"
#include "app/window/TWindow.h"
#include "app/window/WindowRegistry.h"
#include "core/ui/DialogRunner.h"
#include "image/TImage.h"
#include "imagewindow/TImageWindow.h"
#include "simulation/engine/SimulationResultFile.h"
#include "simulation/windows/SimulationResultOpener.h"
#include "simulation/windows/SimulationWindows.h"
#include "stack/TImageStack.h"
#include "support/TestSupport.h"
#include "support/WindowsBefore.h"

using namespace simwin;

namespace result_opener_test {

// A result file: the header, then `items` items of w x h samples counting up from 0.
QString WriteResultFile(const QTemporaryDir& dir, const char* name, QByteArray header, int w, int h, bool complex,
                        int items)
{
    const int floats = items * w * h * (complex ? 2 : 1);
    QByteArray body(floats * 4, '\0');
    for (int i = 0; i < floats; ++i)
        qToLittleEndian<float>(float(i), body.data() + 4 * i);
    const QString path = dir.filePath(QLatin1String(name));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(header + body) != header.size() + body.size())
        ADD_FAILURE() << "cannot write " << name;
    return path;
}

TResultFileHeader CellHeader(int w, int h, int count, bool complex)
{
    TResultFileHeader header;
    header.width = std::int16_t(w);
    header.height = std::int16_t(h);
    header.count = std::int16_t(count);
    header.complex = complex;
    header.a = 4.0f;  // 0.5 A per sample across and down for 8 x 4
    header.b = 2.0f;
    header.gamma = 90.0f;
    header.gMax = 2.0f;
    return header;
}

class ResultOpenerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        InstallImageWindows();
        InstallSimulationWindows();  // as the program's start does
    }
    static void TearDownTestSuite()
    {
        RegisterStructureFileOpener({});
        RegisterSimulationResultOpener({});
        RegisterApplicationCommand("actionNew_Normal_Structure", {});
        RegisterApplicationCommand("actionEdit_Scattering_Factors", {});
    }
    void SetUp() override
    {
        SetApplicationSlotTarget(&TQuorelApplication::staticMetaObject, [](const char* slot) {
            if (QByteArray(slot) == "doCommandOpenImage()")
                OpenImageFromDialog();
        });
        fWindow = new TDisplayWindow;
    }
    void TearDown() override
    {
        SetModalDialogHook({});
        SetApplicationSlotTarget(nullptr, {});
        for (TWindow* w : QList<TWindow*>(gWindowList))
            if (fBefore.IsNew(w)) {
                w->SetModified(false);
                delete w;
            }
        QCoreApplication::processEvents();
    }

    // File > Open Image answered with path; the image windows it opened.
    std::vector<TImageWindow*> OpenFromMenu(const QString& path)
    {
        fBefore.Take();
        SetModalDialogHook([path](QDialog* d) {
            auto* files = qobject_cast<QFileDialog*>(d);
            if (!files)
                return int(QDialog::Rejected);
            files->selectFile(path);
            return int(QDialog::Accepted);
        });
        EXPECT_TRUE(ItemReachable(fWindow, "actionOpen_Image"));
        TriggerItem(fWindow, "actionOpen_Image");
        SetModalDialogHook({});
        std::vector<TImageWindow*> opened;
        for (TWindow* w : gWindowList)
            if (auto* iw = dynamic_cast<TImageWindow*>(w); iw && fBefore.IsNew(w))
                opened.push_back(iw);
        fBefore.Add(fWindow);
        return opened;
    }

    TDisplayWindow* fWindow = nullptr;
    testsupport::TWindowsBefore fBefore;
};

} // namespace result_opener_test

using namespace result_opener_test;

TEST_F(ResultOpenerTest, OneItemOpensAsAnImageCalibratedByTheCellWithItsRowsUpwards)
{
    QTemporaryDir dir;
    const QString path =
        WriteResultFile(dir, "one.pout", EncodeResultHeader(CellHeader(8, 4, 1, false)), 8, 4, false, 1);
    testsupport::AlertRecorder alerts;
    const std::vector<TImageWindow*> opened = OpenFromMenu(path);
    EXPECT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join('\n').toStdString();
    ASSERT_EQ(opened.size(), 1u);
    const TImage* image = opened[0]->Image();
    ASSERT_TRUE(image);
    EXPECT_FALSE(image->GetOwningStack());
    EXPECT_EQ(image->GetName(), QStringLiteral("one.pout"));
    EXPECT_EQ(image->Width(), 8);
    EXPECT_EQ(image->Height(), 4);
    EXPECT_FLOAT_EQ(image->XScale(), 0.5f);  // a / width
    EXPECT_FLOAT_EQ(image->YScale(), 0.5f);  // b / height
    EXPECT_FLOAT_EQ(image->CellAngle(), 90.0f);
    EXPECT_EQ(image->GetCalibrationUnit(), 1);
    EXPECT_FALSE(image->IsModified());
    // The file's last row is the image's first.
    EXPECT_EQ(image->GetPixelValue(0, 0), float(3 * 8));
    EXPECT_EQ(image->GetPixelValue(5, 3), 5.0f);
}

TEST_F(ResultOpenerTest, SeveralItemsOpenAsAStackCountedByTheCountWordOrTheFileSize)
{
    QTemporaryDir dir;
    const struct {
        const char* name;
        int count, itemsInFile, expected;
    } cases[] = {
        {"fills.iout", 1, 5, 5},  // count word 1: as many as the file holds
        {"three.iout", 3, 5, 3},  // otherwise the count word
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TResultFileHeader header = CellHeader(8, 4, c.count, false);
        header.gamma = 120.0f;
        const QString path = WriteResultFile(dir, c.name, EncodeResultHeader(header), 8, 4, false, c.itemsInFile);
        testsupport::AlertRecorder alerts;
        const std::vector<TImageWindow*> opened = OpenFromMenu(path);
        EXPECT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join('\n').toStdString();
        ASSERT_EQ(opened.size(), 1u);
        TImage* shown = opened[0]->Image();
        ASSERT_TRUE(shown && shown->GetOwningStack());
        TImageStack* stack = shown->GetOwningStack();
        ASSERT_EQ(stack->GetCount(), c.expected);
        EXPECT_EQ(stack->GetName(), QLatin1String(c.name));
        EXPECT_EQ(stack->GetImage(0)->GetName(), QLatin1String(c.name));
        for (int i = 0; i < c.expected; ++i) {
            const TImage* item = stack->GetImage(i);
            EXPECT_FLOAT_EQ(item->XScale(), 0.5f);
            EXPECT_FLOAT_EQ(item->CellAngle(), 60.0f);  // gamma 120 seen with the rows turned upwards
            EXPECT_EQ(item->GetPixelValue(0, 3), float(i * 32)) << "item " << i;
        }
    }
}

TEST_F(ResultOpenerTest, ShortHeaderGivesUnitSamplesAndABadFileTheReadersMessage)
{
    QTemporaryDir dir;
    // The older 32-byte header carries no cell: 1 A per sample at 90 degrees.
    QByteArray shortHeader = EncodeResultHeader(CellHeader(4, 4, 1, true)).left(32);
    shortHeader.replace(0, 11, "MACQUOREL-0");
    testsupport::AlertRecorder alerts;
    std::vector<TImageWindow*> opened = OpenFromMenu(WriteResultFile(dir, "wave.mout", shortHeader, 4, 4, true, 1));
    EXPECT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join('\n').toStdString();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_TRUE(opened[0]->Image()->IsComplex());
    EXPECT_FLOAT_EQ(opened[0]->Image()->XScale(), 1.0f);
    EXPECT_FLOAT_EQ(opened[0]->Image()->CellAngle(), 90.0f);

    // A count word beyond what the file holds: a read failure, nothing opened.
    const QString shortPath =
        WriteResultFile(dir, "short.iout", EncodeResultHeader(CellHeader(8, 4, 7, false)), 8, 4, false, 5);
    opened = OpenFromMenu(shortPath);
    EXPECT_TRUE(opened.empty());
    ASSERT_EQ(alerts.Alerts().size(), 1);
    EXPECT_EQ(alerts.Alerts().first(), QStringLiteral("Failed to read the file ") + shortPath);

    // No result header: the ordinary image reader has the file, and says why it cannot read it.
    alerts.Clear();
    opened = OpenFromMenu(WriteResultFile(dir, "bare.iout", QByteArray(), 8, 4, false, 1));
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(alerts.Alerts().size(), 1) << alerts.Alerts().join('\n').toStdString();
}

// The same files taken as one image (how a layered document shows its layer
// potentials): several items come as the first image of a stack the image
// owns; a file that lies about its items is refused with "Failed to read the
// file"; a file without a result header goes to the image readers.
TEST_F(ResultOpenerTest, AFileTakenAsOneImageOwnsItsStack)
{
    QTemporaryDir dir;
    std::unique_ptr<TImage> image;
    QString error;
    image = OpenResultFileAsImage(
        WriteResultFile(dir, "three.pout", EncodeResultHeader(CellHeader(8, 4, 1, false)), 8, 4, false, 3), error);
    ASSERT_TRUE(image) << error.toStdString();
    EXPECT_TRUE(error.isEmpty());
    ASSERT_TRUE(image->GetOwningStack());
    EXPECT_EQ(image->GetOwningStack()->GetCount(), 3);
    EXPECT_EQ(image->GetName(), QStringLiteral("three.pout"));
    EXPECT_FALSE(image->IsModified());
    EXPECT_FLOAT_EQ(image->XScale(), 0.5f);
    image.reset(); // the stack goes with it

    const QString lying =
        WriteResultFile(dir, "lying.pout", EncodeResultHeader(CellHeader(8, 4, 7, false)), 8, 4, false, 2);
    EXPECT_FALSE(OpenResultFileAsImage(lying, error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("Failed to read the file ") + lying)) << error.toStdString();

    EXPECT_FALSE(OpenResultFileAsImage(dir.filePath("gone.pout"), error));
    EXPECT_TRUE(error.isEmpty()) << "nothing to say about a file that is not there";
}
