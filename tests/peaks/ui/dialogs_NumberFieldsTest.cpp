// The number fields of every peak dialog follow the rule of the simulation
// dialogs: OK with letters (or nothing) in a field is refused with the same
// message and writes nothing; a number with trailing text reads as its
// number; Cancel after typing writes nothing.
#include <gtest/gtest.h>

#include <QDialog>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <functional>
#include <memory>

#include "image/TImage.h"
#include "peaks/PeakDisplacements.h"
#include "peaks/PeakListFits.h"
#include "peaks/PeakSearch.h"
#include "peaks/TLattice.h"
#include "peaks/ui/TCreatePeaksHistogramDialog.h"
#include "peaks/ui/TDisplacementAnalysisDialog.h"
#include "peaks/ui/TEditLatticeDialog.h"
#include "peaks/ui/TFitGaussianPeaksDialogs.h"
#include "peaks/ui/TPeakFindDialog.h"
#include "peaks/ui/TRefineLatticeDialog.h"
#include "support/TestSupport.h"

namespace peak_number_fields_test {

// One row of the table below. It ties a field, found by its object name, to a function that opens
// the dialog and one that reads back what the dialog writes. Both capture the test's local records
// by reference, so a row must not outlive them.
struct NumberFieldCase {
    const char* dialog;
    const char* field;
    // Each call builds a new dialog that the caller owns, so text typed in one attempt cannot
    // linger into the next; only the records carry over.
    std::function<std::unique_ptr<QDialog>()> open;
    // What the dialog writes, as text.
    std::function<QString()> state;
};

// Seventeen significant digits tell any two different doubles apart, so a changed value changes
// the text. Floats come in widened: 0.1f gives 0.10000000149011612.
QString PeakFieldsJoined(std::initializer_list<double> values)
{
    QStringList parts;
    for (double v : values)
        parts << QString::number(v, 'g', 17);
    return parts.join(QLatin1Char(' '));
}

// Text typed into a field: the field and its textEdited, as a user's keys.
void PeakFieldType(QDialog& d, const char* name, const QString& text)
{
    auto* e = d.findChild<QLineEdit*>(QLatin1String(name));
    // A fatal assertion returns from this helper only, which is why it must return void. The
    // calling test goes on after it.
    ASSERT_NE(e, nullptr) << name;
    e->setText(text);
    // setText emits textChanged but not textEdited, so the signal is sent by hand to reach code
    // that listens for the user's edits.
    emit e->textEdited(e->text());
}

} // namespace peak_number_fields_test

TEST(PeakDialogNumberFields, LettersAreRefusedLikeTheSimulationDialogsAndCancelWritesNothing)
{
    using peak_number_fields_test::NumberFieldCase;
    using peak_number_fields_test::PeakFieldsJoined;
    using peak_number_fields_test::PeakFieldType;
    // The records outlive every dialog opened on them and are shared by the rows, so a value
    // accepted in one row is still there in the next.
    TPeakHistogramRecord histogram{1.0f, 2.0f, 3};
    TFitSingleGaussianPeaksRecord single;
    TFitDoubleGaussianPeaksRecord pair;
    TLattice lattice(FPoint{5.0, 6.0}, FPoint{12.0, 0.0}, FPoint{0.0, 9.0});
    float tolerance = 0.1f;
    TDisplacementLattice displacement{8.0, 0.0, 0.0, 8.0, 1.0, 2.0};
    TImage image(32, 32, kPixelFloat32);
    TPeakFindParameters find;
    // DisplacementSettings() hands out a reference to settings that live outside this test. The
    // copy lets the last line put them back for whatever runs afterwards.
    const TDisplacementSettings savedSettings = DisplacementSettings();
    // Serves both the Fit Lattice and the Edit Lattice rows. The tolerance is part of the text in
    // both, although only the Fit Lattice dialog is given a pointer to it.
    auto latticeState = [&] {
        return PeakFieldsJoined({lattice.u.x, lattice.u.y, lattice.v.x, lattice.v.y, lattice.origin.x,
                                 lattice.origin.y, lattice.spanU.x, lattice.spanV.y,
                                 double(lattice.numLatticeVectorsU), double(tolerance)});
    };
    const NumberFieldCase cases[] = {
        {"histogram", "maxValue", [&] { return std::make_unique<TCreatePeaksHistogramDialog>(&histogram); },
         [&] { return PeakFieldsJoined({histogram.minimum, histogram.maximum, double(histogram.numberOfBins)}); }},
        {"histogram", "numBins", [&] { return std::make_unique<TCreatePeaksHistogramDialog>(&histogram); },
         [&] { return PeakFieldsJoined({histogram.minimum, histogram.maximum, double(histogram.numberOfBins)}); }},
        {"single Gaussian", "maxChiSquare", [&] { return std::make_unique<TFitSingleGaussianPeaksDialog>(&single); },
         [&] {
             return PeakFieldsJoined({single.maxChiSquare, double(single.estimateNumPixelsAcross),
                                      double(single.minNumberOfPixelsInPeak), double(single.maxNumIterations)});
         }},
        {"pair of Gaussians", "maxSeparation",
         [&] { return std::make_unique<TFitDoubleGaussianPeaksDialog>(&pair); },
         [&] {
             return PeakFieldsJoined({double(pair.maxSeparation), double(pair.dx), double(pair.dy),
                                      double(pair.maxNumIterations)});
         }},
        {"pair of Gaussians", "dx", [&] { return std::make_unique<TFitDoubleGaussianPeaksDialog>(&pair); },
         [&] { return PeakFieldsJoined({double(pair.maxSeparation), double(pair.dx), double(pair.dy)}); }},
        {"Fit Lattice", "ux", [&] { return std::make_unique<TRefineLatticeDialog>(&lattice, &tolerance); },
         latticeState},
        {"Fit Lattice", "tolerance", [&] { return std::make_unique<TRefineLatticeDialog>(&lattice, &tolerance); },
         latticeState},
        {"Edit Lattice", "ox", [&] { return std::make_unique<TEditLatticeDialog>(&lattice); }, latticeState},
        {"Edit Lattice", "numLatticeVectorsU", [&] { return std::make_unique<TEditLatticeDialog>(&lattice); },
         latticeState},
        {"displacements", "magnification",
         [&] { return std::make_unique<TDisplacementAnalysisDialog>(&displacement); },
         [&] {
             // The settings are fetched again on each call, so the text shows their current
             // values. Two lattice members are added because this dialog has two places to write
             // to: the shared settings and its record.
             const TDisplacementSettings& s = DisplacementSettings();
             return PeakFieldsJoined({s.maxDeviation, s.magnification, s.minValue, s.maxValue, displacement.ax,
                                      displacement.oy});
         }},
        {"peak search", "lowerThreshold", [&] { return std::make_unique<TPeakFindDialog>(&image, &find); },
         [&] { return PeakFieldsJoined({find.lowerThreshold, find.upperThreshold, double(find.edgeDistance)}); }},
        {"peak search", "edgeDistance", [&] { return std::make_unique<TPeakFindDialog>(&image, &find); },
         [&] { return PeakFieldsJoined({find.lowerThreshold, find.upperThreshold, double(find.edgeDistance)}); }},
    };
    testsupport::AlertRecorder alerts;
    for (const NumberFieldCase& c : cases) {
        // Names the dialog and field in each failure message, since all rows run through the same
        // assertions.
        SCOPED_TRACE(std::string(c.dialog) + " " + c.field);
        // A first OK settles what the dialog writes of its shown values.
        {
            std::unique_ptr<QDialog> d = c.open();
            d->accept();
            // Stops the test if the untouched dialog cannot be accepted, because the comparisons
            // below would then mean nothing.
            ASSERT_EQ(d->result(), QDialog::Accepted);
        }
        // Taken per row and after the first OK, so that a later difference can come only from the
        // typed text.
        const QString before = c.state();
        // "x1" contains a digit but does not begin with one. Together with "7 px" below it pins
        // the rule that the number has to come first.
        for (const char* typed : {"abc", "", "x1"}) {
            // The recorder keeps adding up, so it is emptied to let the count below stand for this
            // attempt alone.
            alerts.Clear();
            std::unique_ptr<QDialog> d = c.open();
            PeakFieldType(*d, c.field, QLatin1String(typed));
            d->accept();
            // A new QDialog starts with the result Rejected, so a refused accept() leaves it
            // there.
            EXPECT_NE(d->result(), QDialog::Accepted) << typed;
            // Exactly one message per refusal. The assertion is fatal because the next line reads
            // element 0.
            ASSERT_EQ(alerts.Alerts().size(), 1) << typed;
            // The typed text is quoted unchanged: "abc" gives Improper Value - "abc" - is not a
            // number.
            EXPECT_EQ(alerts.Alerts()[0], QStringLiteral("Improper Value - \"%1\" - is not a number").arg(typed));
            EXPECT_EQ(c.state(), before) << typed;
        }
        {
            std::unique_ptr<QDialog> d = c.open();
            // 7 would pass as a number, so an unchanged state here is owed to the Cancel and not
            // to a refusal.
            PeakFieldType(*d, c.field, QStringLiteral("7"));
            d->reject();
            EXPECT_EQ(c.state(), before) << "Cancel";
        }
        alerts.Clear();
        {
            // The number before the text is what is read.
            std::unique_ptr<QDialog> d = c.open();
            // 7 must differ from the value the field already holds. A new row whose record starts
            // at 7 would fail the last check although the text was read correctly.
            PeakFieldType(*d, c.field, QStringLiteral("7 px"));
            d->accept();
            EXPECT_EQ(d->result(), QDialog::Accepted) << alerts.Alerts().join("; ").toStdString();
            EXPECT_NE(c.state(), before);
        }
    }
    // Needed because the displacements row has accepted a changed magnification into the shared
    // settings.
    DisplacementSettings() = savedSettings;
}

// The family's third form holds no record: it shows its parameter choices
// and OK closes it without reading anything.
TEST(PeakDialogNumberFields, TheRecordlessGaussianFormOnlyCloses)
{
    TFitGaussianDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), "Gaussian Fitting of Peaks");
    EXPECT_EQ(dialog.size(), QSize(660, 476));
    // Labels, group titles and radio buttons go into one list, so the checks do not depend on
    // which kind of widget carries a text.
    QStringList texts;
    for (const QLabel* l : dialog.findChildren<QLabel*>())
        texts << l->text();
    for (const QGroupBox* g : dialog.findChildren<QGroupBox*>())
        texts << g->title();
    for (const QAbstractButton* b : dialog.findChildren<QRadioButton*>())
        texts << b->text();
    // Whole strings are compared, so the three spaces that end the last text count as well.
    for (const char* t : {"Automatically Fitted Parameters: X, Y and Peak Height", "Gaussian Baseline",
                          "Gaussian Width (Sigma)", "Initial Value", "Value", "Output Options", "No Output",
                          "Output as fitting table", "Output the fits to a file",
                          "Additional Adjustable Fitting Parameters", "Maximum Chi-Square to be used as a Peak",
                          "Estimate of Total Number of Pixels Across a Peak", "Minimum Number of Pixels in a Peak",
                          "Maximum number of Optimization Iterations Per Peak   "})
        EXPECT_TRUE(texts.contains(QString::fromLatin1(t))) << t;
    // contains() would be satisfied by a single one; the count requires both captions to appear
    // twice.
    EXPECT_EQ(texts.count("Adjustable"), 2);
    EXPECT_EQ(texts.count("Estimate from Data"), 2);
    int zeros = 0;
    for (const QLineEdit* e : dialog.findChildren<QLineEdit*>())
        zeros += e->text() == "0";
    EXPECT_EQ(zeros, 2);
    // The dialog has to be visible first, or the check that it is hidden after OK would hold
    // without the click doing anything.
    dialog.show();
    auto* box = dialog.findChild<QDialogButtonBox*>();
    ASSERT_TRUE(box);
    // Goes through the real button, so its connection to accept() is tested too, unlike the direct
    // calls in the test above.
    box->button(QDialogButtonBox::Ok)->click();
    EXPECT_EQ(dialog.result(), int(QDialog::Accepted));
    EXPECT_FALSE(dialog.isVisible());
}
