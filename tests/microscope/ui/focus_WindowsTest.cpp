/*
 * Tests the focus search from a single image and from an image series, end to end: synthetic films
 * with a known focus are shown or written to disk, the menu command is triggered, its dialogs are
 * answered in code, and the focus found is compared with the one put in. The dialogs edit a copy
 * of the settings and store it in the shared FocusSearchRecord() on OK, so several tests compare
 * that record before and after. Log handlers, raw import defaults and open questions are global as
 * well; tests that change them put them back. Nested dialogs, such as a file dialog opened by a
 * button, come back to the same handler.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QSysInfo>
#include <QScreen>
#include <QSettings>
#include <QFile>
#include <cmath>
#include <random>

#include "core/Alerts.h"
#include "fileformats/open/OpenQuestions.h"
#include "fileformats/open/RawImport.h"
#include "core/ui/DialogRunner.h"
#include "image/CalibrationUnit.h"
#include "image/PixelDataType.h"
#include "image/FFTPlans.h"
#include "image/TImage.h"
#include "imagewindow/TImageWidget.h"
#include "imagewindow/TImageWindow.h"
#include "microscope/FocusRings.h"
#include "microscope/FocusSearchRecord.h"
#include "microscope/ThonRings.h"
#include "microscope/ui/MicroscopeUiSupport.h"
#include "microscope/ui/TDefocusWindow.h"
#include "microscope/ui/TFocusImageSeriesDialog.h"
#include "microscope/ui/TFocusSearchDialog.h"
#include "plots/TGraphWindow.h"
#include "stack/TImageStack.h"
#include "tests/support/AmorphousFilm.h"
#include "tests/support/TestSupport.h"

namespace focuswindowstest {

// A named film image (see AmorphousFilmImage), owned by the caller.
TImage* AmorphousImage(int N, float pixel, double focus, unsigned seed, double cs = 6e6)
{
    TImage* image = AmorphousFilmImage(N, pixel, focus, seed, cs).release();
    // The name is what the title of the focus window quotes, as in "Focus Control for 'film'".
    image->SetName(QStringLiteral("film"));
    return image;
}

// Answers the search dialog: peaks closer than 0.04 1/A merge (film noise).
int AcceptSearch(QDialog* d)
{
    // A dialog of another type is left as it is and its present result returned, so the handler
    // can serve for a whole command.
    if (auto* s = dynamic_cast<TFocusSearchDialog*>(d)) {
        s->findChild<QLineEdit*>(QStringLiteral("exclusionRadius"))->setText(QStringLiteral("0.04"));
        s->accept();
    }
    return d->result();
}

// run.mal with the given text and run_001.dat: an 8 x 8 raw image of 16-bit
// zeros after a 16-byte header.
bool WriteMALSeries(const QTemporaryDir& dir, const QByteArray& mal)
{
    // The raw file is 16 + 8 x 8 x 2 = 144 bytes long, just what the header size and pixel layout
    // in the MAL texts ask for.
    const std::pair<QString, QByteArray> files[] = {{dir.filePath(QStringLiteral("run.mal")), mal},
                                                    {dir.filePath(QStringLiteral("run_001.dat")),
                                                     QByteArray(16 + 8 * 8 * 2, '\0')}};
    for (const auto& [path, bytes] : files) {
        QFile f(path);
        // A short write counts as a failure too, so a test never goes on with a truncated file.
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            return false;
    }
    return true;
}

} // namespace focuswindowstest

using namespace focuswindowstest;
using namespace microscopeui;

TEST(FocusCommand, FindsTheFocusOfAFilmAndDraggingARingSetsTheFocus)
{
    InstallStore();
    gDefaultMicroscope = TMicroscope();  // 300 kV, Cs 0.6 mm
    CloseAll<TDefocusWindow>();
    auto* window = new TImageWindow(AmorphousImage(1024, 0.4f, -1000, 11));
    window->show();

    {  // Cancel: no window, the record keeps its peak settings.
        // Read before the command runs, because the record is shared and would show a change made
        // by a cancelled dialog.
        const float exclusion = FocusSearchRecord().exclusionRadius;
        DialogAnswer cancel([](QDialog* d) {
            d->reject();
            return d->result();
        });
        ASSERT_TRUE(TriggerThroughMenu(window, "actionFindFocusFromImage"));
        EXPECT_TRUE(OpenWindows<TDefocusWindow>().isEmpty());
        EXPECT_FLOAT_EQ(FocusSearchRecord().exclusionRadius, exclusion);
    }
    {  // The command code 'fndf' runs the same command: the search is asked, cancelled.
        int asked = 0;
        DialogAnswer cancel([&asked](QDialog* d) {
            // Counts dialogs of the expected type, so a command that opens something else fails
            // the check for exactly one.
            asked += dynamic_cast<TFocusSearchDialog*>(d) != nullptr;
            // The form's size, grown only where its fonts need more room.
            EXPECT_EQ(d->size(), QSize(707, 278).expandedTo(d->minimumSizeHint()));
            d->reject();
            return d->result();
        });
        // A multi-character constant is an int whose value the compiler defines; it matches when
        // both sides spell the same four characters.
        EXPECT_TRUE(window->handleCommand('fndf'));
        EXPECT_EQ(asked, 1);
        EXPECT_TRUE(OpenWindows<TDefocusWindow>().isEmpty());
    }
    {
        DialogAnswer accept(&AcceptSearch);
        ASSERT_TRUE(TriggerThroughMenu(window, "actionFindFocusFromImage"));
    }
    QList<TDefocusWindow*> found = OpenWindows<TDefocusWindow>();
    ASSERT_EQ(found.size(), 1);
    TDefocusWindow* w = found.front();
    EXPECT_EQ(w->windowTitle().contains(QStringLiteral("Focus Control for 'film'")), true);
    EXPECT_NEAR(w->Focus(), -1000, 20);  // within 2 %
    EXPECT_FLOAT_EQ(FocusSearchRecord().calibration, 0.4f);  // from the image's scale

    // Drag a shown marker by 20 pixels: the focus spin box takes the focus
    // that puts that ring order at the new radius, chi(k) = m pi / 2.
    CFocusRing* ring = nullptr;
    for (int i = 0; i < w->Rings().Count(); ++i)
        if (w->Rings().Ring(i).IsShown() && std::abs(w->Rings().Ring(i).order) == 1)
            ring = &w->Rings().Ring(i);
    ASSERT_NE(ring, nullptr);
    const int order = ring->order;
    const int x0 = ring->plotX, x1 = x0 + 20;
    QWidget* graph = w->Graph();
    // The event carries both widget and global coordinates, so the global point is mapped from the
    // same position. The height of 300 is arbitrary as long as it lies on the plot, because a
    // marker is found by its x.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(x0, 300), graph->mapToGlobal(QPointF(x0, 300)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(graph, &press);
    // sendEvent() delivers at once, so the press has been handled by now. If another ring had been
    // caught, the order used below would be wrong.
    ASSERT_EQ(w->Graph()->Dragged(), ring);
    // For a move Qt reports no causing button, while the held left button appears in the button
    // state; the drag depends on the latter.
    QMouseEvent move(QEvent::MouseMove, QPointF(x1, 300), graph->mapToGlobal(QPointF(x1, 300)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(graph, &move);
    // plotScale turns a pixel position on the plot into a spatial frequency in 1/Å.
    const double k = x1 * ring->plotScale;
    // The relativistic electron wavelength in ångströms, worked out here apart from the program's
    // own function: 300000 x 1.2936 has the root 623, and 12.2637 / 623 is about 0.0197.
    const double lambda = 12.263652 / std::sqrt(300000.0 * (1 + 0.0009785024 * 300));
    const double cs = 0.6e7;
    // Independent: solve pi lambda k^2 (df + Cs lambda^2 k^2 / 2) = order pi / 2 for df.
    const double expected = order / (2 * lambda * k * k) - 0.5 * cs * lambda * lambda * k * k;
    // The tolerance has a fixed part for the rounding of the spin box and a relative part for
    // single precision: at -2552 it is about 0.27 Å.
    EXPECT_NEAR(w->FocusBox()->value(), expected, 0.01 + 1e-4 * std::fabs(expected));
    EXPECT_NEAR(w->Focus(), expected, 0.01 + 1e-4 * std::fabs(expected));
    w->grab();

    // Markers beyond the plot's right edge are not drawn: the track box then
    // offers no ring marker to drag.
    auto* track = w->findChild<QCheckBox*>();
    ASSERT_NE(track, nullptr);
    // Looks through the labels afresh at each call, because the hint depends on the state at the
    // last toggle of the track box.
    auto ringHint = [w] {
        for (QLabel* l : w->findChildren<QLabel*>())
            if (l->text().startsWith(QStringLiteral("Click and Drag a Ring Marker")))
                return true;
        return false;
    };
    // Brings the box to off first, so that the next click surely switches tracking on.
    if (track->isChecked())
        track->click();
    track->click();
    EXPECT_TRUE(ringHint());
    for (int i = 0; i < w->Rings().Count(); ++i)
        w->Rings().Ring(i).plotX = 600;
    // Off and on again: the hint is worked out when the box is toggled, so the changed positions
    // show only after that.
    track->click();
    track->click();
    EXPECT_TRUE(track->isChecked());
    EXPECT_FALSE(ringHint());

    // Without samples the plot shows its frame alone: the markers wait.
    for (int i = 0; i < w->Rings().Count(); ++i)
        w->Rings().Ring(i).plotX = 100 + 10 * i;
    TDefocusWindowGraphWidget empty;
    empty.resize(400, 300);
    // No sample arrays and a count of 0, but a real ring list: the case of a plot that has its
    // rings before its data.
    empty.SetData(nullptr, nullptr, 0, 1.0f, &w->Rings());
    const QImage shot = empty.grab().toImage();
    int coloured = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            // A pixel counts as coloured when its channels differ. The frame and its text are
            // shades of grey and add nothing, so one coloured marker would be enough to fail.
            coloured += c.red() != c.green() || c.green() != c.blue();
        }
    EXPECT_EQ(coloured, 0);
    CloseAll<TDefocusWindow>();
    delete window;
}

TEST(FocusSearchDialog, LettersOrZeroVoltageKeepTheDialogOpenAndTheRecord)
{
    TFocusSearchRecord record;
    // The dialog gets the address of a local record, so this test leaves the shared one alone.
    TFocusSearchDialog dialog(&record);
    auto* voltage = dialog.findChild<QLineEdit*>(QStringLiteral("voltage"));
    EXPECT_EQ(voltage->text(), QStringLiteral("300"));
    EXPECT_EQ(dialog.findChild<QLineEdit*>(QStringLiteral("cs"))->text(), QStringLiteral("0.60"));
    EXPECT_EQ(dialog.findChild<QLineEdit*>(QStringLiteral("maxFocus"))->text(), QStringLiteral("-600.0"));
    // "abc" is no number and "0" is a number out of range; both have to be refused with a reason
    // and leave the record at 300.
    for (const char* bad : {"abc", "0"}) {
        voltage->setText(QLatin1String(bad));
        dialog.accept();
        EXPECT_NE(dialog.result(), QDialog::Accepted) << bad;
        EXPECT_FALSE(dialog.Problem().isEmpty()) << bad;
        EXPECT_FLOAT_EQ(record.voltage, 300) << bad;
    }
    // The same dialog is used on purpose: an earlier refusal must not block a later valid entry.
    voltage->setText(QStringLiteral("200"));
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FLOAT_EQ(record.voltage, 200);
}

TEST(FocusSeriesDialog, CancelChangesNothingAndFindFociiPlotsTheSeries)
{
    InstallStore();
    gDefaultMicroscope = TMicroscope();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const double foci[] = {-1000, -1020, -1040};
    for (int i = 0; i < 3; ++i) {
        // Each film has its own seed, so the images differ in their noise and not just in focus.
        std::unique_ptr<TImage> image(AmorphousImage(1024, 0.4f, foci[i], 21 + i));
        // The number is padded to three digits, giving img_001.tif to img_003.tif, from which the
        // dialog derives the base name "img_".
        ASSERT_TRUE(image->WriteFile(dir.filePath(QStringLiteral("img_%1.tif").arg(i + 1, 3, 10, QLatin1Char('0'))), 5,
                                     false));
    }
    const QString first = dir.filePath(QStringLiteral("img_001.tif"));
    auto* host = new TImageWindow(AmorphousImage(64, 0.4f, -500, 3));
    host->show();
    // A copy, not a reference: it has to keep the old values while the command works on the shared
    // record.
    const TFocusSearchRecord before = FocusSearchRecord();
    bool sawSeries = false;
    // Returns -1 for anything but a file dialog. The real results, Rejected 0 and Accepted 1, are
    // not negative, so callers take r >= 0 as "already answered".
    auto chooseFirst = [&](QDialog* d) {
        if (auto* f = dynamic_cast<QFileDialog*>(d)) {
            f->selectFile(first);
            // accept() is a protected slot of QFileDialog, so it is called by name through the
            // meta-object system.
            QMetaObject::invokeMethod(f, "accept");
            return d->result();
        }
        return -1;
    };
    {
        DialogAnswer cancel([&](QDialog* d) {
            if (int r = chooseFirst(d); r >= 0)
                return r;
            if (auto* s = dynamic_cast<TFocusImageSeriesDialog*>(d)) {
                // The click opens the file dialog, which comes back into this handler and is
                // answered by chooseFirst; the series is ready when click() returns.
                s->findChild<QPushButton*>(QStringLiteral("selectImage"))->click();
                sawSeries = s->Working().seriesReady && s->Working().baseName == QStringLiteral("img_");
                // Find Foci is the button Return presses, and holds the focus.
                auto* find = s->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
                EXPECT_TRUE(find->isEnabled() && find->isDefault() && find->autoDefault());
                EXPECT_EQ(s->focusWidget(), find);
                EXPECT_EQ(s->findChild<QLineEdit*>(QStringLiteral("currentImageNumber"))->text(), QStringLiteral("1"));
                // A value that must not turn up in the shared record after Cancel.
                s->findChild<QLineEdit*>(QStringLiteral("focusStart"))->setText(QStringLiteral("-1234"));
            }
            d->reject();
            return d->result();
        });
        ASSERT_TRUE(TriggerThroughMenu(host, "actionFindFocusFromImageSeries"));
    }
    EXPECT_TRUE(sawSeries);
    EXPECT_EQ(FocusSearchRecord().seriesReady, before.seriesReady);
    EXPECT_EQ(FocusSearchRecord().baseName, before.baseName);
    EXPECT_FLOAT_EQ(FocusSearchRecord().focusStart, before.focusStart);

    // Windows are counted before the run, because graphs from elsewhere may be open; one more is
    // expected afterwards.
    const int graphsBefore = OpenWindows<TGraphWindow>().size();
    {
        DialogAnswer find([&](QDialog* d) {
            if (int r = chooseFirst(d); r >= 0)
                return r;
            if (auto* s = dynamic_cast<TFocusImageSeriesDialog*>(d)) {
                s->findChild<QPushButton*>(QStringLiteral("selectImage"))->click();
                s->findChild<QLineEdit*>(QStringLiteral("numRecordedImages"))->setText(QStringLiteral("3"));
                s->findChild<QLineEdit*>(QStringLiteral("focusStart"))->setText(QStringLiteral("-1000"));
                s->findChild<QLineEdit*>(QStringLiteral("focusStep"))->setText(QStringLiteral("-20"));
                // Typed after the image was chosen, since choosing a file loads values into the
                // dialog's fields.
                s->findChild<QLineEdit*>(QStringLiteral("exclusionRadius"))->setText(QStringLiteral("0.04"));
                s->accept();
            }
            return d->result();
        });
        ASSERT_TRUE(TriggerThroughMenu(host, "actionFindFocusFromImageSeries"));
    }
    EXPECT_EQ(FocusSearchRecord().numRecordedImages, 3);
    // The upper search limit follows from the first expected focus: two variances above -1000.
    EXPECT_FLOAT_EQ(FocusSearchRecord().maxFocus, -1000 + 2 * FocusSearchRecord().focusVariance);
    QList<TGraphWindow*> graphs = OpenWindows<TGraphWindow>();
    ASSERT_EQ(graphs.size(), graphsBefore + 1);
    const TGraphWindow* plot = graphs.last();
    ASSERT_NE(plot->Image(), nullptr);
    // The plot holds one value per image, so its width is the length of the series and the x index
    // the position in it.
    ASSERT_EQ(plot->Image()->Width(), 3);
    for (int i = 0; i < 3; ++i)
        // The series plumbing (reading, order, plotting); the 2 % accuracy of
        // one estimate is the single-image test's.
        EXPECT_NEAR(plot->Image()->GetPixelValue(i, 0), foci[i], 0.03 * std::fabs(foci[i])) << i;
    CloseAll<TGraphWindow>();
    delete host;
}

namespace focusstacktest {

// Three films at known foci as one stack, calibrated 0.4 A per pixel.
std::unique_ptr<TImageStack> FilmStack(const double* foci, int count)
{
    // Indexed as image, row, column, the order in which the stack's constructor takes its pixels.
    std::vector<std::vector<std::vector<double>>> matrices;
    for (int i = 0; i < count; ++i) {
        std::unique_ptr<TImage> film(AmorphousImage(1024, 0.4f, foci[i], 21 + i));
        std::vector<std::vector<double>> rows(size_t(film->Height()), std::vector<double>(size_t(film->Width())));
        for (int y = 0; y < film->Height(); ++y)
            for (int x = 0; x < film->Width(); ++x)
                rows[size_t(y)][size_t(x)] = film->GetPixelValue(x, y);
        matrices.push_back(std::move(rows));
    }
    auto stack = std::make_unique<TImageStack>(matrices);
    stack->SetName(QStringLiteral("films.mrc"));
    // The matrices carry nothing but pixel values, so unit and scale are set on each image; the
    // unit strings are refreshed last because they depend on both.
    for (int i = 0; i < count; ++i) {
        TImage* image = stack->GetImage(i);
        image->SetCalibrationUnit(kUnitAngstrom);
        image->SetScale(0.4f, 0.4f);
        image->UpdateUnitStrings();
    }
    return stack;
}

// Answers the series dialog through `choose`, sets the expected foci and the
// scale, then Find Foci; returns the plotted foci.
std::vector<float> RunSeries(QWidget* host, const std::function<void(TFocusImageSeriesDialog*)>& choose,
                             const std::function<int(QDialog*)>& other = {})
{
    // The number of graphs before the run lets the function tell its own plot from others.
    const int before = OpenWindows<TGraphWindow>().size();
    {
        DialogAnswer find([&](QDialog* d) {
            if (auto* s = dynamic_cast<TFocusImageSeriesDialog*>(d)) {
                // A wrong scale is put in before the choice. When `choose` then reads 0.4, the
                // value must have come from the chosen images.
                s->findChild<QLineEdit*>(QStringLiteral("calibration"))->setText(QStringLiteral("1"));
                // Runs before the focus fields are filled in, so that what the choice loads does
                // not replace the typed values.
                choose(s);
                s->findChild<QLineEdit*>(QStringLiteral("focusStart"))->setText(QStringLiteral("-1000"));
                s->findChild<QLineEdit*>(QStringLiteral("focusStep"))->setText(QStringLiteral("-20"));
                s->findChild<QLineEdit*>(QStringLiteral("exclusionRadius"))->setText(QStringLiteral("0.04"));
                s->accept();
                return d->result();
            }
            // Other dialogs, such as the file dialog, go to `other`; without one they keep their
            // present result.
            return other ? other(d) : d->result();
        });
        EXPECT_TRUE(TriggerThroughMenu(dynamic_cast<QMainWindow*>(host), "actionFindFocusFromImageSeries"));
    }
    std::vector<float> out;
    const QList<TGraphWindow*> graphs = OpenWindows<TGraphWindow>();
    // An empty result means no new plot, or one without an image. Callers check the size before
    // they index.
    if (graphs.size() != before + 1 || !graphs.last()->Image())
        return out;
    for (int i = 0; i < graphs.last()->Image()->Width(); ++i)
        out.push_back(graphs.last()->Image()->GetPixelValue(i, 0));
    // Closes the plots so that a further run starts its count afresh.
    CloseAll<TGraphWindow>();
    return out;
}

} // namespace focusstacktest

TEST(FocusSeriesDialog, StacksAndMultiImageFilesAreSeries)
{
    using namespace focusstacktest;
    InstallStore();
    gDefaultMicroscope = TMicroscope();
    const double foci[] = {-1000, -1020, -1040};
    std::unique_ptr<TImageStack> stack = FilmStack(foci, 3);
    QTemporaryDir dir;
    const QString mrc = dir.filePath(QStringLiteral("films.mrc"));
    ASSERT_TRUE(stack->SaveAsMRC(mrc));
    auto* host = new TImageWindow(AmorphousImage(64, 0.4f, -500, 3));
    host->show();

    // One MRC file holding the series.
    QString shownBase;
    int count = 0;
    // A weak pointer watches the stack without keeping it alive, which makes it possible to see
    // below whether the run has let go of it.
    std::weak_ptr<TImageStack> held;
    std::vector<float> found = RunSeries(
        host,
        [&](TFocusImageSeriesDialog* s) {
            s->findChild<QPushButton*>(QStringLiteral("selectImage"))->click();
            held = s->Working().imageStack;
            // At this point the dialog's working record still owns the stack read from the file.
            EXPECT_FALSE(held.expired());
            shownBase = s->findChild<QLineEdit*>(QStringLiteral("imageBaseName"))->text();
            count = s->Working().numRecordedImages;
            EXPECT_EQ(s->findChild<QLineEdit*>(QStringLiteral("calibration"))->text(), QStringLiteral("0.4"));
        },
        [&](QDialog* d) {
            if (auto* f = dynamic_cast<QFileDialog*>(d)) {
                f->selectFile(mrc);
                QMetaObject::invokeMethod(f, "accept");
            }
            return d->result();
        });
    EXPECT_EQ(shownBase, QStringLiteral("----  Multi Image ---"));
    EXPECT_EQ(count, 3);
    ASSERT_EQ(found.size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(found[size_t(i)], foci[i], 0.03 * std::fabs(foci[i])) << i;
    // The series run let go of its stack (the images read from the file are
    // freed); the file is read again next time.
    EXPECT_TRUE(FocusSearchRecord().multiImageSource);
    EXPECT_FALSE(FocusSearchRecord().imageStack);
    EXPECT_TRUE(held.expired());

    // The same series shown in an image window, chosen from the stack list.
    TImageStack* shown = stack.release();
    shown->Display();
    QStringList items;
    // No handler for other dialogs is passed, since choosing from the list needs no file dialog.
    found = RunSeries(host, [&](TFocusImageSeriesDialog* s) {
        auto* list = s->findChild<QComboBox*>(QStringLiteral("selectDisplayedImageStack"));
        for (int i = 0; i < list->count(); ++i)
            items << list->itemText(i);
        // A fatal check returns from this lambda only; RunSeries goes on, and the size checks
        // after it report the missing foci.
        ASSERT_TRUE(list->isEnabled());
        // setCurrentIndex() does not emit activated, which Qt keeps for a choice by the user, so
        // the signal is sent by hand. Entry 0 is the "- - - -" line and entry 1 the first stack.
        list->setCurrentIndex(1);
        emit list->activated(1);
        shownBase = s->findChild<QLineEdit*>(QStringLiteral("imageBaseName"))->text();
        count = s->Working().numRecordedImages;
        EXPECT_EQ(s->findChild<QLineEdit*>(QStringLiteral("calibration"))->text(), QStringLiteral("0.4"));
        EXPECT_TRUE(s->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->isEnabled());
        // "- - - -" takes the choice back: nothing to find.
        emit list->activated(0);
        EXPECT_FALSE(s->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->isEnabled());
        EXPECT_EQ(s->findChild<QLabel*>(QStringLiteral("selectedImageName"))->text(), QStringLiteral("-"));
        // Chooses the stack again, because accept() follows and would otherwise have no series to
        // work on.
        emit list->activated(1);
    });
    ASSERT_GE(items.size(), 2);
    EXPECT_EQ(items.front(), QStringLiteral("- - - -"));
    EXPECT_EQ(shownBase, QStringLiteral("----  Image Stack ---"));
    EXPECT_EQ(count, 3);
    ASSERT_EQ(found.size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(found[size_t(i)], foci[i], 0.03 * std::fabs(foci[i])) << i;
    // The host is left out here and deleted on its own, as it must not be freed twice.
    for (TImageWindow* w : OpenWindows<TImageWindow>())
        if (w != host)
            delete w;
    delete host;
}

TEST(FocusSeriesDialog, BrowsingShowsWholeImagesAndNamesAFileThatFailsToLoad)
{
    InstallStore();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (int i = 1; i <= 2; ++i) {
        std::unique_ptr<TImage> image(AmorphousImage(64, 0.4f, -500, 30 + i));
        ASSERT_TRUE(image->WriteFile(dir.filePath(QStringLiteral("img_%1.tif").arg(i, 3, 10, QLatin1Char('0'))), 5,
                                     false));
    }
    // The third file carries the series' name but no image data, so it is found by its number and
    // fails on reading.
    QFile broken(dir.filePath(QStringLiteral("img_003.tif")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not an image");
    broken.close();

    TFocusSearchRecord record;
    TFocusImageSeriesDialog d(&record);
    // The dialog is built directly in this test, so the hook is set by hand for the one file
    // dialog and removed straight after the click.
    SetModalDialogHook([&](QDialog* f) {
        static_cast<QFileDialog*>(f)->selectFile(dir.filePath(QStringLiteral("img_001.tif")));
        QMetaObject::invokeMethod(f, "accept");
        return f->result();
    });
    d.findChild<QPushButton*>(QStringLiteral("selectImage"))->click();
    SetModalDialogHook({});
    ASSERT_TRUE(d.Working().seriesReady);
    auto* next = d.findChild<QPushButton*>(QStringLiteral("nextImage"));
    auto* number = d.findChild<QLineEdit*>(QStringLiteral("currentImageNumber"));
    testsupport::AlertRecorder alerts;
    next->click();
    // Positions count from 0 while the field shows the number in the file name: position 1 is
    // img_002.tif, shown as "2".
    EXPECT_EQ(d.CurrentPosition(), 1);
    EXPECT_EQ(number->text(), QStringLiteral("2"));
    next->click();  // img_003.tif is there but no reader makes an image of it
    // The reader says what it found wrong; the dialog then names the file.
    ASSERT_FALSE(alerts.Alerts().isEmpty());
    EXPECT_EQ(alerts.Alerts().last(), QStringLiteral("Failed to load img_003.tif"));
    // A failed load does not move on: position and number stay with the last image that could be
    // read.
    EXPECT_EQ(d.CurrentPosition(), 1);
    EXPECT_EQ(number->text(), QStringLiteral("2"));

    // A displayed stack whose image was left in cross-hair survey: browsing
    // shows the copy over the whole image.
    std::vector<std::vector<std::vector<double>>> planes(3, std::vector<std::vector<double>>(8, std::vector<double>(8)));
    for (int k = 0; k < 3; ++k)
        for (int y = 0; y < 8; ++y)
            planes[size_t(k)][size_t(y)][size_t(k)] = 1 + y;
    auto* stack = new TImageStack(planes);
    stack->SetName(QStringLiteral("planes"));
    stack->Display();
    // Set on the middle image before the dialog is built, so the dialog meets a stack that is
    // already in this state.
    stack->GetImage(1)->SetSurveyMode(kCrossHair);
    TFocusImageSeriesDialog s(&record);
    auto* list = s.findChild<QComboBox*>(QStringLiteral("selectDisplayedImageStack"));
    ASSERT_GE(list->count(), 2);
    // Takes the last entry, as other displayed stacks may stand before it in the list.
    list->setCurrentIndex(list->count() - 1);
    emit list->activated(list->count() - 1);
    // Choosing the stack leaves the survey mode of its own image alone; the whole-image mode
    // checked below belongs to the copy in the view.
    ASSERT_EQ(s.Working().imageStack->GetImage(1)->GetSurveyMode(), kCrossHair);
    s.findChild<QPushButton*>(QStringLiteral("nextImage"))->click();
    EXPECT_EQ(s.CurrentPosition(), 1);
    auto* view = s.findChild<TImageWidget*>(QStringLiteral("imageDisplay"));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->size(), QSize(640, 640));
    // The form's size, kept on the screen, grown only where the fonts need more room.
    s.show();
    // As for the microscope form, 40 pixels of the height are held back: an available height of
    // 768 leaves 728, so the 706 fits uncut.
    const QSize room = s.screen()->availableGeometry().size() - QSize(0, 40);
    EXPECT_EQ(s.size(), QSize(1019, 706).boundedTo(room).expandedTo(s.minimumSizeHint()))
        << room.width() << "x" << room.height() << " min " << s.minimumSizeHint().width() << "x"
        << s.minimumSizeHint().height();
    const TImage* shown = view->Image();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->GetSurveyMode(), kEntireImage);
    // Column 1 and row 3 of plane 1 hold 1 + 3 = 4. A neighbouring plane would give 0 here.
    EXPECT_EQ(shown->GetPixelValue(1, 3), 4.0);
    for (TImageWindow* w : OpenWindows<TImageWindow>())
        delete w;
}

TEST(FocusSeriesDialog, OnlyTheChosenFilesOwnExtensionMakesItAMALFile)
{
    InstallStore();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // ".mal" in the folder's name, a numbered TIFF series inside.
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("run.maldata")));
    const QString folder = dir.filePath(QStringLiteral("run.maldata"));
    for (int i = 1; i <= 2; ++i) {
        std::unique_ptr<TImage> image(AmorphousImage(64, 0.4f, -500, 40 + i));
        // The files are numbered with three digits, as a series needs to be recognised from its
        // first name.
        ASSERT_TRUE(image->WriteFile(folder + QStringLiteral("/img_%1.tif").arg(i, 3, 10, QLatin1Char('0')), 5,
                                     false));
    }
    auto* host = new TImageWindow(AmorphousImage(64, 0.4f, -500, 3));
    host->show();
    bool ready = false;
    QString base, shownName, shownCount;
    QStringList labels;
    {
        DialogAnswer cancel([&](QDialog* d) {
            if (auto* f = dynamic_cast<QFileDialog*>(d)) {
                f->selectFile(folder + QStringLiteral("/img_001.tif"));
                QMetaObject::invokeMethod(f, "accept");
                return d->result();
            }
            if (auto* s = dynamic_cast<TFocusImageSeriesDialog*>(d)) {
                // The label texts are gathered before the choice and checked after the dialog has
                // closed.
                for (auto* label : s->findChildren<QLabel*>())
                    labels << label->text();
                // A count typed before the choice gives way to the record's.
                s->findChild<QLineEdit*>(QStringLiteral("numRecordedImages"))->setText(QStringLiteral("9"));
                s->findChild<QPushButton*>(QStringLiteral("selectImage"))->click();
                ready = s->Working().seriesReady;
                base = s->Working().baseName;
                shownName = s->findChild<QLabel*>(QStringLiteral("selectedImageName"))->text();
                shownCount = s->findChild<QLineEdit*>(QStringLiteral("numRecordedImages"))->text();
            }
            d->reject();
            return d->result();
        });
        ASSERT_TRUE(TriggerThroughMenu(host, "actionFindFocusFromImageSeries"));
    }
    EXPECT_TRUE(ready);
    EXPECT_EQ(base, QStringLiteral("img_"));
    EXPECT_EQ(shownName, QStringLiteral("img_001.tif"));
    // The typed 9 is gone: after the choice the field shows the count of the record, which the
    // cancelled dialog has not changed.
    EXPECT_EQ(shownCount, QString::number(FocusSearchRecord().numRecordedImages));
    // The rings field stands inside its sentence.
    EXPECT_TRUE(labels.contains(QStringLiteral("When possible use maximum "))) << labels.join('|').toStdString();
    EXPECT_TRUE(labels.contains(QStringLiteral("peaks ( rings )")));
    delete host;
}

TEST(FocusSeriesDialog, AMALFileSetsTheRawImportLayoutOfTheProgram)
{
    InstallStore();
    // The defaults belong to the whole program, so they are reset before the run and again at the
    // end; otherwise the layout of one test would be proposed in the next.
    RawImportDefaults() = TRawImportDefaults();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Header 16 bytes, 8 x 8 pixels, big-endian files (swap attribute 1).
    const QByteArray mal = "run\n00\nsomething\n16,8,1\n0.0061\n6\n7\n8\n9\n300\n1.2\n0.3\n4.5\n14\n15\n3\n-23\n-2.6\n1\n";
    const QString malPath = dir.filePath(QStringLiteral("run.mal"));
    ASSERT_TRUE(WriteMALSeries(dir, mal));
    auto* host = new TImageWindow(AmorphousImage(64, 0.4f, -500, 3));
    host->show();
    QString base;
    {
        DialogAnswer cancel([&](QDialog* d) {
            if (auto* f = dynamic_cast<QFileDialog*>(d)) {
                f->selectFile(malPath);
                QMetaObject::invokeMethod(f, "accept");
                return d->result();
            }
            if (auto* s = dynamic_cast<TFocusImageSeriesDialog*>(d)) {
                s->findChild<QPushButton*>(QStringLiteral("selectImage"))->click();
                base = s->Working().baseName;
            }
            d->reject();
            return d->result();
        });
        ASSERT_TRUE(TriggerThroughMenu(host, "actionFindFocusFromImageSeries"));
    }
    EXPECT_EQ(base, QStringLiteral("run_"));
    // Later raw imports of the program propose the series' layout, even
    // though the dialog was cancelled.
    const TRawImportSettings& raw = RawImportDefaults().settings;
    EXPECT_EQ(raw.width, 8);
    EXPECT_EQ(raw.height, 8);
    EXPECT_EQ(raw.pixelDataType, int(kPixelUInt16));
    EXPECT_EQ(raw.byteOffset, 16);
    // The files are big-endian, so bytes are swapped on a little-endian machine and left in place
    // on a big-endian one.
    EXPECT_EQ(raw.swapBytes, QSysInfo::ByteOrder == QSysInfo::LittleEndian);
    RawImportDefaults() = TRawImportDefaults();
    delete host;
}

TEST(FocusSeriesDialog, TheMALFileBesideADatSeriesGivesItsNumbersEvenWithoutItsOwnFirstImage)
{
    InstallStore();
    RawImportDefaults() = TRawImportDefaults();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The MAL file names image 5 as its first, which is not there; the user
    // picks run_001.dat. 0.0061 nm per pixel, 300 kV, Cs 1.2 mm, 0.3 mrad,
    // spread 4.5 nm, 20 images, image 1 at -23 nm, steps of -2.6 nm.
    const QByteArray mal = "run\n00\nsomething\n16,8,1\n0.0061\n6\n7\n8\n9\n300\n1.2\n0.3\n4.5\n14\n15\n20\n-23\n-2.6\n5\n";
    ASSERT_TRUE(WriteMALSeries(dir, mal));
    // Kept as a copy, so that the program's own questions can be put back after the click.
    const TOpenQuestions before = OpenQuestions();
    TOpenQuestions raw = before;
    // Answers the question for the raw layout without a dialog, with the same 8 x 8 pixels of 16
    // bits after 16 bytes that WriteMALSeries writes.
    raw.rawImport = [](TRawImportRecord* r) {
        r->width = r->height = 8;
        r->dataType = kPixelUInt16;
        r->byteOffset = 16;
        return true;
    };
    SetOpenQuestions(raw);
    TFocusSearchRecord record;
    TFocusImageSeriesDialog d(&record);
    testsupport::AlertRecorder alerts;
    QStringList asked;
    SetModalDialogHook([&](QDialog* dialog) {
        if (auto* files = qobject_cast<QFileDialog*>(dialog)) {
            files->selectFile(dir.filePath(QStringLiteral("run_001.dat")));
            // The hook's return value serves as the answer here, so the file dialog needs no
            // accept() call.
            return int(QDialog::Accepted);
        }
        // Any other dialog is taken for a question: its texts are noted for the check below and it
        // is answered with Accepted, which agrees to using the MAL file.
        for (auto* label : dialog->findChildren<QLabel*>())
            asked << label->text();
        return int(QDialog::Accepted);
    });
    d.findChild<QPushButton*>(QStringLiteral("selectImage"))->click();
    SetModalDialogHook({});
    SetOpenQuestions(before);
    EXPECT_TRUE(asked.contains(QStringLiteral("Do you want to use existing MAL file ?")));
    EXPECT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join('\n').toStdString();
    const TFocusSearchRecord& w = d.Working();
    // Lengths in the MAL file are nanometres and become ångströms: 0.0061 nm is 0.061 Å, and the
    // step of -2.6 nm is -26 Å.
    EXPECT_NEAR(w.calibration, 0.061f, 1e-6);
    EXPECT_FLOAT_EQ(w.voltage, 300);
    EXPECT_FLOAT_EQ(w.cs, 1.2f);
    EXPECT_EQ(w.numRecordedImages, 20);
    EXPECT_NEAR(w.focusStep, -26, 1e-4);
    // The focus of the MAL file's first image used: -230 + 4 x -26.
    EXPECT_NEAR(w.focusStart, -334, 1e-3);
    // The chosen file stays the series, its raw files read as the first
    // was opened: 16-bit pixels after a 16-byte header.
    EXPECT_EQ(w.baseName, QStringLiteral("run_"));
    // The numbering follows the file the user picked, not the 5 named in the MAL file.
    EXPECT_EQ(w.firstNumber, 1);
    EXPECT_EQ(w.rawDataType, int(kPixelUInt16));
    EXPECT_EQ(w.rawHeaderOffset, 16);
    // The next file dialog starts in the chosen file's folder.
    EXPECT_EQ(QSettings().value(QStringLiteral("images/opendirectory")).toString(), QDir(dir.path()).absolutePath());
    RawImportDefaults() = TRawImportDefaults();
}

TEST(FocusCommand, NoRingPeaksShowsTheRadialAverage)
{
    InstallStore();
    gDefaultMicroscope = TMicroscope();
    CloseAll<TDefocusWindow>();
    // One bright pixel on a flat field: a white spectrum, without rings.
    const int N = 256;
    std::vector<float> smooth(size_t(N) * N, 10.0f);
    // The index is row times width plus column: 128 x 256 + 128 is the pixel at the centre.
    smooth[size_t(N / 2) * N + N / 2] = 11.0f;
    auto* image = new TImage(N, N, kPixelFloat32, smooth.data(), 90.0f);
    image->SetName(QStringLiteral("flat"));
    auto* window = new TImageWindow(image);
    window->show();
    testsupport::AlertRecorder alerts;
    // The windows open before the command are remembered, so the one it adds can be found by
    // comparison.
    const QList<TImageWindow*> before = OpenWindows<TImageWindow>();
    {
        DialogAnswer accept(&AcceptSearch);
        ASSERT_TRUE(TriggerThroughMenu(window, "actionFindFocusFromImage"));
    }
    EXPECT_TRUE(OpenWindows<TDefocusWindow>().isEmpty());
    EXPECT_TRUE(alerts.Alerts().join('\n').contains(QStringLiteral("Failed to find any peaks")))
        << alerts.Alerts().join('\n').toStdString();
    TImageWindow* shown = nullptr;
    for (TImageWindow* w : OpenWindows<TImageWindow>())
        if (!before.contains(w))
            shown = w;
    // Stops here if no window was added, because the checks below go through this pointer.
    ASSERT_NE(shown, nullptr) << "the ring profile is shown";
    ASSERT_NE(shown->Image(), nullptr);
    EXPECT_EQ(shown->Image()->GetName(), QStringLiteral("Radial Average"));
    // The radial average is a profile, stored as an image of a single row.
    EXPECT_EQ(shown->Image()->Height(), 1);
    EXPECT_GT(shown->Image()->Width(), 1);
    delete shown;
    delete window;
}

namespace focuswindowstest {
// The captured lines and the counter are globals because the log handlers are plain functions and
// cannot capture a test's locals.
QStringList gLogLines;
int gLogShown = 0;
void CaptureLogLine(const QString& line) { gLogLines << line; }
// Opening the log window is what connects the log to it.
void OpenCapturingLog()
{
    // Counts the openings and connects the log in one step, so lines written before the window was
    // opened would be missing from gLogLines.
    ++gLogShown;
    SetLogHandler(&CaptureLogLine);
}
} // namespace focuswindowstest

TEST(FocusCommand, ReportDataOpensTheLogWindowWithThePeakReport)
{
    InstallStore();
    gDefaultMicroscope = TMicroscope();
    CloseAll<TDefocusWindow>();
    // The log window is closed: nothing is connected to the log.
    SetLogHandler(nullptr);
    SetShowLogHandler(&OpenCapturingLog);
    gLogLines.clear();
    gLogShown = 0;
    auto* window = new TImageWindow(AmorphousImage(512, 0.4f, -1000, 5));
    window->show();
    {
        DialogAnswer accept([](QDialog* d) {
            if (auto* s = dynamic_cast<TFocusSearchDialog*>(d)) {
                s->findChild<QLineEdit*>(QStringLiteral("exclusionRadius"))->setText(QStringLiteral("0.04"));
                // Asks for the report in the dialog; accept() carries the tick into the shared
                // record.
                s->findChild<QCheckBox*>(QStringLiteral("reportData"))->setChecked(true);
                s->accept();
            }
            return d->result();
        });
        ASSERT_TRUE(TriggerThroughMenu(window, "actionFindFocusFromImage"));
    }
    EXPECT_GE(gLogShown, 1);
    // Joined without a separator, so a phrase is also found when the program writes it in several
    // pieces.
    const QString log = gLogLines.join(QString());
    EXPECT_TRUE(log.contains(QStringLiteral("Found peak at"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("**** Final List of peaks ***"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Optimum Starting Peak Based on RMS Q"))) << log.toStdString();
    // Both handlers are removed, so that commands in later tests do not write into these globals.
    SetShowLogHandler(nullptr);
    SetLogHandler(nullptr);
    // The tick was stored in the shared record, so it is taken back; otherwise later searches
    // would report as well.
    FocusSearchRecord().reportData = false;
    CloseAll<TDefocusWindow>();
    delete window;
}
