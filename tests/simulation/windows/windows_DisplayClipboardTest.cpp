// The display window's Copy, Cut, Paste and Paste Into as a user reaches
// them: every selected object travels, stacks and volumes whole, and what
// was copied reaches the system clipboard as a picture.
#include "ProgramWindowFixture.h"

#include <QClipboard>
#include <QFileDialog>
#include <QLabel>
#include <QSettings>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>

#include "app/QuorelApplication.h"
#include "app/floating/ToolWindow.h"
#include "core/TDisplayObjectList.h"
#include "core/TObjectList.h"
#include "image/TArray.h"
#include "image/TImage.h"
#include "imagewindow/TImageWindow.h"
#include "simulation/engine/TSImage.h"
#include "simulation/engine/TSpecimen.h"
#include "stack/TImage3D.h"
#include "stack/TImageStack.h"
#include "stack/TSectionImage.h"
#include "stack/TStackCopyImage.h"

using namespace simwin;

namespace display_clipboard_test {

// Section z of a volume (or image z of a stack) holds the value 10 z + x.
constexpr int kW = 8, kH = 6, kDepth = 3;
TImage* Ramp(int z)
{
    auto* image = new TImage(kW, kH, kPixelFloat32);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            image->SetPixel(x, y, float(10 * z + x));
    return image;
}

void ExpectRamp(const TImage& image, int z)
{
    ASSERT_EQ(image.Width(), kW);
    ASSERT_EQ(image.Height(), kH);
    for (int x = 0; x < kW; ++x)
        EXPECT_EQ(image.GetPixelValue(x, kH / 2), float(10 * z + x)) << "section " << z << " x " << x;
}

// Pixels of a picture that differ from its top-left corner.
int VariedPixels(const QImage& picture)
{
    const QImage bits = picture.convertToFormat(QImage::Format_RGB32);
    int n = 0;
    for (int y = 0; y < bits.height(); ++y)
        for (int x = 0; x < bits.width(); ++x)
            n += bits.pixel(x, y) != bits.pixel(0, 0) ? 1 : 0;
    return n;
}

class DisplayClipboardTest : public ProgramWindowTest {
protected:
    void SetUp() override
    {
        ProgramWindowTest::SetUp();
        // The exporter the application object installs.
        SetScrapExporter(&TQuorelApplication::ExportScrap);
        QGuiApplication::clipboard()->clear();
    }
    void TearDown() override
    {
        SetScrapExporter(nullptr);
        ProgramWindowTest::TearDown();
    }
    TDisplayObjectList* Objects() const { return fWindow->DisplayObjects(); }
    std::vector<TObject*> Shown() const
    {
        std::vector<TObject*> v;
        for (TDisplayObjectList::Node* n = Objects()->GetHeadNode(); n; n = n->older)
            v.push_back(n->object);
        return v;
    }
    // A volume of kDepth ramp sections shown by its section image, selected alone.
    TSectionImage* ShowVolume(int section)
    {
        auto* volume = new TImage3D(kW, kH, kDepth, 1);
        for (int z = 0; z < kDepth; ++z) {
            std::unique_ptr<TImage> ramp(Ramp(z));
            EXPECT_EQ(volume->SetImage(ramp.get(), z), 0);
        }
        volume->SetName(QStringLiteral("Potentials"));
        volume->SetCurrentImage(section);
        TSectionImage* shown = volume->GetSectionImage();
        shown->SetRect(QRect(100, 120, 4 * kW, 4 * kH));
        fWindow->AddDisplayObject(shown);
        volume->SetWindow(fWindow);
        return shown;
    }
};

TEST_F(DisplayClipboardTest, CutOfTwoViewsTakesBothAndPasteBringsBothBackMoved)
{
    // Two crystal views, one panned aside, both selected.
    fWindow->SetAutomaticEraseFlag(false);
    fWindow->ShowSpecimenCell();
    ASSERT_EQ(Objects()->GetCount(), 2);
    static_cast<TSpecimen*>(Shown()[0])->Offset(300, 0);
    std::vector<std::pair<float, float>> before;
    for (TObject* o : Shown()) {
        ASSERT_EQ(o->GetType(), std::uint32_t('spec'));
        const auto* view = static_cast<TSpecimen*>(o);
        before.emplace_back(view->viewOffsetX, view->viewOffsetY);
    }
    ASSERT_TRUE(TriggerItem(fWindow, "actionSelect_All"));

    ASSERT_TRUE(TriggerItem(fWindow, "actionCut"));
    EXPECT_EQ(Objects()->GetCount(), 0) << "both cut";
    ASSERT_EQ(ApplicationScrap().list->GetCount(), 2) << "both on the clipboard";
    for (int i = 0; i < 2; ++i)
        EXPECT_FALSE(ApplicationScrap().list->Get(i)->IsSelected());

    // What was cut reached the system clipboard: one picture of both views,
    // each drawn over the window as it was shown.
    const QImage exported = QGuiApplication::clipboard()->image();
    ASSERT_FALSE(exported.isNull());
    EXPECT_EQ(exported.size(), fWindow->GetDrawingRect().size());
    EXPECT_GT(VariedPixels(exported), 0) << "the views are drawn on it";
    EXPECT_TRUE(IsScrapExported());

    ASSERT_TRUE(TriggerItem(fWindow, "actionPaste"));
    ASSERT_EQ(Objects()->GetCount(), 2) << "both come back";
    // Each 20 pixels right and down of where it was: the view pans by (20, -20) in its own axes.
    for (TObject* o : Shown()) {
        ASSERT_EQ(o->GetType(), std::uint32_t('spec'));
        EXPECT_TRUE(o->IsSelected());
        const auto* view = static_cast<TSpecimen*>(o);
        const std::pair<float, float> moved(view->viewOffsetX - 20, view->viewOffsetY + 20);
        EXPECT_NE(std::find(before.begin(), before.end(), moved), before.end())
            << view->viewOffsetX << ", " << view->viewOffsetY;
    }
    EXPECT_EQ(ApplicationScrap().list->GetCount(), 2) << "the clipboard keeps its objects";
}

TEST_F(DisplayClipboardTest, CopyOfASectionTakesTheWholeVolumeAndPasteIntoShowsIt)
{
    fWindow->SetAutomaticEraseFlag(false);
    TSectionImage* section = ShowVolume(1);
    ASSERT_TRUE(TriggerItem(fWindow, "actionCopy"));
    ASSERT_EQ(ApplicationScrap().list->GetCount(), 1);
    TObject* held = FirstScrapObject();
    ASSERT_EQ(held->GetType(), TImage3D::kVolumeKind) << "the volume, not one section";
    const auto* volume = static_cast<TImage3D*>(held);
    EXPECT_EQ(volume->Nz(), kDepth);
    for (int z = 0; z < kDepth; ++z) {
        std::unique_ptr<TImage> image(volume->GetImage(z));
        ExpectRamp(*image, z);
    }
    EXPECT_EQ(held->GetRect(), section->GetRect());
    EXPECT_FALSE(QGuiApplication::clipboard()->image().isNull()) << "the section shown, as a picture";

    // The original goes (Delete empties the display); the copy on the clipboard stays whole.
    ASSERT_TRUE(TriggerItem(fWindow, "actionDelete"));
    EXPECT_EQ(Objects()->FindOfType(TSectionImage::kSectionKind, 0), nullptr);
    ASSERT_TRUE(TriggerItem(fWindow, "actionPasteInto"));
    auto* pasted = dynamic_cast<TSectionImage*>(Objects()->FindOfType(TSectionImage::kSectionKind, 0));
    ASSERT_NE(pasted, nullptr);
    ASSERT_NE(pasted->GetVolume(), nullptr);
    EXPECT_EQ(pasted->GetVolume()->GetName(), QStringLiteral("untitled"));
    EXPECT_EQ(pasted->GetName(), QStringLiteral("untitled"));
    EXPECT_EQ(pasted->GetVolume()->Nz(), kDepth);
    EXPECT_EQ(pasted->GetVolume()->CurrentSection(), 1);
    ExpectRamp(*pasted, 1);
    EXPECT_EQ(pasted->GetRect(), QRect(100, 120, 4 * kW, 4 * kH)) << "in place: an image is not moved";
    EXPECT_TRUE(pasted->IsSelected());
}

TEST_F(DisplayClipboardTest, AStackTravelsWholeThroughTheDisplayWindow)
{
    fWindow->SetAutomaticEraseFlag(false);
    // A stack image on the clipboard, as the image window's Copy of a whole stack leaves it.
    auto stack = std::make_unique<TImageStack>();
    for (int z = 0; z < kDepth; ++z)
        ASSERT_TRUE(stack->Add(Ramp(z)));
    stack->SetCurrentImage(2);
    PutOnScrap(new TStackCopyImage(std::move(stack), 2));
    ASSERT_TRUE(TriggerItem(fWindow, "actionPasteInto"));
    TObject* shown = Objects()->FindOfType(TStackImage::kStackImageKind, 0);
    ASSERT_NE(shown, nullptr);
    ExpectRamp(*static_cast<TImage*>(shown), 2);

    // Cut from the display window and pasted: a stack window of all three images.
    fWindow->DeselectAll();
    shown->SetSelected(true);
    ASSERT_TRUE(TriggerItem(fWindow, "actionCut"));
    EXPECT_EQ(Objects()->FindOfType(TStackImage::kStackImageKind, 0), nullptr);
    auto* held = static_cast<TImage*>(FirstScrapObject());
    ASSERT_EQ(held->GetType(), TStackImage::kStackImageKind);
    ASSERT_NE(held->GetOwningStack(), nullptr);
    ASSERT_EQ(held->GetOwningStack()->GetCount(), kDepth);
    for (int z = 0; z < kDepth; ++z)
        ExpectRamp(*held->GetOwningStack()->GetImage(z), z);
    ExpectRamp(*held, 0); // the first image of the copy

    const testsupport::TWindowsBefore windows;
    ASSERT_TRUE(TriggerItem(fWindow, "actionPaste"));
    QCoreApplication::processEvents();
    TWindow* opened = WindowOpenedSince(windows);
    ASSERT_NE(opened, nullptr) << "the stack opens in a window of its own";
    EXPECT_TRUE(opened->windowTitle().contains(QStringLiteral("untitled"))) << opened->windowTitle().toStdString();
    EXPECT_EQ(Objects()->GetCount(), 1) << "the display window keeps only its crystal view";
}

TEST_F(DisplayClipboardTest, CutImagesComeBackWhereTheyWereWithPasteInto)
{
    // A result image and a plain image side by side, as a montage lays them out.
    fWindow->SetAutomaticEraseFlag(false);
    std::vector<float> v(kW * kH, 1.0f);
    TImage* shown[2] = {new TSImage(TArray(kW, kH, v.data(), kPixelFloat32), 90.0f), Ramp(0)};
    const QRect places[2] = {QRect(150, 120, 4 * kW, 4 * kH), QRect(230, 160, 4 * kW, 4 * kH)};
    const std::uint32_t kinds[2] = {TSImage::kSImageKind, TImage::kImageKind};
    for (int i = 0; i < 2; ++i) {
        fWindow->AddDisplayObject(shown[i]);
        shown[i]->SetRect(places[i]);
    }
    for (TImage* image : shown)
        image->SetSelected(true);
    ASSERT_TRUE(TriggerItem(fWindow, "actionCut"));
    for (std::uint32_t kind : kinds)
        ASSERT_EQ(Objects()->FindOfType(kind, 0), nullptr);

    ASSERT_TRUE(TriggerItem(fWindow, "actionPasteInto"));
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        TObject* back = Objects()->FindOfType(kinds[i], 0);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->GetRect(), places[i]) << "in place, not at the window's corner";
        EXPECT_EQ(static_cast<TImage*>(back)->GetName(), QStringLiteral("untitled"));
        EXPECT_TRUE(back->IsSelected());
    }

    // Picked alone and duplicated, the result image gets its copy beside it.
    TObject* picked = Objects()->FindOfType(TSImage::kSImageKind, 0);
    ClickAt(fWindow, places[0].center());
    ASSERT_EQ(fWindow->SelectedObject(), picked);
    ASSERT_TRUE(TriggerItem(fWindow, "actionDuplicate"));
    TObject* copy = Objects()->GetHead();
    ASSERT_NE(copy, picked);
    EXPECT_EQ(copy->GetType(), TSImage::kSImageKind);
    EXPECT_EQ(copy->GetRect(), places[0].translated(20, 20));
    EXPECT_TRUE(copy->IsSelected());
    EXPECT_FALSE(picked->IsSelected());
    EXPECT_EQ(fWindow->SelectedObject(), copy);
}

// A simulated image opened in an image window, duplicated there and copied
// from the duplicate: what Paste Into brings to the display window is still a
// simulated image with its tiling and atom overlay, as are the image window's
// own Paste and Paste Into of it.
TEST_F(DisplayClipboardTest, SimulatedImageStaysSimulatedThroughImageWindowDuplicateAndPaste)
{
    std::vector<float> v(kW * kH, 1.0f);
    auto* simulated = new TSImage(TArray(kW, kH, v.data(), kPixelFloat32), 90.0f);
    ASSERT_TRUE(simulated->Tile(2, 3));
    simulated->SetOverlay(true);
    fWindow->DeselectAll();
    fWindow->AddDisplayObject(simulated);
    simulated->SetSelected(true);
    auto expectSimulated = [](TObject* object, const char* what) {
        SCOPED_TRACE(what);
        auto* image = dynamic_cast<TSImage*>(object);
        ASSERT_NE(image, nullptr) << "a plain image claiming the simulated kind";
        EXPECT_EQ(image->GetType(), TSImage::kSImageKind);
        EXPECT_EQ(image->TileX(), 2);
        EXPECT_EQ(image->TileY(), 3);
        EXPECT_TRUE(image->Overlay());
        EXPECT_EQ(image->Width(), 2 * kW);
    };

    testsupport::TWindowsBefore before;
    ASSERT_TRUE(TriggerItem(fWindow, "actionPlace_Object_In_Window"));
    QCoreApplication::processEvents();
    auto* shown = dynamic_cast<TImageWindow*>(WindowOpenedSince(before, fWindow));
    ASSERT_NE(shown, nullptr);
    expectSimulated(shown->Image(), "placed in a window");

    const testsupport::TWindowsBefore beforeDuplicate;
    ASSERT_TRUE(TriggerItem(shown, "actionDuplicate"));
    QCoreApplication::processEvents();
    auto* duplicate = dynamic_cast<TImageWindow*>(WindowOpenedSince(beforeDuplicate, fWindow));
    ASSERT_NE(duplicate, nullptr);
    ASSERT_NE(duplicate, shown);
    expectSimulated(duplicate->Image(), "duplicate");

    ASSERT_TRUE(TriggerItem(duplicate, "actionCopy"));
    expectSimulated(FirstScrapObject(), "copied");
    const int count = Objects()->GetCount();
    ASSERT_TRUE(TriggerItem(fWindow, "actionPasteInto"));
    ASSERT_EQ(Objects()->GetCount(), count + 1);
    expectSimulated(Objects()->GetHead(), "pasted into the display window");

    const testsupport::TWindowsBefore beforePaste;
    ASSERT_TRUE(TriggerItem(duplicate, "actionPaste"));
    QCoreApplication::processEvents();
    auto* pasted = dynamic_cast<TImageWindow*>(WindowOpenedSince(beforePaste, fWindow));
    ASSERT_NE(pasted, nullptr);
    expectSimulated(pasted->Image(), "pasted in a window");
    // Paste Into the image window (the menu offers it over a larger image).
    auto* large = new TImage(8 * kW, 8 * kH, kPixelFloat32);
    large->Display();
    auto* host = dynamic_cast<TImageWindow*>(large->GetWindow());
    ASSERT_NE(host, nullptr);
    ASSERT_TRUE(TriggerItem(host, "actionPasteInto"));
    expectSimulated(host->SelectedObject(), "floating over an image");
}

// Control+X reaches the window when the menu has not caught up with the
// selection (Cut still disabled): it cuts, so what goes is on the clipboard.
TEST_F(DisplayClipboardTest, ControlXCutsTheSelectionEvenWhileCutIsDisabled)
{
    QAction* cut = fWindow->findChild<QAction*>(QStringLiteral("actionCut"));
    ASSERT_TRUE(cut);
    // A press beside every object clears the selection and disables Cut;
    // Select All then selects the view while the Edit menu stays as it was.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, fWindow->height() - 2),
                      fWindow->mapToGlobal(QPointF(2, fWindow->height() - 2)), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(fWindow, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(2, fWindow->height() - 2),
                        fWindow->mapToGlobal(QPointF(2, fWindow->height() - 2)), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(fWindow, &release);
    ASSERT_TRUE(TriggerItem(fWindow, "actionSelect_All"));
    ASSERT_EQ(Objects()->GetCount(), 1);
    ASSERT_TRUE(Objects()->GetHead()->IsSelected());
    ASSERT_FALSE(cut->isEnabled()) << "the menu's state lags behind the selection";

    QKeyEvent key(QEvent::KeyPress, Qt::Key_X, Qt::ControlModifier, QStringLiteral("x"));
    QApplication::sendEvent(fWindow, &key);
    EXPECT_EQ(Objects()->GetCount(), 0) << "cut from the window";
    ASSERT_EQ(ApplicationScrap().list->GetCount(), 1) << "and put on the clipboard";
    EXPECT_EQ(FirstScrapObject()->GetType(), std::uint32_t('spec'));

    // Without Control, X deletes as Delete does (the clipboard keeps what it holds).
    ASSERT_TRUE(TriggerItem(fWindow, "actionPaste"));
    ASSERT_EQ(Objects()->GetCount(), 1);
    ASSERT_TRUE(Objects()->GetHead()->IsSelected());
    QKeyEvent plain(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    QApplication::sendEvent(fWindow, &plain);
    EXPECT_EQ(Objects()->GetCount(), 0);
    EXPECT_EQ(ApplicationScrap().list->GetCount(), 1);
}

// A press with a tool the window has no part for (the question tool) still
// picks the view under it, so Copy takes it.
TEST_F(DisplayClipboardTest, APressWithTheQuestionToolPicksTheViewForCopy)
{
    std::unique_ptr<TToolWindow> palette;
    if (!gToolWindow)
        palette = std::make_unique<TToolWindow>();
    const int tool = GetCurrentTool();
    QAction* copy = fWindow->findChild<QAction*>(QStringLiteral("actionCopy"));
    ASSERT_TRUE(copy);
    ASSERT_EQ(Objects()->GetCount(), 1);
    TObject* view = Objects()->GetHead();
    SetCurrentTool(0);
    ClickAt(fWindow, QPoint(2, fWindow->height() - 2));  // beside every object: nothing selected
    ASSERT_FALSE(view->IsSelected());
    ASSERT_FALSE(copy->isEnabled());

    SetCurrentTool(10);
    ASSERT_EQ(GetCurrentTool(), 10);
    const QPoint at = view->GetRect().center();
    ASSERT_EQ(Objects()->FindAtPoint(at), view);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), fWindow->mapToGlobal(QPointF(at)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(fWindow, &press);
    EXPECT_TRUE(view->IsSelected());
    EXPECT_EQ(fWindow->CurrentObject(), view);
    EXPECT_TRUE(copy->isEnabled()) << "the press picked the view";
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), fWindow->mapToGlobal(QPointF(at)), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(fWindow, &release);
    SetCurrentTool(tool);

    ASSERT_TRUE(TriggerItem(fWindow, "actionCopy"));
    ASSERT_EQ(ApplicationScrap().list->GetCount(), 1);
    EXPECT_EQ(FirstScrapObject()->GetType(), std::uint32_t('spec'));
}

// Save Screen (code 'svwn'): the name after the title's colon in the
// simulation folder, a picture of the window rounded down to even sizes, and
// a question before an existing file is replaced.
TEST_F(DisplayClipboardTest, SaveScreenProposesTheTitledNameAndWritesAnEvenSizedPicture)
{
    QSettings().setValue(QStringLiteral("simulation/opendirectory"), fDir.path());
    fWindow->resize(901, 701);
    QCoreApplication::processEvents();
    ASSERT_EQ(fWindow->size(), QSize(901, 701));
    const QString title = fWindow->windowTitle();
    ASSERT_TRUE(title.startsWith(QStringLiteral("Simulation: "))) << title.toStdString();
    const QString expected = QDir(fDir.path()).filePath(title.mid(12).trimmed() + QStringLiteral(".png"));
    QStringList dialogs, questions;
    int answer = QDialog::Rejected;
    SetModalDialogHook([&](QDialog* d) {
        if (auto* files = qobject_cast<QFileDialog*>(d)) {
            dialogs << files->windowTitle();
            return int(QDialog::Accepted);  // the proposed name as it stands
        }
        for (const QLabel* l : d->findChildren<QLabel*>())
            questions << l->text();
        return answer;
    });
    ASSERT_TRUE(fWindow->handleCommand(int('svwn')));
    EXPECT_EQ(dialogs, QStringList{QStringLiteral("Save Screen As")});
    EXPECT_TRUE(questions.isEmpty());
    ASSERT_TRUE(QFileInfo::exists(expected)) << expected.toStdString();
    EXPECT_EQ(QImage(expected).size(), QSize(900, 700));

    // An existing file: No keeps it, Yes replaces it.
    QFile old(expected);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("kept");
    old.close();
    ASSERT_TRUE(fWindow->handleCommand(int('svwn')));
    ASSERT_EQ(questions.size(), 1);
    EXPECT_EQ(questions[0], QStringLiteral("The File '") + expected +
                                QStringLiteral("' already exists. \nDo you want to overwrite the old file?"));
    EXPECT_EQ(QFileInfo(expected).size(), 4) << "No keeps the old file";
    answer = QDialog::Accepted;
    ASSERT_TRUE(fWindow->handleCommand(int('svwn')));
    EXPECT_EQ(QImage(expected).size(), QSize(900, 700));
    QSettings().remove(QStringLiteral("simulation/opendirectory"));
}

TEST_F(DisplayClipboardTest, PasteIntoAddsEveryObjectOnTheClipboard)
{
    // Two crystal views on the clipboard.
    PutOnScrap(new TSpecimen(*fWindow->Document()->Specimen()));
    AddToScrap(new TSpecimen(*fWindow->Document()->Specimen()));
    const int before = Objects()->GetCount();
    ASSERT_TRUE(TriggerItem(fWindow, "actionPasteInto"));
    EXPECT_EQ(Objects()->GetCount(), before + 2);
    int selected = 0;
    for (TObject* o : Shown())
        selected += o->IsSelected() ? 1 : 0;
    EXPECT_EQ(selected, 2);
}

TEST_F(DisplayClipboardTest, TextFromAnotherProgramIsKeptOnTheSystemClipboard)
{
    // The import of text must not send the clipboard back over it.
    QGuiApplication::clipboard()->setText(QStringLiteral("a = 3.905"));
    ASSERT_TRUE(PutTextOnScrap(QGuiApplication::clipboard()->text()));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("a = 3.905"));
    // A copy then replaces it by a picture; exporting again without a change puts the same picture.
    ASSERT_TRUE(TriggerItem(fWindow, "actionSelect_All"));
    ASSERT_TRUE(TriggerItem(fWindow, "actionCopy"));
    const QImage first = QGuiApplication::clipboard()->image();
    ASSERT_FALSE(first.isNull());
    EXPECT_TRUE(QGuiApplication::clipboard()->text().isEmpty());
    SetScrapExported(false);
    EXPECT_EQ(QGuiApplication::clipboard()->image(), first);
}

} // namespace display_clipboard_test
