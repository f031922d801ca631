// The window layer of simulation patterns: the pattern's own options dialog as its
// double click opens it, the reflection table window it asks for (header clicks
// re-order, File > Save As writes what is shown), and the table of plane-group data.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFile>
#include <QFileDialog>
#include <QFont>
#include <QHeaderView>
#include <QLineEdit>
#include <QLayout>
#include <QRadioButton>
#include <QGroupBox>
#include <QMouseEvent>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <memory>

#include "app/window/TWindow.h"
#include "app/window/WindowRegistry.h"
#include "core/ui/DialogRunner.h"
#include "diffraction/TDiffractionPattern.h"
#include "diffraction/ui/DiffractionPatternDialogs.h"
#include "diffraction/ui/DiffractionPatternWindows.h"
#include "diffraction/ui/TCrystalDiffractionDataTable.h"
#include "diffraction/ui/THKLTable.h"
#include "image/TArray.h"
#include "image/TImage.h"
#include "imagewindow/TImageWindow.h"
#include "support/MenuWalk.h"
#include "support/TestSupport.h"

namespace pattern_options_ui_test {

// A pattern of four beams on a square 0.25 1/A cell; the weakest (2.5e-5) lies below
// the default threshold 10^-3.
std::unique_ptr<TDiffractionPattern> FourBeamPattern()
{
    // The grid side also scales the amplitudes below, so 0.2 is stored as 0.2 * 256 = 51.2 and its
    // intensity comes out as 51.2 squared, 2621.44.
    const int n = 16;
    TArray a(n, n, TArray::kComplex);
    std::fill(a.Data(), a.Data() + a.FloatCount(), 0.0f);
    // Only the real part is written; the imaginary part stays at the zero of the fill above.
    auto put = [&](int h, int k, float amplitude) { a.AtWrapped(h, k)[0] = amplitude * n * n; };
    put(0, 0, 0.9f);
    put(1, 0, 0.2f);
    put(0, 1, 0.1f);
    // Squared this gives 2.5e-5, between 10^-6 and 10^-3, so the spot count tells a threshold of 6
    // from the default.
    put(1, 1, 0.005f);
    TDiffractionPatternSource s;
    s.title = QStringLiteral("Cell");
    // The table test relies on this value: (1,0) has d-star 0.250 and hence d = 1 / 0.25 = 4.000.
    s.aStar = s.bStar = 0.25f;
    s.specimenGMax = 2;
    s.wavelength = 0.025f;
    return std::make_unique<TDiffractionPattern>(a, s, 1.0f);
}

std::unique_ptr<QMouseEvent> DoubleClick()
{
    return std::make_unique<QMouseEvent>(QEvent::MouseButtonDblClick, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton,
                                         Qt::LeftButton, Qt::NoModifier);
}

// Runs the pattern's options dialog with the given edits and accepts it.
void AnswerOptions(std::vector<std::pair<const char*, QString>> edits, std::vector<std::pair<const char*, bool>> checks)
{
    // The edits are captured by value because the hook runs after this function has returned. It
    // stays installed until the next SetModalDialogHook, so call this before the double click it
    // is meant to answer.
    SetModalDialogHook([edits, checks](QDialog* d) {
        // Another dialog would not have the named fields, so it is rejected before any lookup.
        if (d->objectName() != QLatin1String("TEditDiffractionPatternOptionsDialog"))
            return int(QDialog::Rejected);
        // Each name must be the object name of a line edit in the form, since the lookup result is
        // used directly; the same holds for the check boxes below.
        for (const auto& [name, text] : edits)
            d->findChild<QLineEdit*>(QLatin1String(name))->setText(text);
        for (const auto& [name, on] : checks)
            d->findChild<QCheckBox*>(QLatin1String(name))->setChecked(on);
        d->accept();
        // The dialog's own result is handed back instead of a fixed Accepted, because accept() may
        // be refused by the form's checks.
        return d->result();
    });
}

THKLTable* NewestTable()
{
    // The loop does not stop at the first match: a later entry of the window list replaces an
    // earlier one. The result is null when no table is open.
    THKLTable* found = nullptr;
    for (TWindow* w : gWindowList)
        if (auto* t = dynamic_cast<THKLTable*>(w))
            found = t;
    return found;
}

} // namespace pattern_options_ui_test

using namespace pattern_options_ui_test;

class PatternOptionsDialog : public ::testing::Test {
protected:
    void SetUp() override { InstallDiffractionPatternWindows(); }
    // An empty hook keeps one test's answers from reaching the dialogs of the next.
    void TearDown() override { SetModalDialogHook({}); }
};

TEST_F(PatternOptionsDialog, ThresholdImageSizeAndLimitAsTheDialogReadsThem)
{
    auto p = FourBeamPattern();
    // Three of the four beams pass the default threshold; (1,1) is left out.
    ASSERT_EQ(p->SpotCount(), 3);
    // These starting values differ from the 0.1 and 200 typed below, so a value taken over by
    // mistake would show.
    p->options.maxG = 1.5f;
    p->options.imageSize = 512;
    // Unchanged threshold: no recompute; limit unticked: "gMax" ignored; 200 keeps the size.
    AnswerOptions({{"gMax", QStringLiteral("0.1")}, {"imageSize", QStringLiteral("200")}}, {{"limitGMax", false}});
    p->MouseDoubleClick(DoubleClick().get(), 0);
    EXPECT_EQ(p->options.maxG, 1.5f);
    EXPECT_EQ(p->options.imageSize, 512);
    EXPECT_EQ(p->SpotCount(), 3);
    // Text that is not a number keeps the size; 256 is taken; 4 -> 6 recomputes.
    AnswerOptions({{"imageSize", QStringLiteral("big")}, {"minIntensity", QStringLiteral("6")}}, {});
    p->MouseDoubleClick(DoubleClick().get(), 0);
    EXPECT_EQ(p->options.imageSize, 512);
    // With the threshold at 10^-6 the (1,1) beam of 2.5e-5 counts as well, which proves that the
    // spots were computed again.
    EXPECT_EQ(p->SpotCount(), 4);
    AnswerOptions({{"imageSize", QStringLiteral("256")}, {"gMax", QStringLiteral("0.3")}}, {{"limitGMax", true}});
    p->MouseDoubleClick(DoubleClick().get(), 0);
    EXPECT_EQ(p->options.imageSize, 256);
    EXPECT_FLOAT_EQ(p->options.maxG, 0.3f);
    // A camera length of 0 is refused, the dialog stays open and the record keeps its value.
    // The form is not resizable.
    testsupport::AlertRecorder alerts;
    // This hook checks the form itself, and it returns the dialog's result so that the refused
    // accept() is passed on as it is.
    SetModalDialogHook([](QDialog* d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Fourier Transform Options"));
        // Equal minimum and maximum sizes are what make the form fixed.
        EXPECT_EQ(d->minimumSize(), d->maximumSize());
        EXPECT_GE(d->minimumWidth(), 504);
        EXPECT_GE(d->minimumHeight(), 256);
        d->findChild<QLineEdit*>(QStringLiteral("cameraLength"))->setText(QStringLiteral("0"));
        d->accept();
        return d->result();
    });
    p->MouseDoubleClick(DoubleClick().get(), 0);
    EXPECT_EQ(alerts.Alerts().size(), 1);
    // The test never sets the camera length, so this is the value the options started with.
    EXPECT_EQ(p->options.cameraLength, 520.0f);
}

TEST_F(PatternOptionsDialog, CreateTableOpensTheReflectionTableWhoseHeaderReorders)
{
    auto p = FourBeamPattern();
    AnswerOptions({}, {{"createTable", true}});
    p->MouseDoubleClick(DoubleClick().get(), 0);
    THKLTable* table = NewestTable();
    ASSERT_TRUE(table);
    EXPECT_EQ(table->windowTitle(), QStringLiteral("HKL Diffraction Data for Cell"));
    // The request is used up by the dialog that carried it out; it does not stay set in the
    // options.
    EXPECT_FALSE(p->options.createTable);
    ASSERT_EQ(table->RowCount(), 3);
    QTableView* view = table->View();
    EXPECT_EQ(view->model()->headerData(3, Qt::Horizontal).toString(), QStringLiteral("Intensity"));
    // By d-star: (000), (100), (010), its title bold; cells at 12 points.
    EXPECT_EQ(view->model()->index(1, 0).data().toString(), QStringLiteral("  1   0   0"));
    EXPECT_TRUE(view->model()->headerData(1, Qt::Horizontal, Qt::FontRole).value<QFont>().bold());
    EXPECT_EQ(view->model()->index(1, 0).data(Qt::FontRole).value<QFont>().pointSize(), 12);
    QHeaderView* header = view->horizontalHeader();
    // The window is shown first so that the header is laid out when the click positions are
    // computed.
    table->show();
    const auto click = [header](int section) {
        // The click goes to the header's viewport, whose coordinates sectionViewportPosition uses,
        // 5 pixels inside the section and at half its height.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(header->sectionViewportPosition(section) + 5, header->height() / 2));
    };
    // Each header orders by its own column: the indices and "d" do not order.
    click(0);
    click(2);
    EXPECT_EQ(table->Data().sortMode, 0);
    EXPECT_EQ(view->model()->index(1, 3).data().toString(), QStringLiteral("2621.44"));  // not yet re-ordered
    click(3);  // "Intensity": the strongest first
    // For these beams both orders give the same rows, as intensity falls while d-star grows. The
    // re-order is therefore seen in the sort mode, the bold title and the rounded intensities.
    EXPECT_EQ(table->Data().sortMode, 1);
    EXPECT_TRUE(view->model()->headerData(3, Qt::Horizontal, Qt::FontRole).value<QFont>().bold());
    EXPECT_FALSE(view->model()->headerData(1, Qt::Horizontal, Qt::FontRole).value<QFont>().bold());
    EXPECT_EQ(view->model()->index(0, 0).data().toString(), QStringLiteral("  0   0   0"));
    EXPECT_EQ(view->model()->index(1, 0).data().toString(), QStringLiteral("  1   0   0"));
    // 2621.44, shown with decimals before the click, now reads 2621.
    EXPECT_EQ(view->model()->index(1, 3).data().toString(),
              QString::number(qRound(std::pow(0.2 * 256, 2))));  // whole numbers after a re-order
    click(1);  // "d-star" again
    EXPECT_EQ(table->Data().sortMode, 0);
    // The intensity order is put back so that the file is saved from a re-ordered table.
    click(3);

    // File > Save As writes the rows in the order shown.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("table.txt"));
    // The file dialog gets the path of the temporary directory; accepting then lets the save go
    // ahead without a user.
    SetModalDialogHook([path](QDialog* d) {
        if (auto* fd = dynamic_cast<QFileDialog*>(d))
            fd->selectFile(path);
        return int(QDialog::Accepted);
    });
    ASSERT_TRUE(testsupport::TriggerReachableItem(table, "actionSave_As"));
    SetModalDialogHook({});
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    // One title line and three reflections make the four lines needed; a closing line break would
    // add an empty item, hence "at least".
    ASSERT_GE(lines.size(), 4);
    EXPECT_EQ(lines[0], QByteArray("col/row\t[h,k,l]\td-star\td\tIntensity\tPhase"));
    // Row numbers in the file start at 1, so the second reflection, at index 2 after the title
    // line, begins with "2".
    EXPECT_TRUE(lines[2].startsWith("2\t  1   0   0\t0.250\t4.000\t")) << lines[2].toStdString();
    delete table;
}

TEST_F(PatternOptionsDialog, CreateImageShowsThePatternImageOnce)
{
    InstallImageWindows();  // as the program's start does
    auto p = FourBeamPattern();
    AnswerOptions({{"imageSize", QStringLiteral("256")}}, {{"createImage", true}});
    p->MouseDoubleClick(DoubleClick().get(), 0);
    EXPECT_FALSE(p->options.createImage);
    TImageWindow* shown = nullptr;
    // The window is picked by its image's name, and the null check comes first because a window
    // may have no image.
    for (TWindow* w : gWindowList)
        if (auto* iw = dynamic_cast<TImageWindow*>(w); iw && iw->Image() &&
                                                       iw->Image()->GetName() == QLatin1String("Diffraction Pattern for Cell"))
            shown = iw;
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->Image()->Width(), 256);
    // The brightest pixel is the (000) peak in the middle.
    const TImage& image = *shown->Image();
    int best = 0;
    for (int i = 1; i < 256 * 256; ++i)
        if (image.GetData()[i] > image.GetData()[best])
            best = i;
    // Pixels are stored row by row, so the index is y * width + x: 128 * 256 + 128 = 32896 is
    // pixel (128, 128).
    EXPECT_EQ(best, 128 * 256 + 128);
    delete shown;
}

TEST_F(PatternOptionsDialog, PlaneGroupTableShowsOneClassPerOrbit)
{
    TArray a(16, 16, TArray::kComplex);
    std::fill(a.Data(), a.Data() + a.FloatCount(), 0.0f);
    // The first entry spells out the tuple type for the whole list. The amplitudes come in pairs,
    // 5 for (1,0) and (0,1) and 3 for (2,1) and (1,2), each pair related by swapping h and k.
    for (auto [h, k, amplitude] : {std::tuple{1, 0, 5.0f}, {0, 1, 5.0f}, {2, 1, 3.0f}, {1, 2, 3.0f}})
        a.AtWrapped(h, k)[0] = amplitude;
    QString error;
    TCrystalDiffractionDataTable* table =
        ShowCrystalDiffractionData(QStringLiteral("Image Fourier components [p4mm]"), a, 0.1f, 0.1f, 90, 11, error);
    ASSERT_TRUE(table) << error.toStdString();
    ASSERT_EQ(table->RowCount(), 4);
    // Related reflections are expected in neighbouring rows: 0 and 1 share one class, 2 and 3
    // share another.
    EXPECT_EQ(table->Data().rows[0].equivalenceClass, table->Data().rows[1].equivalenceClass);
    EXPECT_EQ(table->Data().rows[2].equivalenceClass, table->Data().rows[3].equivalenceClass);
    EXPECT_EQ(table->CellText(0, 0).left(1), QStringLiteral("["));
    // Five 60-pixel columns and the row titles' strip, with the frame.
    EXPECT_EQ(table->width(), 5 * 60 + 20 + 16);
    delete table;
    // The same data with 30 in place of 11 must give no table and leave a message in error.
    EXPECT_FALSE(ShowCrystalDiffractionData(QStringLiteral("x"), a, 0.1f, 0.1f, 90, 30, error));
    EXPECT_FALSE(error.isEmpty());
}

// The choices inside the groups stand in the order of the forms.
TEST_F(PatternOptionsDialog, ChoicesStandInTheFormsOrder)
{
    // Reads the names from the layout, item by item, because that is the order on the form. Each
    // item must hold a widget; a spacer would have none to name.
    const auto order = [](QDialog& d, const char* group) {
        QStringList names;
        QLayout* l = d.findChild<QGroupBox*>(QLatin1String(group))->layout();
        for (int i = 0; i < l->count(); ++i)
            names << l->itemAt(i)->widget()->objectName();
        return names;
    };
    // Both dialogs are built from the same untouched options and never run, so the checked buttons
    // below show the defaults.
    TDiffractionPatternOptions o;
    TEditDiffractionPatternOptionsDialog edit(o, nullptr);
    EXPECT_EQ(order(edit, "showHKL"), (QStringList{"twoDIndexing", "threeDIndexing"}));
    EXPECT_EQ(order(edit, "showDSpacings"), (QStringList{"realUnits", "reciprocalUnits"}));
    EXPECT_TRUE(edit.findChild<QRadioButton*>(QStringLiteral("threeDIndexing"))->isChecked());
    TDPDialog simulation(o, nullptr);
    // The group names match those of the other dialog, but the choices stand in the opposite order
    // and have other names.
    EXPECT_EQ(order(simulation, "showHKL"), (QStringList{"showHKL3D", "showHKL2D"}));
    EXPECT_EQ(order(simulation, "showDSpacings"), (QStringList{"showDSpacingsReciprocal", "showDSpacingsReal"}));
    EXPECT_TRUE(simulation.findChild<QRadioButton*>(QStringLiteral("showDSpacingsReal"))->isChecked());
}
