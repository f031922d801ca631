// Phase correlation, template matching, CCD-defect removal and ruler
// calibration, run as the user runs them: the menu item is checked
// reachable, then triggered; dialogs are answered through the modal-dialog
// hook.
#include "app/floating/ToolWindow.h"
#include "analysis/alignment/ImageSeriesAlignment.h"
#include "core/Alerts.h"
#include "core/TDisplayObjectList.h"
#include "core/ui/CoreWindowSeams.h"
#include "core/ui/DialogRunner.h"
#include "image/ImageAlignmentSeam.h"
#include "image/TImage.h"
#include "imagewindow/TImageWindow.h"
#include "imagewindow/dialogs/TPhaseCorrelateDialog.h"
#include "overlays/lines/TLine.h"
#include "overlays/selections/TSelection.h"
#include "overlays/ui/InstallOverlays.h"
#include "stack/TImageStack.h"
#include "stack/TStackImage.h"
#include "support/MenuWalk.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <cstdio>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

namespace {

// Holds what the log handler received, one entry per call, so a test reads its size as the number
// of log writes. SetUp empties it, and a test that looks at one command alone may clear it again.
QStringList gToolLog;
void RecordToolLog(const QString& text) { gToolLog << text; }

// Gives a repeatable noise value from 0.00 to 9.99 in steps of 0.01, by scrambling a seed made
// from the position. For (0, 0) the seed is 5, the three shifts turn it into 1351845, and the
// remainder 845 gives 8.45. The added 5 matters there: a zero seed would stay zero through the
// shifts. The pattern does not wrap by itself, so tests that need a cyclic shift reduce the
// coordinates first.
float Speckle(int x, int y)
{
    std::uint32_t s = std::uint32_t(x * 7919 + y * 104729 + 5);
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return float(s % 1000) / 100.0f;
}

class CorrelationToolsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallImageWindows();
        InstallOverlays();
        InstallAlignmentSeams();
        gToolLog.clear();
        SetLogHandler(&RecordToolLog);
    }
    // The dialog hook goes first because tests install lambdas that refer to their own local
    // variables, which are gone by now. The loop runs over a copy of the window list, since
    // deleting a window takes it out of the list itself.
    void TearDown() override
    {
        SetModalDialogHook({});
        SetCurrentTool(0);
        InstallCoreWindowSeams();
        for (TImageWindow* w : QList<TImageWindow*>(ImageWindowList())) {
            w->SetModified(false);
            delete w;
        }
    }

    // Builds a float image from f, shows it and returns its window. Display has to come before
    // GetWindowAs, which asks the image for the window it is shown in.
    static TImageWindow* Open(int w, int h, const QString& name, const std::function<float(int, int)>& f)
    {
        auto* image = new TImage(w, h, kPixelFloat32);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                image->SetPixel(x, y, f(x, y));
        // Comes after the pixel writes and before Display, so that nothing cached from the
        // unfilled image outlives the fill.
        image->GetArray()->ResetCaches();
        image->SetName(name);
        image->Display();
        return image->GetWindowAs<TImageWindow>();
    }

    // New windows are appended to the list, so the last one is the result of the latest command. A
    // test must therefore call this before it opens another window.
    static TImageWindow* Newest() { return ImageWindowList().isEmpty() ? nullptr : ImageWindowList().last(); }

    // Finds the action among the window's menu items and tells whether the menus leading to it can
    // be opened as far as that item. An action that is in no menu gives false, the same as one
    // that is switched off.
    static bool Reachable(TImageWindow* w, const char* action)
    {
        for (const testsupport::TMenuItem& item : testsupport::MenuItems(w))
            if (item.action == QLatin1String(action))
                return testsupport::OpenMenusOf(w, item);
        return false;
    }

    // True means that the item was reachable and was triggered, not that the command succeeded: a
    // refused command still returns true and has to be checked by its alert or window count. The
    // trigger runs the command at once, so the dialog hook must be installed beforehand.
    static bool Trigger(TImageWindow* w, const char* action)
    {
        if (!Reachable(w, action)) {
            ADD_FAILURE() << action << " cannot be reached";
            return false;
        }
        w->findChild<QAction*>(QLatin1String(action))->trigger();
        return true;
    }

    // Installs a hook that lets fill set the fields and then accepts the dialog. It hands back the
    // dialog's own result instead of a fixed Accepted, because a dialog may refuse its input in
    // accept() and stay Rejected. An empty fill accepts the dialog as it opened. The hook holds
    // its own copy of fill and stays in force until another replaces it.
    static void Answer(const std::function<void(QDialog*)>& fill)
    {
        SetModalDialogHook([fill](QDialog* d) {
            if (fill)
                fill(d);
            d->accept();
            return d->result();
        });
    }

    // setText alone does not emit textEdited, which Qt keeps for changes made by the user, so the
    // signal is sent by hand for slots that listen to it. A missing field records a failure and
    // leaves this helper, but the caller carries on.
    static void Type(QDialog* d, const char* field, const QString& text)
    {
        auto* e = d->findChild<QLineEdit*>(QLatin1String(field));
        ASSERT_NE(e, nullptr) << field;
        e->setText(text);
        emit e->textEdited(text);
    }

    // QRect::right() and bottom() name the last pixel inside, hence the added 1. QRect(30, 20, 11,
    // 9) becomes {20, 30, 29, 41}, which is 11 wide and 9 high.
    static void Select(TImageWindow* w, const QRect& r)
    {
        // {top, left, bottom, right}, the far edges exclusive.
        w->SetCurrentSelection(new TSelection(TDoubleRect{double(r.top()), double(r.left()), double(r.bottom() + 1),
                                                          double(r.right() + 1)}));
    }
};

// ---- phase correlation

TEST_F(CorrelationToolsTest, PhaseCorrelationOfAShiftedCopyPeaksAtTheShift)
{
    // The shift differs in size and sign between the axes, so swapped axes or a wrong sign would
    // show. N is added before the remainder because C++ gives a negative remainder for a negative
    // operand: at x = 0 the column is (0 - 6 + 64) % 64 = 58.
    const int N = 64, sx = 6, sy = -4;
    TImageWindow* a = Open(N, N, "A", Speckle);
    // B's content is A's moved by (sx, sy), cyclically.
    TImageWindow* b = Open(N, N, "B", [](int x, int y) { return Speckle((x - sx + N) % N, (y - sy + N) % N); });
    ASSERT_TRUE(a && b);
    ASSERT_TRUE(Reachable(a, "actionPhase_Correlation"));
    QString cutoff, voltage;
    // Reads the two defaults before anything is changed. Index 1 is the second window opened, here
    // B.
    Answer([&](QDialog* d) {
        cutoff = d->findChild<QLineEdit*>("cutoff")->text();
        voltage = d->findChild<QLineEdit*>("voltage")->text();
        d->findChild<QComboBox*>("secondImage")->setCurrentIndex(1);
    });
    ASSERT_TRUE(Trigger(a, "actionPhase_Correlation"));
    EXPECT_EQ(cutoff, "0.667");
    EXPECT_EQ(voltage, "300");
    TImage* p = Newest()->Image();
    EXPECT_EQ(p->GetName(), "Phase Correlation of A with B");
    // A sharp peak, unflipped, at (W/2 + sx, H/2 - sy); the log gives B's
    // displacement relative to A, as the alignments apply it.
    int x = 0, y = 0;
    // FindMaximum returns the height and writes the position. The peak belongs at (38, 36), since
    // the map's y runs against the logged shift of -4, and its height should be about 0.785 *
    // 0.445 = 0.349.
    const float peak = p->GetArray()->FindMaximum(&x, &y);
    EXPECT_EQ(x, N / 2 + sx);
    EXPECT_EQ(y, N / 2 - sy);
    // The cut-off circle at 0.667 of Nyquist keeps pi/4 * 0.667^2 of the
    // spectrum: the peak of a pure shift is the kept fraction.
    EXPECT_NEAR(peak, std::acos(-1.0) / 4 * 0.667 * 0.667, 0.02);
    ASSERT_EQ(gToolLog.size(), 1);
    EXPECT_EQ(gToolLog.front(), QString::asprintf("Shift between images: %d, %d , Rotation: 0.00\n", sx, sy));
}

TEST_F(CorrelationToolsTest, PhaseCorrelationTakesTheSelectionAndRefusesUnequalSizes)
{
    TImageWindow* a = Open(64, 64, "A", Speckle);
    // B repeats A's noise from (10, 20) onward, so a 32 x 32 selection there matches it pixel for
    // pixel, while the whole 64 x 64 image is refused for its size.
    TImageWindow* b = Open(32, 32, "B", [](int x, int y) { return Speckle(x + 10, y + 20); });
    ASSERT_TRUE(a && b);
    auto chooseB = [](QDialog* d) { d->findChild<QComboBox*>("secondImage")->setCurrentIndex(1); };
    testsupport::AlertRecorder alerts;
    const int count = ImageWindowList().size();
    Answer(chooseB);
    ASSERT_TRUE(Trigger(a, "actionPhase_Correlation"));
    ASSERT_EQ(alerts.Alerts().size(), 1);
    EXPECT_EQ(alerts.Alerts().front(), "Images need to have the same dimensions");
    EXPECT_EQ(ImageWindowList().size(), count);
    // A's selected 32 x 32 region at (10, 20) is B itself: zero shift.
    Select(a, QRect(10, 20, 32, 32));
    Answer(chooseB);
    ASSERT_TRUE(Trigger(a, "actionPhase_Correlation"));
    ASSERT_EQ(ImageWindowList().size(), count + 1);
    TImage* p = Newest()->Image();
    ASSERT_EQ(p->Width(), 32);
    int x = 0, y = 0;
    p->GetArray()->FindMaximum(&x, &y);
    // Zero shift lies at the centre of the map, 32 / 2 = 16, not at its corner.
    EXPECT_EQ(x, 16);
    EXPECT_EQ(y, 16);
}

TEST_F(CorrelationToolsTest, PhaseCorrelationDialogRefusesBadNumbersAndGivesTheWavelength)
{
    // 300 kV: 0.0196875 A from the relativistic formula with SI constants.
    const double h = 6.62607015e-34, m = 9.1093837015e-31, e = 1.602176634e-19, c = 299792458.0;
    const double V = 300e3;
    // e * V is the electron's energy in joules and the bracket is the relativistic correction,
    // about 1.294 at 300 kV. The factor 1e10 turns metres into angstroms.
    const double lambda = h / std::sqrt(2 * m * e * V * (1 + e * V / (2 * m * c * c))) * 1e10;
    EXPECT_NEAR(ElectronWavelengthAngstrom(300.0), lambda, 2e-6);
    // Zero voltage would mean a division by zero in the formula, so the function has to answer
    // exactly 0 for it.
    EXPECT_EQ(ElectronWavelengthAngstrom(0.0), 0.0);
    TImageWindow* a = Open(16, 16, "A", Speckle);
    ASSERT_TRUE(a);
    testsupport::AlertRecorder alerts;
    int refused = 0;
    // Tries the two bad numbers in one opening of the dialog. After a refused accept() the result
    // is still Rejected, which is what gets counted, and the old text is put back so that the next
    // field is tested alone. The alerts must then come in the same order, cutoff before voltage.
    SetModalDialogHook([&](QDialog* d) {
        for (const char* bad : {"cutoff", "voltage"}) {
            const QString old = d->findChild<QLineEdit*>(bad)->text();
            Type(d, bad, "-1");
            d->accept();
            refused += d->result() == QDialog::Rejected;
            Type(d, bad, old);
        }
        auto* pd = qobject_cast<TPhaseCorrelateDialog*>(d);
        EXPECT_NEAR(pd->GetWavelength(), lambda, 2e-6);
        // The correlation's own coefficient, 0.0009785025, in double, returned as a
        // float; at 150 kV the microscope's 0.0009785024 gives another float.
        const QString old = d->findChild<QLineEdit*>("voltage")->text();
        Type(d, "voltage", "150");
        // Compares for exact equality, so the expression has to be worked out in double and
        // narrowed to float once, at the end. The value is about 0.02957.
        EXPECT_EQ(pd->GetWavelength(), float(12.263652 / std::sqrt(1000.0 * 150.0 * (1.0 + 0.0009785025 * 150.0))));
        Type(d, "voltage", old);
        // Closes the dialog without running the correlation, which is why the window count must
        // not change.
        d->reject();
        return int(QDialog::Rejected);
    });
    const int count = ImageWindowList().size();
    ASSERT_TRUE(Trigger(a, "actionPhase_Correlation"));
    EXPECT_EQ(refused, 2);
    EXPECT_EQ(alerts.Alerts(), QStringList({"Improper Value for cutoff", "Improper Value for voltage"}));
    EXPECT_EQ(ImageWindowList().size(), count);
}

TEST_F(CorrelationToolsTest, PhaseCorrelationOfAStackLogsEveryImage)
{
    auto* stack = new TImageStack();
    stack->SetName("series");
    const int N = 32;
    for (int i = 0; i < 3; ++i) {
        // One frame, stored row by row. Column x takes the noise of column x + i, so frame 1 holds
        // at x = 0 what the reference holds at x = 1.
        std::vector<float> v(std::size_t(N) * N);
        for (int y = 0; y < N; ++y)
            for (int x = 0; x < N; ++x)
                v[std::size_t(y) * N + x] = Speckle((x + i) % N, y);
        ASSERT_TRUE(stack->Add(new TStackImage(stack, N, N, v.data(), kPixelFloat32)));
    }
    stack->SetCurrentImage(0);
    stack->Display();
    TImageWindow* s = Newest();
    TImageWindow* ref = Open(N, N, "ref", Speckle);
    ASSERT_TRUE(s && ref);
    // The stack was shown before ref, so index 1 is ref.
    Answer([](QDialog* d) { d->findChild<QComboBox*>("secondImage")->setCurrentIndex(1); });
    ASSERT_TRUE(Trigger(s, "actionPhase_Correlation"));
    // A stack as first image gives a stack as result, which is reached through the image shown in
    // the newest window.
    TImageStack* out = Newest()->Image()->GetOwningStack();
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->GetName(), "Phase Correlation of series with ref");
    ASSERT_EQ(gToolLog.size(), 3);
    // Image i is ref moved left by i. The cyclic move changes what the
    // rotation's edge window sees: at most one direction step (0.18 degrees).
    for (int i = 0; i < 3; ++i) {
        const QString prefix = QString::asprintf("Shift between image #%d in stack and image: %d, 0 , Rotation: ", i, i);
        ASSERT_TRUE(gToolLog[i].startsWith(prefix)) << gToolLog[i].toStdString();
        EXPECT_LE(gToolLog[i].mid(prefix.size()).trimmed().toDouble(), 0.18) << gToolLog[i].toStdString();
    }
}

// The three correlation dialogs as the menu opens them: title, captions and
// the fields' first values.
TEST_F(CorrelationToolsTest, CorrelationDialogsOpenWithTheirCaptionsAndDefaults)
{
    TImageWindow* a = Open(32, 32, "A", Speckle);
    ASSERT_TRUE(Open(32, 32, "B", Speckle));
    // One dialog's expected looks. An empty list of fields, as for template matching, skips those
    // checks.
    struct Row {
        const char* action;
        const char* title;
        QSize size;
        int points; // of the controls; 0: the program's own
        QList<QPair<const char*, const char*>> labels; // object name, text
        QList<QPair<const char*, const char*>> fields;
    };
    const QList<Row> rows = {
        {"actionPhase_Correlation", "Phase Correlate", {361, 261}, 8,
         {{"label", "Choose Image 1"}, {"label_2", "Choose Image 2"}, {"label_3", "Frequency cut-off"},
          {"label_4", "fraction of max image frequency"}, {"label_6", "kV"}, {"label_7", "Ang."}},
         {{"cutoff", "0.667"}, {"focus", "0"}, {"voltage", "300"}}},
        {"actionAlign_Two_Images", "Align Two Images", {418, 378}, 8,
         {{"label", "Choose Image 1"}, {"label_2", "Choose Image 2"}, {"label_3", "Frequency cut-off"},
          {"label_4", "fraction of max image frequency"}, {"label_6", "kV"}, {"label_7", "Ang."}},
         {{"cutoff", "0.24"}, {"focus", "0"}, {"voltage", "300"}}},
        {"actionTemplate_Matching", "Template Matching Dialog", {452, 156}, 0,
         {{"label", "If a selection exists on the image, it will be used as a template"},
          {"label_2", "Choose Template"}},
         {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.action);
        // Set inside the hook. Without it, a command that opened no dialog would pass, because the
        // other checks would not have run.
        bool seen = false;
        SetModalDialogHook([&](QDialog* d) -> int {
            seen = true;
            EXPECT_EQ(d->windowTitle(), row.title);
            // Fixed at the form's size, and everything fits in it.
            EXPECT_EQ(d->minimumSize(), row.size);
            EXPECT_EQ(d->maximumSize(), row.size);
            // The layout's own minimum must fit into the fixed size, or the controls would be
            // squeezed or cut off.
            EXPECT_LE(d->layout()->minimumSize().width(), row.size.width());
            EXPECT_LE(d->layout()->minimumSize().height(), row.size.height());
            if (row.points)
                for (QWidget* w : d->findChildren<QWidget*>())
                    EXPECT_EQ(w->font().pointSize(), row.points) << w->objectName().toStdString();
            for (const auto& [name, text] : row.labels) {
                auto* label = d->findChild<QLabel*>(QLatin1String(name));
                // A missing label shows up as a text mismatch and the remaining rows are still
                // checked, where a null pointer would end the run.
                EXPECT_EQ(label ? label->text() : QString("missing"), text) << name;
            }
            for (const auto& [name, text] : row.fields) {
                auto* field = d->findChild<QLineEdit*>(QLatin1String(name));
                EXPECT_EQ(field ? field->text() : QString("missing"), text) << name;
            }
            // The focus shift is offered unticked: its fields are locked.
            if (auto* focus = d->findChild<QLineEdit*>("focus")) {
                // The field must sit directly in the group box. Qt disables the children of a
                // checkable group box that is unticked, so the locked field follows from the
                // unticked box.
                auto* group = qobject_cast<QGroupBox*>(focus->parentWidget());
                EXPECT_EQ(group ? group->title() : QString("missing"), "Use Relative image Focus Shift /Electron Energy");
                EXPECT_TRUE(group && group->isCheckable() && !group->isChecked());
                EXPECT_FALSE(focus->isEnabled());
            }
            return int(QDialog::Rejected);
        });
        ASSERT_TRUE(Trigger(a, row.action));
        EXPECT_TRUE(seen);
    }
}

namespace {
// Arguments of the latest call and the number of calls so far. The method starts at -1, so a value
// of 0 or more shows that a call was recorded.
struct AlignCall {
    int method = -1;
    float cutoff = 0, focus = 0, wavelength = 0;
    int calls = 0;
};
AlignCall gAlignCall;
// Stands in for the real aligner: it notes its arguments and reports no shift, so the command can
// be checked for what it passes on without any correlation being computed.
FPoint RecordAlignment(TImage*, TImage*, int method, float cutoff, float focus, float wavelength)
{
    // The old count is read while the new record is being built, so the count survives the
    // overwrite.
    gAlignCall = {method, cutoff, focus, wavelength, gAlignCall.calls + 1};
    return {0, 0};
}
} // namespace

TEST_F(CorrelationToolsTest, AlignTwoImagesByPhaseCorrelationTakesTheFormsDefaults)
{
    TImageWindow* a = Open(32, 32, "A", Speckle);
    ASSERT_TRUE(Open(32, 32, "B", Speckle));
    // Replaces the aligner that SetUp installed. It has to happen before the command runs, and the
    // real one is put back straight afterwards.
    SetImagePairAligner(&RecordAlignment);
    gAlignCall = {};
    Answer([](QDialog* d) {
        EXPECT_EQ(d->findChild<QRadioButton*>("phaseCorrelation")->parentWidget()->objectName(), "groupBox_2");
        d->findChild<QRadioButton*>("phaseCorrelation")->setChecked(true);
        d->findChild<QComboBox*>("secondImage")->setCurrentIndex(1);
    });
    ASSERT_TRUE(Trigger(a, "actionAlign_Two_Images"));
    InstallAlignmentSeams();
    // 300 kV from the relativistic formula with SI constants.
    const double h = 6.62607015e-34, m = 9.1093837015e-31, e = 1.602176634e-19, c = 299792458.0, V = 300e3;
    const double lambda = h / std::sqrt(2 * m * e * V * (1 + e * V / (2 * m * c * c))) * 1e10;
    EXPECT_EQ(gAlignCall.calls, 2) << "a refining second pass";
    // The method number that goes with the phaseCorrelation button.
    EXPECT_EQ(gAlignCall.method, 1);
    EXPECT_FLOAT_EQ(gAlignCall.cutoff, 0.24f);
    EXPECT_EQ(gAlignCall.focus, 0.0f);
    EXPECT_NEAR(gAlignCall.wavelength, lambda, 2e-6);
}

// ---- template matching

TEST_F(CorrelationToolsTest, TemplateMatchingFindsTheSelectedPartAndLeavesTheImage)
{
    TImageWindow* w = Open(80, 64, "W", Speckle);
    ASSERT_TRUE(w);
    const float before = w->Image()->GetPixelValue(3, 3);
    Select(w, QRect(30, 20, 11, 9)); // anchor (5, 4) on (35, 24)
    bool normalizeOffered = false;
    Answer([&](QDialog* d) {
        EXPECT_EQ(d->findChild<QComboBox*>("firstImage")->currentText(), w->windowTitle());
        auto* normalize = d->findChild<QCheckBox*>("normalize");
        // Records that the box exists and opens unticked, before this test ticks it.
        normalizeOffered = normalize && !normalize->isChecked();
        if (normalize)
            normalize->setChecked(true);
    });
    const int count = ImageWindowList().size();
    ASSERT_TRUE(Trigger(w, "actionTemplate_Matching"));
    EXPECT_TRUE(normalizeOffered);
    ASSERT_EQ(ImageWindowList().size(), count + 2);
    // The template window opens first and so stands at the old count's index; the result opens
    // second and is the newest.
    TImage* templ = ImageWindowList()[count]->Image();
    EXPECT_EQ(templ->GetName(), "template");
    EXPECT_EQ(templ->Width(), 11);
    EXPECT_FLOAT_EQ(templ->GetPixelValue(0, 0), Speckle(30, 20)) << "the shown template keeps its values";
    TImage* r = Newest()->Image();
    EXPECT_EQ(r->GetName(), "Cross-Correlation Image");
    int x = 0, y = 0;
    // A normalized correlation reaches 1 where the template meets its own pixels, so the height is
    // checked as well as the place.
    EXPECT_NEAR(r->GetArray()->FindMaximum(&x, &y), 1.0f, 1e-5);
    EXPECT_EQ(x, 35);
    EXPECT_EQ(y, 24);
    EXPECT_NE(w->CurrentSelection(), nullptr) << "the menu command keeps the selection";
    EXPECT_EQ(w->Image()->GetPixelValue(3, 3), before);
}

TEST_F(CorrelationToolsTest, TemplateMatchingByCodeDropsTheSelection)
{
    TImageWindow* w = Open(64, 64, "W", Speckle);
    ASSERT_TRUE(w);
    Select(w, QRect(8, 40, 9, 9));
    // Accepts the dialog untouched, so normalize stays as the dialog offers it.
    Answer({});
    const int count = ImageWindowList().size();
    w->handleCommand('tmpl');
    ASSERT_EQ(ImageWindowList().size(), count + 2);
    EXPECT_EQ(ImageWindowList()[count]->Image()->GetName(), "template");
    TImage* r = Newest()->Image();
    // Written without the hyphen that the menu command's result carries: the two ways in give
    // different names.
    EXPECT_EQ(r->GetName(), "Cross Correlation Image");
    int x = 0, y = 0;
    r->GetArray()->FindMaximum(&x, &y);
    // The peak lies at the middle of the selected part: 8 + 9 / 2 = 12 and 40 + 9 / 2 = 44 in
    // whole numbers.
    EXPECT_EQ(x, 12);
    EXPECT_EQ(y, 44);
    EXPECT_EQ(w->CurrentSelection(), nullptr);
    // Cancel: nothing.
    SetModalDialogHook([](QDialog*) { return int(QDialog::Rejected); });
    w->handleCommand('tmpl');
    EXPECT_EQ(ImageWindowList().size(), count + 2);
}

// ---- CCD defects

TEST_F(CorrelationToolsTest, RemoveCCDDefectsRepairsHotPixelsAndAColumnInPlace)
{
    // Smooth background with a hot pixel, a dead (negative) pixel and a hot
    // column; each repaired value is the mean of its nearest good neighbours
    // along the row and the column, which on a plane is the plane's value.
    auto background = [](int x, int y) { return float(100 + x + 2 * y); };
    TImageWindow* w = Open(64, 64, "ccd", [&](int x, int y) {
        if (x == 10 && y == 12)
            return 60000.0f;
        if (x == 40)
            return 2000.0f;
        if (x == 20 && y == 30)
            return -5.0f;
        return background(x, y);
    });
    ASSERT_TRUE(w);
    // Clears the mark so that the later IsModified check speaks for the command alone.
    w->SetModified(false);
    SetModalDialogHook([](QDialog*) {
        ADD_FAILURE() << "no question without Alt";
        return int(QDialog::Rejected);
    });
    const int count = ImageWindowList().size();
    ASSERT_TRUE(Trigger(w, "actionRemove_CCD_Defects"));
    EXPECT_EQ(ImageWindowList().size(), count) << "in place";
    EXPECT_TRUE(w->IsModified());
    TImage* im = w->Image();
    // The background here is 134. The neighbours in the row are 133 and 135, those in the column
    // 132 and 136, and their mean is again 134.
    EXPECT_NEAR(im->GetPixelValue(10, 12), background(10, 12), 1e-3);
    EXPECT_NEAR(im->GetPixelValue(20, 30), background(20, 30), 1e-3);
    // A whole column raises the deviation itself: 10 deviations keep it.
    EXPECT_EQ(im->GetPixelValue(40, 31), 2000.0f);
    EXPECT_EQ(im->GetPixelValue(5, 5), background(5, 5));
    ASSERT_FALSE(gToolLog.isEmpty());
    EXPECT_TRUE(gToolLog.last().startsWith("Remove CCD Defects: 2 pixels above 10 standard deviations or below 0 "
                                           "replaced in ccd"))
        << gToolLog.last().toStdString();

    // With Alt held the threshold is asked: 3 deviations take the column.
    QString asked;
    // The hot pixel is already repaired, so the deviation has dropped to about 230. Three of them
    // are near 700, which the column's 2000 exceeds, while ten would still have spared it.
    Answer([&asked](QDialog* d) {
        asked = d->findChild<QLabel*>("firstString") ? d->findChild<QLabel*>("firstString")->text() : QString();
        Type(d, "valueString", "3");
    });
    // Alt has to be down while the command runs, so the press and the release enclose the trigger.
    QTest::keyPress(w, Qt::Key_Alt, Qt::AltModifier);
    ASSERT_TRUE(Trigger(w, "actionRemove_CCD_Defects"));
    QTest::keyRelease(w, Qt::Key_Alt);
    EXPECT_EQ(asked, "Maximum times standard deviation to allow for a pixel value");
    // Pixels repaired earlier in the column count as good for the later
    // ones, so the column comes back within its neighbours' range.
    for (int y : {0, 31, 63})
        EXPECT_NEAR(im->GetPixelValue(40, y), background(40, y), 2.0) << y;
    // The background goes no higher than 100 + 63 + 126 = 289, so a maximum below 300 shows that
    // nothing is left of the column.
    EXPECT_LT(im->GetArray()->GetMaximum(), 300.0f);
}

TEST_F(CorrelationToolsTest, RemoveCCDDefectsFollowsTheRule)
{
    TImageWindow* w = Open(16, 16, "c", Speckle);
    ASSERT_TRUE(w);
    // Nothing to remove still gets an answer, in the log brought forward.
    static int logsShown = 0;
    // The counter is static so that the handler, a lambda without captures, can reach it. It is
    // reset here because a static keeps its value if the test runs again in the same process.
    logsShown = 0;
    SetShowLogHandler([] { ++logsShown; });
    ASSERT_TRUE(Trigger(w, "actionRemove_CCD_Defects"));
    SetShowLogHandler(nullptr);
    ASSERT_FALSE(gToolLog.isEmpty());
    // The noise stays between 0 and 9.99 with a deviation near 2.9, so no pixel is negative or
    // above ten deviations.
    EXPECT_TRUE(gToolLog.last().startsWith("Remove CCD Defects: 0 pixels")) << gToolLog.last().toStdString();
    EXPECT_EQ(logsShown, 1);
    EXPECT_TRUE(Reachable(w, "actionRemove_CCD_Defects"));
    EXPECT_TRUE(Reachable(w, "actionTemplate_Matching"));
    // The transform makes the image complex, and ImageChanged lets the window take note before the
    // menus are looked at again.
    w->Image()->FFT();
    w->ImageChanged(true);
    EXPECT_FALSE(Reachable(w, "actionRemove_CCD_Defects"));
    EXPECT_FALSE(Reachable(w, "actionTemplate_Matching"));
    // A command code does not pass through the menu, so a switched-off item does not stop it. The
    // image must still be complex afterwards.
    w->handleCommand('rccd'); // the code re-checks: nothing
    EXPECT_TRUE(w->Image()->IsComplex());
}

// ---- align two images

TEST_F(CorrelationToolsTest, AlignTwoImagesShiftsTheSecondOntoTheFirst)
{
    const int N = 64;
    auto smooth = [](int x, int y) {
        return float(std::sin(2 * M_PI * x / 16.0) * std::cos(2 * M_PI * y / 21.33) + 0.3 * std::sin(2 * M_PI * (x + 2 * y) / 32.0));
    };
    TImageWindow* a = Open(N, N, "A", smooth);
    // B is the pattern moved by (5, -3) with wrap-around: N is added before the remainder in x,
    // where the difference can be negative, and is not needed in y.
    TImageWindow* b = Open(N, N, "B", [&](int x, int y) { return smooth((x - 5 + N) % N, (y + 3) % N); });
    ASSERT_TRUE(a && b);
    b->SetModified(false);
    Answer([](QDialog* d) {
        EXPECT_TRUE(d->findChild<QRadioButton*>("crossCorrelation")->isChecked());
        d->findChild<QComboBox*>("secondImage")->setCurrentIndex(1);
    });
    gToolLog.clear();
    ASSERT_TRUE(Trigger(a, "actionAlign_Two_Images"));
    EXPECT_TRUE(b->IsModified());
    // The log tells the whole shift applied to B over both passes. B
    // holds A's pixel (x, y) at (x + 5, y - 3), so its pixel (5, -3) is brought
    // to the origin. (This pattern repeats every 32 columns: 5 is also -27.)
    ASSERT_EQ(gToolLog.size(), 1);
    // Both start far from the expected shift, so a value that was not read could not pass for a
    // right one.
    double dx = 9, dy = 9;
    ASSERT_EQ(std::sscanf(gToolLog.front().toLatin1().constData(), "Image Shift dx = %lf, dy = %lf", &dx, &dy), 2);
    // std::remainder folds whole periods away: a reported -27 gives -32, which becomes 0.
    EXPECT_LT(std::hypot(std::remainder(dx - 5, 32.0), dy + 3), 0.05) << dx << "," << dy;
    // The samples include places whose content comes from beyond B's edge. A's column 60 is B's
    // column 65, which wraps to column 1, so the shift has to be cyclic to pass.
    for (int y = 0; y < N; y += 7)
        for (int x = 0; x < N; x += 5)
            ASSERT_NEAR(b->Image()->GetPixelValue(x, y), a->Image()->GetPixelValue(x, y), 1e-3) << x << "," << y;
    // The same image twice is refused in the dialog.
    testsupport::AlertRecorder alerts;
    // Leaves both choices as they opened, which is the same image twice. The result is read right
    // after accept(), because the reject() that closes the dialog would overwrite it.
    SetModalDialogHook([](QDialog* d) {
        d->accept();
        const int r = d->result();
        d->reject();
        return r == QDialog::Accepted ? r : int(QDialog::Rejected);
    });
    ASSERT_TRUE(Trigger(a, "actionAlign_Two_Images"));
    EXPECT_EQ(alerts.Alerts(), QStringList({"Choose two different images"}));
    // Without the alignment layer the item stays off.
    SetImagePairAligner(nullptr);
    EXPECT_FALSE(Reachable(a, "actionAlign_Two_Images"));
    // Puts the aligner back after it was taken away above.
    InstallAlignmentSeams();
}

// ---- calibration with a drawn ruler

TEST_F(CorrelationToolsTest, CalibrateWithADrawnRuler)
{
    static TToolWindow* palette = new TToolWindow(nullptr); // the palette, as at start
    TImageWindow* w = Open(256, 64, "grain", Speckle);
    ASSERT_TRUE(w);
    w->show();
    w->ResetView();
    EXPECT_FALSE(Reachable(w, "actionCalibrate")) << "no ruler";
    auto* button = palette->findChild<QToolButton*>("rulerButton");
    ASSERT_TRUE(button && button->isEnabled());
    button->click();
    // The mouse events go to the window itself, so points inside the central widget need its
    // offset within the window.
    const QPoint offset = w->centralWidget() ? w->centralWidget()->geometry().topLeft() : QPoint();
    // Turns an image position into a window position: scaled by the zoom, moved by the view's
    // origin, rounded to whole pixels, then offset. It reads zoom and origin at the time of the
    // call.
    auto at = [&](double x, double y) {
        return QPoint(int(std::lround(w->Origin().x() + x * w->Zoom())), int(std::lround(w->Origin().y() + y * w->Zoom())))
               + offset;
    };
    // Press at (20, 30), drag to (220, 30): a 200 pixel ruler.
    QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, at(20, 30));
    // Moves through x = 60, 100, 140, 180 and 220. The events are built by hand so that they carry
    // the left button as held, which marks them as a drag; the first button argument is NoButton
    // because no button changes during a move.
    for (int i = 1; i <= 5; ++i) {
        const QPoint p = at(20 + 40 * i, 30);
        QMouseEvent move(QEvent::MouseMove, QPointF(p), w->mapToGlobal(QPointF(p)), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(w, &move);
    }
    QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, at(220, 30));
    auto* ruler = dynamic_cast<TLine*>(w->DisplayObjects() ? w->DisplayObjects()->FindOfType(TLine::kRulerKind, 0)
                                                           : nullptr);
    ASSERT_NE(ruler, nullptr);
    // The drawn ends are rounded to screen pixels, so the length may be slightly off. At zoom 1
    // the allowance is 4 + 1 = 5 pixels.
    EXPECT_NEAR(ruler->Length(), 200.0, 200.0 * 0.02 / w->Zoom() + 1.0);
    if (w->SelectedObject() != ruler)
        QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, at(120, 30)); // select it with the pointer
    ASSERT_EQ(w->SelectedObject(), ruler);
    // Takes the length as really drawn, so the expected scale does not depend on that rounding.
    // For exactly 200 pixels it would be 50 / 200 = 0.25 nm per pixel.
    const double pixels = ruler->Length();
    Answer([](QDialog* d) {
        Type(d, "calibratedLength", "50");
        d->findChild<QRadioButton*>("nanometer")->setChecked(true);
    });
    ASSERT_TRUE(Trigger(w, "actionCalibrate"));
    EXPECT_NEAR(w->Image()->XScale(), 50.0 / pixels, 1e-6);
    // Unit 2 is what the nanometer button sets, and the image and the ruler must agree on it.
    EXPECT_EQ(w->Image()->GetCalibrationUnit(), 2);
    EXPECT_EQ(ruler->Unit(), 2);
    EXPECT_NEAR(ruler->Length() * ruler->XScale(), 50.0, 1e-3) << "the ruler now reads 50 nm";
}

} // namespace
