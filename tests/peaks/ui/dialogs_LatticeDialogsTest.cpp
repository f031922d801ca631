// The lattice dialogs: the edit dialog writes only what was typed (so a
// value shown rounded keeps its precision), the lattice then divides its
// spans by the counts; the fit dialog writes its starting values; the
// choice of alternative bases lists each lattice with its lengths and
// angle; and the angle between the lattice vectors.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <cmath>
#include <vector>

#include "core/ui/DialogRunner.h"
#include "peaks/LatticeBases.h"
#include "peaks/TLattice.h"
#include "peaks/ui/InstallPeakWindows.h"
#include "peaks/ui/TEditLatticeDialog.h"
#include "peaks/ui/TRefineLatticeDialog.h"
#include "peaks/ui/TSelectLatticeDialog.h"

namespace lattice_dialogs_test {

QLineEdit* LatticeField(QDialog& d, const char* name) { return d.findChild<QLineEdit*>(QLatin1String(name)); }

// What typing does: the text changes and textEdited follows.
void TypeInto(QDialog& d, const char* name, const char* text)
{
    QLineEdit* e = LatticeField(d, name);
    e->setText(QLatin1String(text));
    emit e->textEdited(e->text());
}

struct HookGuard {
    ~HookGuard() { SetModalDialogHook({}); }
};

} // namespace lattice_dialogs_test

using lattice_dialogs_test::LatticeField;
using lattice_dialogs_test::TypeInto;

TEST(LatticeGamma, AngleBetweenTheVectors)
{
    struct Case {
        FPoint u, v;
        double degrees;
    };
    const Case cases[] = {
        {{1, 0}, {0, 1}, 90.0},   // perpendicular: exactly 90
        {{1, 0}, {1, 1}, 45.0},
        {{0, 0}, {3, 4}, 90.0},   // a zero vector: the dot product is 0
        {{2, 0}, {-1, 0}, 180.0}, // antiparallel, cosine rounded to -1
        {{1, 0}, {-0.5, std::sqrt(3.0) / 2}, 120.0},
    };
    for (const Case& c : cases) {
        TLattice l(FPoint{0, 0}, c.u, c.v);
        if (c.degrees == 90.0)
            EXPECT_EQ(LatticeGamma(l), 90.0);
        else
            EXPECT_NEAR(LatticeGamma(l), c.degrees, 1e-9);
    }
}

TEST(EditLatticeDialog, ShowsSpansOriginCountsAndAngle)
{
    TLattice l(FPoint{10.125, 20.5}, FPoint{12.3456, 0.0}, FPoint{0.0, 7.0});
    l.numLatticeVectorsU = 2;
    l.spanU = {24.6912, 0.0, 0.0, 0.0};
    TEditLatticeDialog d(&l);
    EXPECT_EQ(d.windowTitle(), "Lattice Parameters");
    EXPECT_EQ(LatticeField(d, "ux")->text(), "24.69");
    EXPECT_EQ(LatticeField(d, "vy")->text(), "7.00");
    EXPECT_EQ(LatticeField(d, "ox")->text(), "10.13");
    EXPECT_EQ(d.findChild<QLabel*>("lengthU")->text(), "12.35") << "one lattice vector, not the span";
    EXPECT_EQ(d.findChild<QLabel*>("theta")->text(), "90.00");
    EXPECT_EQ(LatticeField(d, "numLatticeVectorsU")->text(), "2");

    TLattice oneD(FPoint{0, 0}, FPoint{3, 4}, FPoint{1, 1});
    oneD.numLatticeVectorsV = 0;
    TEditLatticeDialog e(&oneD);
    EXPECT_FALSE(LatticeField(e, "vx")->isEnabled());
    EXPECT_EQ(e.findChild<QLabel*>("lengthV")->text(), "0");
    EXPECT_EQ(e.findChild<QLabel*>("theta")->text(), "N/A");
}

TEST(EditLatticeDialog, OkWritesOnlyWhatWasTypedAndTheLatticeDividesItsSpans)
{
    InstallPeakWindows();
    lattice_dialogs_test::HookGuard guard;
    TLattice l(FPoint{5.0, 6.0}, FPoint{12.3456, 0.0}, FPoint{0.0, 9.87654});

    // OK without typing: nothing written though the fields show rounded values.
    SetModalDialogHook([](QDialog* d) {
        d->accept();
        return d->result();
    });
    EXPECT_TRUE(l.RunEditDialog());
    EXPECT_DOUBLE_EQ(l.u.x, 12.3456);
    EXPECT_DOUBLE_EQ(l.v.y, 9.87654);
    EXPECT_DOUBLE_EQ(l.origin.x, 5.0);

    // Only the count of a typed: a becomes a fifth of the unchanged span.
    SetModalDialogHook([](QDialog* d) {
        TypeInto(*d, "numLatticeVectorsU", "5");
        d->accept();
        return d->result();
    });
    EXPECT_TRUE(l.RunEditDialog());
    EXPECT_EQ(l.numLatticeVectorsU, 5);
    EXPECT_NEAR(l.u.x, 12.3456 / 5, 1e-12);
    EXPECT_DOUBLE_EQ(l.v.y, 9.87654);

    // Typed origin and span, then Cancel: nothing changes.
    SetModalDialogHook([](QDialog* d) {
        TypeInto(*d, "ox", "50");
        TypeInto(*d, "vy", "1");
        return int(QDialog::Rejected);
    });
    EXPECT_FALSE(l.RunEditDialog());
    EXPECT_DOUBLE_EQ(l.origin.x, 5.0);
    EXPECT_DOUBLE_EQ(l.v.y, 9.87654);

    // A typed span and origin, read in single precision.
    SetModalDialogHook([](QDialog* d) {
        TypeInto(*d, "vy", "20.1");
        TypeInto(*d, "oy", "7.25");
        d->accept();
        return d->result();
    });
    EXPECT_TRUE(l.RunEditDialog());
    EXPECT_DOUBLE_EQ(l.v.y, double(20.1f));
    EXPECT_DOUBLE_EQ(l.origin.y, 7.25);
    EXPECT_DOUBLE_EQ(l.origin.x, 5.0) << "both origin fields are written when one was typed";
}

TEST(RefineLatticeDialog, WritesTheStartOfTheFitOnOkOnly)
{
    TLattice l(FPoint{1.5, 2.5}, FPoint{10.123456, 0.5}, FPoint{-0.25, 11.0});
    float tolerance = 0.1f;
    {
        TRefineLatticeDialog d(&l, &tolerance);
        EXPECT_EQ(LatticeField(d, "ux")->text(), "10.1235");
        EXPECT_EQ(LatticeField(d, "vx")->text(), "-0.25");
        EXPECT_EQ(LatticeField(d, "tolerance")->text(), "0.1");
        LatticeField(d, "ux")->setText(QStringLiteral("3"));
        d.reject();
    }
    EXPECT_DOUBLE_EQ(l.u.x, 10.123456);
    {
        TRefineLatticeDialog d(&l, &tolerance);
        LatticeField(d, "ux")->setText(QStringLiteral("12"));
        LatticeField(d, "oy")->setText(QStringLiteral("4"));
        LatticeField(d, "tolerance")->setText(QStringLiteral("0.25"));
        d.accept();
    }
    EXPECT_DOUBLE_EQ(l.u.x, 12.0);
    EXPECT_DOUBLE_EQ(l.u.y, 0.5);
    EXPECT_DOUBLE_EQ(l.origin.y, 4.0);
    EXPECT_FLOAT_EQ(tolerance, 0.25f);
    EXPECT_DOUBLE_EQ(l.spanU.x, 12.0) << "the drawn span follows the vector";
}

TEST(SelectLatticeDialog, OneRowPerLatticeWithLengthsAndAngle)
{
    TLattice oblique(FPoint{0, 0}, FPoint{20, 0}, FPoint{10, 17.3205});
    TLattice square(FPoint{0, 0}, FPoint{20, 0}, FPoint{0, 20});
    const std::vector<TLattice*> list{&oblique, &square};
    TSelectLatticeDialog d(list);
    EXPECT_EQ(d.windowTitle(), "Select Lattice");
    auto* t = d.findChild<QTableWidget*>("tableWidget");
    ASSERT_EQ(t->rowCount(), 2);
    ASSERT_EQ(t->columnCount(), 6);
    EXPECT_EQ(t->horizontalHeaderItem(5)->text(), "Angle");
    const char* row0[] = {"1", "20,0", "10,17", "20", "20", "60"};
    const char* row1[] = {"2", "20,0", "0,20", "20", "20", "90"};
    for (int c = 0; c < 6; ++c) {
        EXPECT_EQ(t->item(0, c)->text(), row0[c]) << c;
        EXPECT_EQ(t->item(1, c)->text(), row1[c]) << c;
    }
    EXPECT_EQ(d.SelectedRow(), -1);
    t->setCurrentCell(1, 0);
    EXPECT_EQ(d.SelectedRow(), 1);
}

TEST(LatticeBases, CandidatesGainAFlagTheGivenBasisLacks)
{
    // 45 degrees, no flag: exactly (U, V - U), rectangular and square.
    std::vector<TLatticeBasis> found = FindSymmetricBases(10, 0, 10, 10);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].ux, 10.0f);
    EXPECT_EQ(found[0].vx, 0.0f);
    EXPECT_EQ(found[0].vy, 10.0f);
    const TLatticeBasisFlags f = ClassifyLatticeBasis(found[0]);
    EXPECT_EQ(f.rectangular, 1);
    EXPECT_EQ(f.square, 1);

    // Equal lengths at 120 degrees are not flagged hexagonal; (U + V, V)
    // and (U, V + U) are, at 60 degrees.
    found = FindSymmetricBases(10, 0, -5, 8.66f);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].ux, 5.0f);
    EXPECT_EQ(found[1].vx, 5.0f);
    for (const TLatticeBasis& b : found)
        EXPECT_EQ(ClassifyLatticeBasis(b).hexagonal, 1);

    // Already square: no recombination within reach is hexagonal either.
    EXPECT_TRUE(FindSymmetricBases(10, 0, 0, 10).empty());
    EXPECT_TRUE(FindSymmetricBases(0, 0, 0, 0).empty()) << "zero vectors classify as nothing";
}

TEST(LatticeBases, ChoosingARowGivesTheLatticeThatBasis)
{
    lattice_dialogs_test::HookGuard guard;
    TLattice l(FPoint{3, 4}, FPoint{10, 0}, FPoint{10, 10});
    l.numLatticeVectorsU = 2;
    int rows = 0;
    SetModalDialogHook([&rows](QDialog* d) {
        auto* t = d->findChild<QTableWidget*>("tableWidget");
        rows = t->rowCount();
        return int(QDialog::Rejected);
    });
    EXPECT_FALSE(SelectAlternativeLattice(&l));
    EXPECT_EQ(rows, 2) << "the current basis and one candidate";
    EXPECT_EQ(l.v.x, 10.0) << "Cancel changes nothing";

    SetModalDialogHook([](QDialog* d) {
        d->findChild<QTableWidget*>("tableWidget")->setCurrentCell(1, 0);
        d->accept();
        return d->result();
    });
    EXPECT_TRUE(SelectAlternativeLattice(&l));
    EXPECT_EQ(l.v.x, 0.0);
    EXPECT_EQ(l.v.y, 10.0);
    EXPECT_EQ(l.origin.x, 3.0);
    EXPECT_EQ(l.numLatticeVectorsU, 1);
    EXPECT_EQ(l.scale, 1.0);

    // A square basis has no candidate: no dialog at all.
    SetModalDialogHook([](QDialog*) -> int {
        ADD_FAILURE() << "no dialog expected";
        return QDialog::Rejected;
    });
    TLattice square(FPoint{0, 0}, FPoint{10, 0}, FPoint{0, 10});
    EXPECT_FALSE(SelectAlternativeLattice(&square));
}
