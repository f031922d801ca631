// The crystal data editor as a user reaches it from the crystal window: the
// fields a group fixes, the chooser, the basis and operator dialogs. Edits reach
// the crystal only on OK, survive saving and reopening the ".at", and Cancel
// leaves the crystal as it was.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>
#include <set>
#include <tuple>

#include "core/ui/DialogRunner.h"
#include "crystal/model/AtFile.h"
#include "crystal/model/AtomTypes.h"
#include "crystal/model/CrystalDataRules.h"
#include "crystal/model/TCrystal.h"
#include "crystal/model/TStructureFileRecord.h"
#include "crystal/ui/CrystalWindowSeams.h"
#include "crystal/ui/SpaceGroupChoosers.h"
#include "crystal/ui/TAtomDialog.h"
#include "crystal/ui/TAtomTable.h"
#include "crystal/ui/TBasisAtomsDialog.h"
#include "crystal/ui/TCrystalWindow.h"
#include "crystal/ui/TSymmopsDialog.h"
#include "crystal/ui/TViewCrystalDataDialog.h"
#include "support/MenuWalk.h"
#include "support/TestSupport.h"

namespace crystal_editor_test {

// The path is built from the source tree's location at compile time, so the tests find their data
// whatever the working directory is.
QString EditorFixture(const char* name) { return QStringLiteral(QUOREL_SOURCE_DIR "/tests/crystal/data/") + name; }

// Returns a crystal allocated with new, which the caller must place: `Open` hands it to a window,
// the other callers wrap it in a unique_ptr. A failed read is recorded with the path, but does not
// stop the test here.
TCrystal* ReadCrystal(const QString& path)
{
    TStructureFileRecord record(false);
    EXPECT_TRUE(ReadAtDocumentFile(path, record)) << path.toStdString();
    return new TCrystal(&record);
}

// What the editors may change, with the basis as a set (the model sorts it).
struct CrystalState {
    // The angles are in radians, as the model holds them, while the editor's fields show degrees.
    double a, b, c, alpha, beta, gamma;
    int group, setting;
    bool hexagonal;
    // Each entry is atomic number, label, x, y, z, b and occupancy, the numbers rounded to whole
    // millionths so that they compare exactly: 0.3125 becomes 312500. A multiset keeps identical
    // atoms apart, so a lost duplicate still shows.
    std::multiset<std::tuple<int, std::string, long, long, long, long, long>> basis;
    // Unlike the basis, the operators keep their order, so a mere reordering counts as a
    // difference.
    std::vector<std::string> operators;
    int cellAtoms;

    // Copies everything out of the crystal, so the snapshot stays valid when the crystal is edited
    // afterwards.
    static CrystalState Of(const TCrystal& x)
    {
        CrystalState s{x.a, x.b, x.c, x.alpha, x.beta, x.gamma, x.spaceGroup, x.spaceGroupSetting, x.hexagonalAxes,
                       {}, {}, x.atomCount};
        for (int i = 0; i < x.basisAtomCount; ++i) {
            const TAtom& t = x.basisAtoms[i];
            s.basis.insert({t.atomicNumber, std::string(t.label), std::lround(t.x * 1e6), std::lround(t.y * 1e6),
                            std::lround(t.z * 1e6), std::lround(t.b * 1e6), std::lround(t.occupancy * 1e6)});
        }
        for (int i = 0; i < x.operatorCount; ++i)
            s.operators.emplace_back(x.operatorTexts[i]);
        return s;
    }
};

// The tolerance covers the six cell values only; group, basis, operators and atom count must match
// exactly. With the default of 0, which suits a check for "nothing changed", even the cell must be
// identical. Comparisons with a reopened file pass 1e-5.
void ExpectSameState(const CrystalState& p, const CrystalState& q, double tolerance = 0)
{
    EXPECT_NEAR(p.a, q.a, tolerance);
    EXPECT_NEAR(p.b, q.b, tolerance);
    EXPECT_NEAR(p.c, q.c, tolerance);
    EXPECT_NEAR(p.alpha, q.alpha, tolerance);
    EXPECT_NEAR(p.beta, q.beta, tolerance);
    EXPECT_NEAR(p.gamma, q.gamma, tolerance);
    EXPECT_EQ(p.group, q.group);
    EXPECT_EQ(p.setting, q.setting);
    EXPECT_EQ(p.hexagonal, q.hexagonal);
    EXPECT_EQ(p.basis, q.basis);
    EXPECT_EQ(p.operators, q.operators);
    EXPECT_EQ(p.cellAtoms, q.cellAtoms);
}

// The lookup goes by object name and widget type together and searches nested children too. If
// nothing matches, the failure names the missing child and null is returned. The widget still
// belongs to the dialog.
template <class T> T* Child(QObject* d, const char* name)
{
    T* w = d->findChild<T*>(QLatin1String(name));
    EXPECT_TRUE(w) << name;
    return w;
}

// Selecting the old text first makes the first key replace it. The text arrives as key events, so
// the field reacts as it does to a user, which a plain setText would not ensure. An empty text
// sends no key and leaves the field as it was.
void Retype(QDialog* d, const char* field, const char* text)
{
    auto* e = Child<QLineEdit>(d, field);
    e->selectAll();
    QTest::keyClicks(e, QLatin1String(text));
}

// Answers the chooser the editor opens by typing the number.
int AnswerChooser(QDialog* d, int number)
{
    // The number goes in as keystrokes, and the returned Accepted is the chooser's result; its OK
    // button is not clicked. Callers return this value straight from their hook.
    auto* field = Child<QLineEdit>(d, "lineEdit");
    field->clear();
    QTest::keyClicks(field, QString::number(number));
    return QDialog::Accepted;
}

// system: 0 monoclinic .. 5 cubic, as the choosers number them; the list starts
// with Triclinic.
void ChooseSystem(QDialog* editor, int system)
{
    // The shift by one skips Triclinic at index 0: cubic, system 5, is entry 6. Setting the index
    // in code does not emit `activated`, which Qt keeps for a choice by the user, so the signal is
    // sent by hand. That opens the group chooser, and the running hook is entered again for it
    // before this function returns.
    auto* combo = Child<QComboBox>(editor, "spacegroupChooser");
    combo->setCurrentIndex(system + 1);
    emit combo->activated(system + 1);
}

// The click runs its slots before returning, so the result can be read at once. A dialog that
// refuses its input has not been accepted, and the function gives false.
bool PressOk(QDialog* d)
{
    auto* ok = Child<QDialogButtonBox>(d, "buttonBox")->button(QDialogButtonBox::Ok);
    ok->click();
    return d->result() == QDialog::Accepted;
}

// Holds one crystal window at a time and drives its dialogs through the modal hook, so no test
// waits for a user. The usual order is `Open`, then one or more `Edit` calls, then a look at
// `Crystal()` or at the copy from `SaveAndReopen`. Tests that build a dialog directly leave the
// window null.
class CrystalEditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        LoadCovalentRadii();
        InstallCrystalWindowSeams();
    }
    void TearDown() override
    {
        // Hooks capture locals of the test by reference, so none may stay installed after it. The
        // window is deleted before the element tables are reset; for a test that opened none,
        // deleting null does nothing.
        SetModalDialogHook({});
        delete fWindow;
        ResetElementTables();
    }

    void Open(const char* name)
    {
        // Overwrites `fWindow` without deleting an earlier window, so a test that opens several
        // must delete each one first.
        fWindow = new TCrystalWindow(ReadCrystal(EditorFixture(name)));
        fWindow->resize(400, 400);
        fWindow->show();
        // Lets the pending show and resize events run before the test uses the window.
        QApplication::processEvents();
    }
    TCrystal* Crystal() const { return fWindow->Crystal(); }

    // Triggers "Show Crystal Structure..." with the dialogs answered by `answer`.
    void Edit(const std::function<int(QDialog*)>& answer)
    {
        // The hook is called for each modal dialog, including those the editor opens from its own
        // buttons, so `answer` must tell them apart, as the tests do with qobject_cast. The dialog
        // is shown first because visibility and laid-out widths are checked later.
        SetModalDialogHook([&](QDialog* d) {
            d->show();
            return answer(d);
        });
        // The dialogs run to their end inside this call. The hook refers to `answer`, so it is
        // removed before `Edit` returns.
        EXPECT_TRUE(testsupport::TriggerReachableItem(fWindow, "actionEditCrystalStructure"));
        SetModalDialogHook({});
    }

    // Saves through the window and reads the file back.
    std::unique_ptr<TCrystal> SaveAndReopen()
    {
        // The name is the same on every call, so a second save in one test overwrites the first
        // file.
        const QString path = fDir.filePath(QStringLiteral("edited.at"));
        EXPECT_TRUE(fWindow->SaveCrystalTo(path));
        // A successful save must also clear the crystal's modified mark. The crystal returned
        // below is a separate object read from the file, owned by the caller.
        EXPECT_FALSE(Crystal()->modified);
        return std::unique_ptr<TCrystal>(ReadCrystal(path));
    }

    TCrystalWindow* fWindow = nullptr;
    QTemporaryDir fDir;
    // Alerts collect here across several `Edit` calls until `Clear`, so a test that counts them
    // must allow for earlier ones.
    testsupport::AlertRecorder fAlerts;
};

TEST_F(CrystalEditorTest, FieldsFollowTheGroupOfTheCrystal)
{
    // The flags say which fields stay editable. The a axis has no flag because it is enabled in
    // all the cases.
    struct Case {
        const char* file;
        int system;
        bool b, c, alpha, beta, gamma; // enabled
    };
    const Case cases[] = {{"Cu-fcc.at", 5, false, false, false, false, false},
                          {"Mg-hcp.at", 4, false, true, false, false, false},
                          {"ZrO2-monoclinic.at", 0, true, true, false, true, true},
                          {"SrTiO3.at", 5, false, false, false, false, false}};
    for (const Case& k : cases) {
        Open(k.file);
        const CrystalState before = CrystalState::Of(*Crystal());
        Edit([&](QDialog* d) {
            EXPECT_TRUE(d->windowTitle().startsWith(QStringLiteral("Crystal Structure Settings: "))) << k.file;
            EXPECT_EQ(Child<QComboBox>(d, "spacegroupChooser")->currentIndex(), k.system + 1) << k.file;
            EXPECT_EQ(Child<QLineEdit>(d, "spacegroupNumber")->text(), QString::number(before.group));
            EXPECT_TRUE(Child<QLineEdit>(d, "aAxis")->isEnabled());
            EXPECT_EQ(Child<QLineEdit>(d, "bAxis")->isEnabled(), k.b) << k.file;
            EXPECT_EQ(Child<QLineEdit>(d, "cAxis")->isEnabled(), k.c) << k.file;
            EXPECT_EQ(Child<QLineEdit>(d, "alpha")->isEnabled(), k.alpha) << k.file;
            EXPECT_EQ(Child<QLineEdit>(d, "beta")->isEnabled(), k.beta) << k.file;
            EXPECT_EQ(Child<QLineEdit>(d, "gamma")->isEnabled(), k.gamma) << k.file;
            EXPECT_EQ(Child<QLabel>(d, "numUnitCellAtoms")->text(), QString::number(before.cellAtoms));
            // In a cubic cell b and c repeat what is typed into a, letter for letter: "5.43", not
            // the padded "5.4300". The dialog is then rejected, so the comparison after `Edit`
            // also shows that this typing never reached the crystal.
            if (k.system == 5) {
                Retype(d, "aAxis", "5.43");
                EXPECT_EQ(Child<QLineEdit>(d, "bAxis")->text(), QStringLiteral("5.43"));
                EXPECT_EQ(Child<QLineEdit>(d, "cAxis")->text(), QStringLiteral("5.43"));
            }
            return int(QDialog::Rejected);
        });
        ExpectSameState(before, CrystalState::Of(*Crystal()));
        delete fWindow;
        // Without the null, `TearDown` would delete the last window a second time.
        fWindow = nullptr;
    }
}

TEST_F(CrystalEditorTest, CancelLeavesTheCrystalAsItWas)
{
    Open("SrTiO3.at");
    const CrystalState before = CrystalState::Of(*Crystal());
    Edit([&](QDialog* d) {
        // One hook serves four kinds of dialog. The editor itself falls through to the bottom, and
        // its actions there open the chooser, the basis dialog and the operator dialog in turn,
        // each answered by a branch above while the editor's call is still running.
        if (qobject_cast<TSpaceGroupChooserDialog*>(d))
            return AnswerChooser(d, 194);
        if (auto* basis = qobject_cast<TBasisAtomsDialog*>(d)) {
            // Fixed size, wide enough for every column.
            EXPECT_EQ(basis->minimumSize(), basis->maximumSize());
            EXPECT_EQ(basis->size(), basis->minimumSize());
            EXPECT_LE(basis->mTable->horizontalHeader()->length(), basis->mTable->viewport()->width());
            // Row 1 is made current, so "+" puts its copy at row 2, and the text set there moves
            // the copy to x = 0.25.
            basis->mTable->setCurrentCell(1, 1);
            Child<QPushButton>(d, "addAtom")->click();
            basis->mTable->item(2, 1)->setText(QStringLiteral("0.25"));
            return PressOk(d) ? int(QDialog::Accepted) : int(QDialog::Rejected);
        }
        if (qobject_cast<TSymmopsDialog*>(d)) {
            Child<QPushButton>(d, "addSymmop")->click();
            return PressOk(d) ? int(QDialog::Accepted) : int(QDialog::Rejected);
        }
        Retype(d, "aAxis", "4.5");
        ChooseSystem(d, 4);
        EXPECT_EQ(Child<QLineEdit>(d, "spacegroupNumber")->text(), QStringLiteral("194"));
        Child<QPushButton>(d, "basisButton")->click();
        // Three atoms and the added copy make 4: the accepted basis is already counted in the
        // editor, though not yet in the crystal.
        EXPECT_EQ(Child<QLabel>(d, "numBasisAtoms")->text(), QStringLiteral("4"));
        Child<QPushButton>(d, "symmopButton")->click();
        // After an accepted change to the operator list the editor no longer shows 194 but falls
        // back to group 1.
        EXPECT_EQ(Child<QLineEdit>(d, "spacegroupNumber")->text(), QStringLiteral("1"));
        // The inner dialogs were accepted, yet this rejection must discard their edits along with
        // the cell and the group.
        return int(QDialog::Rejected);
    });
    ExpectSameState(before, CrystalState::Of(*Crystal()));
    EXPECT_FALSE(fWindow->IsModified());

    // OK without an edit changes nothing either.
    Edit([](QDialog* d) { return PressOk(d) ? int(QDialog::Accepted) : int(QDialog::Rejected); });
    ExpectSameState(before, CrystalState::Of(*Crystal()));
    EXPECT_FALSE(fWindow->IsModified());
}

TEST_F(CrystalEditorTest, CellAndGroupEditsSurviveSaving)
{
    Open("SrTiO3.at");
    Edit([](QDialog* d) {
        Retype(d, "aAxis", "3.95");
        return PressOk(d) ? int(QDialog::Accepted) : int(QDialog::Rejected);
    });
    // The typed value passes through a float, so the crystal holds about 3.95000005. Comparing
    // with the double 3.95 would fail, since EXPECT_DOUBLE_EQ allows only a few units in the last
    // place.
    EXPECT_DOUBLE_EQ(Crystal()->a, double(3.95f));
    EXPECT_DOUBLE_EQ(Crystal()->c, double(3.95f));
    EXPECT_EQ(Crystal()->atomCount, 5);
    EXPECT_TRUE(fWindow->IsModified());
    {
        auto again = SaveAndReopen();
        ExpectSameState(CrystalState::Of(*Crystal()), CrystalState::Of(*again), 1e-5);
    }

    // To a hexagonal group: gamma 120 and four-index axes.
    Edit([](QDialog* d) {
        if (qobject_cast<TSpaceGroupChooserDialog*>(d))
            return AnswerChooser(d, 194);
        ChooseSystem(d, 4);
        EXPECT_EQ(Child<QLineEdit>(d, "gamma")->text(), QStringLiteral("120.00"));
        // The new group ties b to a, which keeps the 3.95 saved before, while c becomes free and
        // takes its own value.
        EXPECT_EQ(Child<QLineEdit>(d, "bAxis")->text(), QStringLiteral("3.9500"));
        EXPECT_TRUE(Child<QLineEdit>(d, "cAxis")->isEnabled());
        Retype(d, "cAxis", "6.2");
        return PressOk(d) ? int(QDialog::Accepted) : int(QDialog::Rejected);
    });
    EXPECT_EQ(Crystal()->spaceGroup, 194);
    EXPECT_TRUE(Crystal()->hexagonalAxes);
    // The model's radians are turned into degrees for this check: 2π/3 gives 120.
    EXPECT_NEAR(Crystal()->gamma * 180 / M_PI, 120, 1e-9);
    EXPECT_EQ(Crystal()->operatorCount, 24);

    // Back to a cubic group: the four-index axes go with the hexagonal group.
    Edit([](QDialog* d) {
        if (qobject_cast<TSpaceGroupChooserDialog*>(d))
            return AnswerChooser(d, 221);
        ChooseSystem(d, 5);
        EXPECT_EQ(Child<QLineEdit>(d, "gamma")->text(), QStringLiteral("90.00"));
        // Being cubic again ties c to a, so the 6.2 typed for the hexagonal cell is gone.
        EXPECT_EQ(Child<QLineEdit>(d, "cAxis")->text(), QStringLiteral("3.9500"));
        return PressOk(d) ? int(QDialog::Accepted) : int(QDialog::Rejected);
    });
    EXPECT_EQ(Crystal()->spaceGroup, 221);
    EXPECT_FALSE(Crystal()->hexagonalAxes);
    EXPECT_EQ(Crystal()->atomCount, 5);
    auto again = SaveAndReopen();
    ExpectSameState(CrystalState::Of(*Crystal()), CrystalState::Of(*again), 1e-5);
}

TEST_F(CrystalEditorTest, ImproperValuesKeepTheEditorOpen)
{
    Open("ZrO2-monoclinic.at");
    const CrystalState before = CrystalState::Of(*Crystal());
    // Each row breaks one field of a cell that is otherwise valid: a zero length, an empty length,
    // an angle too wide and one too narrow. The message is compared by its beginning only.
    const struct {
        const char* field;
        const char* text;
        const char* message;
    } cases[] = {{"aAxis", "0", "Improper Value for Unit Cell Axis A"},
                 {"cAxis", "", "Improper Value for Unit Cell Axis C"},
                 {"beta", "175", "Improper Value for Beta"},
                 {"gamma", "5", "Improper Value for Gamma"}};
    for (const auto& k : cases) {
        // Each case expects exactly one alert, so those of the case before must go first.
        fAlerts.Clear();
        Edit([&](QDialog* d) {
            Retype(d, k.field, k.text);
            // Typing an empty text sends no keys, so the old value would still stand; the field
            // has to be cleared directly.
            if (QString::fromLatin1(k.text).isEmpty())
                Child<QLineEdit>(d, k.field)->clear();
            EXPECT_FALSE(PressOk(d)) << k.field;
            EXPECT_TRUE(d->isVisible()) << k.field;
            return int(QDialog::Rejected);
        });
        ASSERT_EQ(fAlerts.Alerts().size(), 1) << k.field;
        EXPECT_TRUE(fAlerts.Alerts().first().startsWith(QLatin1String(k.message))) << fAlerts.Alerts().first().toStdString();
        ExpectSameState(before, CrystalState::Of(*Crystal()));
    }
}

TEST_F(CrystalEditorTest, BasisEditsWriteOnlyWhatWasEditedAndSurviveSaving)
{
    Open("SrTiO3.at");
    // A value the table shows shortened (0.46) must come back unchanged.
    for (int i = 0; i < Crystal()->basisAtomCount; ++i)
        if (Crystal()->basisAtoms[i].atomicNumber == 38)
            Crystal()->basisAtoms[i].occupancy = 0.456;
    // Taken after the occupancy was planted. If the basis dialog wrote back its shortened text,
    // the snapshot would differ, 460000 against 456000 millionths.
    const CrystalState before = CrystalState::Of(*Crystal());

    // Basis OK without an edit: nothing counts as changed.
    Edit([](QDialog* d) {
        if (qobject_cast<TBasisAtomsDialog*>(d))
            return PressOk(d) ? int(QDialog::Accepted) : int(QDialog::Rejected);
        Child<QPushButton>(d, "basisButton")->click();
        // Accepting the basis dialog untouched must not mark the editor as changed.
        EXPECT_FALSE(qobject_cast<TViewCrystalDataDialog*>(d)->mChanged);
        return PressOk(d) ? int(QDialog::Accepted) : int(QDialog::Rejected);
    });
    ExpectSameState(before, CrystalState::Of(*Crystal()));

    // A labelled copy of O at another place, then a pending edit committed by OK.
    Edit([](QDialog* d) {
        if (auto* basis = qobject_cast<TBasisAtomsDialog*>(d)) {
            int oxygen = -1;
            for (int r = 0; r < basis->mTable->rowCount(); ++r)
                if (basis->mTable->item(r, 0)->text() == QStringLiteral("O"))
                    oxygen = r;
            EXPECT_GE(oxygen, 0);
            // The cell takes symbol and label together: "O1" is oxygen with the label "1", as the
            // checks on the crystal below confirm.
            basis->mTable->item(oxygen, 0)->setText(QStringLiteral("O1"));
            basis->mTable->setCurrentCell(oxygen, 1);
            Child<QPushButton>(d, "addAtom")->click();
            // The copy lands directly below the row it was made from.
            const int copy = oxygen + 1;
            EXPECT_EQ(basis->mTable->item(copy, 0)->text(), QStringLiteral("O1"));
            basis->mTable->item(copy, 1)->setText(QStringLiteral("0.125"));
            // Column 3 is z; y is left as copied, at 1/2. The site (1/8, 1/2, 5/16) therefore lies
            // on a mirror plane, and the 48 operators reach each position twice, leaving 48 / 2 =
            // 24.
            basis->mTable->item(copy, 3)->setText(QStringLiteral("0.3125"));
            return PressOk(d) ? int(QDialog::Accepted) : int(QDialog::Rejected);
        }
        Child<QPushButton>(d, "basisButton")->click();
        EXPECT_EQ(Child<QLabel>(d, "numBasisAtoms")->text(), QStringLiteral("4"));
        return PressOk(d) ? int(QDialog::Accepted) : int(QDialog::Rejected);
    });
    ASSERT_EQ(Crystal()->basisAtomCount, 4);
    bool found = false;
    // The model sorts the basis, so the new atom is looked for by its x and not by its index. Both
    // 0.125 and 0.3125 are exact in binary, which makes plain equality sound here.
    for (int i = 0; i < 4; ++i) {
        const TAtom& t = Crystal()->basisAtoms[i];
        if (t.atomicNumber == 38)
            EXPECT_EQ(t.occupancy, 0.456);
        if (t.x == 0.125) {
            found = true;
            EXPECT_STREQ(t.label, "1");
            EXPECT_EQ(t.z, 0.3125);
            EXPECT_EQ(t.atomicNumber, 8);
        }
    }
    EXPECT_TRUE(found);
    // Cubic symmetry gives the general-ish site (1/8, 1/2, 5/16) 24 positions in Pm-3m.
    EXPECT_EQ(Crystal()->atomCount, 5 + 24);
    auto again = SaveAndReopen();
    ExpectSameState(CrystalState::Of(*Crystal()), CrystalState::Of(*again), 1e-5);
}

TEST_F(CrystalEditorTest, OperatorEditsApplyOnOkOnlyAndSurviveSaving)
{
    Open("SrTiO3.at");
    const CrystalState before = CrystalState::Of(*Crystal());
    // "+" and Cancel: neither the operators nor the group change.
    Edit([](QDialog* d) {
        if (qobject_cast<TSymmopsDialog*>(d)) {
            Child<QPushButton>(d, "addSymmop")->click();
            Child<QPushButton>(d, "deleteSymmop")->click();
            return int(QDialog::Rejected);
        }
        Child<QPushButton>(d, "symmopButton")->click();
        EXPECT_EQ(Child<QLineEdit>(d, "spacegroupNumber")->text(), QStringLiteral("221"));
        return PressOk(d) ? int(QDialog::Accepted) : int(QDialog::Rejected);
    });
    ExpectSameState(before, CrystalState::Of(*Crystal()));

    // Down to the identity and the inversion.
    Edit([](QDialog* d) {
        if (auto* ops = qobject_cast<TSymmopsDialog*>(d)) {
            EXPECT_EQ(ops->mTable->rowCount(), 48);
            // Row 1 is deleted again and again, 47 times from 48 rows, so that row 0, the
            // identity, is the one left. The current cell is set anew each time because a deletion
            // can move it.
            while (ops->mTable->rowCount() > 1) {
                ops->mTable->setCurrentCell(1, 0);
                Child<QPushButton>(d, "deleteSymmop")->click();
            }
            Child<QPushButton>(d, "addSymmop")->click();
            // Each row has one cell per coordinate; the crystal later holds them joined as
            // "-x,-y,-z".
            ops->mTable->item(1, 0)->setText(QStringLiteral("-x"));
            ops->mTable->item(1, 1)->setText(QStringLiteral("-y"));
            ops->mTable->item(1, 2)->setText(QStringLiteral("-z"));
            ops->mTable->setCurrentCell(1, 0);
            Child<QPushButton>(d, "addSymmop")->click(); // emptied below: dropped on OK
            ops->mTable->item(2, 1)->setText(QString());
            return PressOk(d) ? int(QDialog::Accepted) : int(QDialog::Rejected);
        }
        Child<QPushButton>(d, "symmopButton")->click();
        // Three rows were accepted, but the one with an empty cell does not count.
        EXPECT_EQ(Child<QLabel>(d, "numSymmetryOperators")->text(), QStringLiteral("2"));
        return PressOk(d) ? int(QDialog::Accepted) : int(QDialog::Rejected);
    });
    EXPECT_EQ(Crystal()->spaceGroup, 1);
    ASSERT_EQ(Crystal()->operatorCount, 2);
    EXPECT_STREQ(Crystal()->operatorTexts[1], "-x,-y,-z");
    // Sr, Ti and O all lie on inversion centres.
    EXPECT_EQ(Crystal()->atomCount, 3);
    auto again = SaveAndReopen();
    ExpectSameState(CrystalState::Of(*Crystal()), CrystalState::Of(*again), 1e-5);

    // A text that is no operator is refused and the dialog stays.
    Edit([this](QDialog* d) {
        if (auto* ops = qobject_cast<TSymmopsDialog*>(d)) {
            ops->mTable->item(1, 0)->setText(QStringLiteral("-q"));
            EXPECT_FALSE(PressOk(d));
            // No earlier step of this test raises an alert, so the single one comes from "-q".
            EXPECT_EQ(fAlerts.Alerts().size(), 1);
            return int(QDialog::Rejected);
        }
        Child<QPushButton>(d, "symmopButton")->click();
        return int(QDialog::Rejected);
    });
    ASSERT_EQ(Crystal()->operatorCount, 2);
}

TEST_F(CrystalEditorTest, BasisDialogOnAnEmptyCrystalAndTypesBySymbol)
{
    TCrystal x;
    // The crystal's basis array is released with delete[], and pointer and count are cleared
    // together, so nothing reads or frees the old array afterwards.
    delete[] x.basisAtoms;
    x.basisAtoms = nullptr;
    x.basisAtomCount = 0;
    TBasisAtomsDialog dialog(&x);
    EXPECT_EQ(dialog.mTable->rowCount(), 0);
    Child<QPushButton>(&dialog, "addAtom")->click();
    ASSERT_EQ(dialog.mTable->rowCount(), 1);
    // With no atom to copy, "+" adds copper with a radius of 1.62.
    EXPECT_EQ(dialog.mTable->item(0, 0)->text(), QStringLiteral("Cu"));
    EXPECT_EQ(dialog.mTable->item(0, 6)->text(), QStringLiteral("1.6200"));
    dialog.mTable->item(0, 0)->setText(QStringLiteral("Fe"));
    dialog.mTable->setCurrentCell(0, 1);
    Child<QPushButton>(&dialog, "addAtom")->click();
    dialog.mTable->item(1, 0)->setText(QStringLiteral("Ni"));
    // Each setText updates the dialog's atoms at once. Going to Ni and back with a lower-case "fe"
    // must give the same type as row 0, so the symbol is matched without regard to case and an
    // existing type is reused.
    dialog.mTable->item(1, 0)->setText(QStringLiteral("fe"));
    EXPECT_EQ(dialog.mAtoms[1].type, dialog.mAtoms[0].type);
    EXPECT_EQ(dialog.mAtoms[1].atomicNumber, 26);
    dialog.mTable->item(1, 0)->setText(QStringLiteral("Ni"));
    EXPECT_NE(dialog.mAtoms[1].type, dialog.mAtoms[0].type);
    dialog.accept();
    ASSERT_EQ(x.basisAtomCount, 2);
    EXPECT_EQ(x.basisAtoms[0].atomicNumber, 26);
    EXPECT_EQ(x.basisAtoms[1].atomicNumber, 28);
}

// Right after opening no cell is current: "+" still copies an atom of the list (the
// first, whose cell the commit makes current) rather than adding a stray copper atom.
TEST_F(CrystalEditorTest, AddWithoutACurrentCellCopiesTheFirstAtom)
{
    // Declared before the dialog so that it is destroyed after it; the dialog works on this
    // crystal.
    std::unique_ptr<TCrystal> x(ReadCrystal(EditorFixture("SrTiO3.at")));
    ASSERT_EQ(x->basisAtomCount, 3);
    TBasisAtomsDialog dialog(x.get());
    ASSERT_FALSE(dialog.mTable->currentIndex().isValid());
    // Symbol, x, y, z, B and radius (rows filled at opening show the occupancy shorter).
    const int shown[] = {0, 1, 2, 3, 4, 6};
    QStringList first;
    for (int c : shown)
        first << dialog.mTable->item(0, c)->text();
    const int firstElement = dialog.mAtoms[0].atomicNumber;
    // If the first atom were copper itself, the count below could not tell a proper copy from a
    // stray default atom.
    ASSERT_NE(firstElement, 29);

    Child<QPushButton>(&dialog, "addAtom")->click();
    ASSERT_EQ(dialog.mTable->rowCount(), 4);
    QStringList copy;
    for (int c : shown)
        copy << dialog.mTable->item(1, c)->text();
    EXPECT_EQ(copy, first);
    EXPECT_EQ(dialog.mAtoms[1].atomicNumber, firstElement);
    // Occupancy is compared in the atoms themselves, since the two rows may show the same number
    // with different lengths.
    EXPECT_EQ(dialog.mAtoms[1].occupancy, dialog.mAtoms[0].occupancy);
    EXPECT_TRUE(dialog.mChanged);

    dialog.accept();
    ASSERT_EQ(x->basisAtomCount, 4);
    int copper = 0, same = 0;
    for (int i = 0; i < 4; ++i) {
        copper += x->basisAtoms[i].atomicNumber == 29;
        same += x->basisAtoms[i].atomicNumber == firstElement;
    }
    EXPECT_EQ(copper, 0);
    // The original and its copy: no other atom of this basis has the same element.
    EXPECT_EQ(same, 2);
}

// The lists opened from the editor: the motif's OK/Cancel and the cell
// atoms' Dismiss in small type, the cell atoms' rows 20 pixels, fixed sizes.
TEST_F(CrystalEditorTest, AtomListsUseTheirSmallTypeAndFixedSizes)
{
    Open("SrTiO3.at");
    // Counts the dialogs that were reached. Without it the test would pass even if a button opened
    // nothing and the checks inside the hook never ran.
    int seen = 0;
    Edit([&](QDialog* d) {
        if (qobject_cast<TBasisAtomsDialog*>(d)) {
            ++seen;
            EXPECT_EQ(Child<QDialogButtonBox>(d, "buttonBox")->button(QDialogButtonBox::Ok)->font().pointSize(), 8);
            EXPECT_EQ(Child<QPushButton>(d, "addAtom")->font().pointSize(), 12);
            EXPECT_EQ(d->minimumSize(), d->maximumSize());
            return int(QDialog::Rejected);
        }
        if (qobject_cast<TAtomDialog*>(d)) {
            ++seen;
            EXPECT_EQ(d->windowTitle(), QStringLiteral("Atoms in the Unit Cell"));
            EXPECT_EQ(Child<QPushButton>(d, "dismiss")->font().pointSize(), 8);
            auto* table = Child<QTableWidget>(d, "tableWidget");
            EXPECT_EQ(table->font().pointSize(), 8);
            EXPECT_EQ(table->verticalHeader()->defaultSectionSize(), 20);
            EXPECT_EQ(d->minimumSize(), d->maximumSize());
            Child<QPushButton>(d, "dismiss")->click();
            return d->result();
        }
        Child<QPushButton>(d, "basisButton")->click();
        Child<QPushButton>(d, "atomButton")->click();
        return int(QDialog::Rejected);
    });
    EXPECT_EQ(seen, 2);
}

} // namespace crystal_editor_test

namespace crystal_editor_test {

// Labels or buttons narrower than their text, and fields narrower than their value.
QStringList EditorClippedTexts(QWidget* d)
{
    QStringList clipped;
    for (QWidget* w : d->findChildren<QWidget*>()) {
        // Hidden widgets are skipped, since nobody reads their text and their size need not be
        // laid out. The dialog must therefore be on screen when this is called, or the list comes
        // back empty.
        if (!w->isVisible())
            continue;
        if (auto* l = qobject_cast<QLabel*>(w)) {
            if (!l->text().trimmed().isEmpty() && w->width() < w->minimumSizeHint().width())
                clipped << l->text();
        } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            // A small square button ("+") is drawn at its own size: its text must fit.
            if (!b->text().trimmed().isEmpty() && w->width() < w->fontMetrics().horizontalAdvance(b->text()) + 8)
                clipped << b->text();
        }
    }
    return clipped;
}

TEST_F(CrystalEditorTest, LettersInNumberFieldsAreRefusedNeverMadeZero)
{
    Open("SrTiO3.at");
    const CrystalState before = CrystalState::Of(*Crystal());
    // "abc" typed as X of the first basis atom: OK refuses it by its text and the
    // atom keeps its place.
    Edit([&](QDialog* d) {
        if (auto* basis = qobject_cast<TBasisAtomsDialog*>(d)) {
            basis->mTable->item(0, 1)->setText(QStringLiteral("abc"));
            EXPECT_FALSE(PressOk(d));
            EXPECT_TRUE(d->isVisible());
            return int(QDialog::Rejected);
        }
        Child<QPushButton>(d, "basisButton")->click();
        // The editor itself is accepted, so the unchanged state below shows that the refused basis
        // left nothing behind.
        return PressOk(d) ? int(QDialog::Accepted) : int(QDialog::Rejected);
    });
    ASSERT_FALSE(fAlerts.Alerts().isEmpty());
    EXPECT_EQ(fAlerts.Alerts().first(), QStringLiteral("Improper Value - \"abc\" - is not a number"));
    ExpectSameState(before, CrystalState::Of(*Crystal()));
}

TEST_F(CrystalEditorTest, SpaceGroupNumberCanBeTypedAndTriclinicIsListed)
{
    Open("SrTiO3.at");
    Edit([&](QDialog* d) {
        auto* combo = Child<QComboBox>(d, "spacegroupChooser");
        EXPECT_EQ(combo->itemText(0), QStringLiteral("Triclinic..."));
        auto* number = Child<QLineEdit>(d, "spacegroupNumber");
        EXPECT_FALSE(number->isReadOnly());
        // Typing 2 and leaving the field chooses P -1: triclinic, nothing locked.
        number->selectAll();
        QTest::keyClicks(number, QStringLiteral("2"));
        // Typing does not take the focus away, so the signal that stands for leaving the field is
        // sent by hand.
        emit number->editingFinished();
        EXPECT_EQ(combo->currentIndex(), 0);
        EXPECT_TRUE(Child<QLineEdit>(d, "alpha")->isEnabled());
        return PressOk(d) ? int(QDialog::Accepted) : int(QDialog::Rejected);
    });
    EXPECT_EQ(Crystal()->spaceGroup, 2);
    EXPECT_TRUE(fAlerts.Alerts().isEmpty()) << fAlerts.Alerts().join(';').toStdString();
}

TEST_F(CrystalEditorTest, EditorsShowTheirTextsWhole)
{
    Open("SrTiO3.at");
    int seen = 0;
    Edit([&](QDialog* d) {
        if (qobject_cast<TBasisAtomsDialog*>(d)) {
            ++seen;
            // The layout has to settle first, as widths read before the pending events run may not
            // be final.
            QApplication::processEvents();
            // Joining the list and comparing it with an empty text makes a failure print the
            // clipped texts themselves.
            EXPECT_EQ(EditorClippedTexts(d).join(QStringLiteral(" | ")).toStdString(), "");
            // Every column of the table, the occupancy among them, fits the dialog.
            auto* table = qobject_cast<TBasisAtomsDialog*>(d)->mTable;
            int columns = 0;
            for (int c = 0; c < table->columnCount(); ++c)
                columns += table->columnWidth(c);
            EXPECT_LE(columns, table->viewport()->width());
            for (int r = 0; r < table->rowCount(); ++r)
                EXPECT_GE(table->columnWidth(5), table->fontMetrics().horizontalAdvance(table->item(r, 5)->text()));
            return int(QDialog::Rejected);
        }
        // The editor's own call counts first, then its basis button brings the second one.
        ++seen;
        QApplication::processEvents();
        EXPECT_EQ(EditorClippedTexts(d).join(QStringLiteral(" | ")).toStdString(), "");
        Child<QPushButton>(d, "basisButton")->click();
        return int(QDialog::Rejected);
    });
    EXPECT_EQ(seen, 2);
    // Every chooser is titled, none "Dialog".
    for (int system = 0; system < 6; ++system) {
        QString title;
        SetModalDialogHook([&](QDialog* d) {
            title = d->windowTitle();
            return int(QDialog::Rejected);
        });
        // The chooser starts from the first group of the system's range. The hook rejects it, so
        // the run must report false, and only the title recorded on the way is of interest.
        int number = SpaceGroupRangeOfSystem(system).first;
        std::uint8_t setting = 0;
        EXPECT_FALSE(RunSpaceGroupDialog(nullptr, QPoint(0, 0), number, setting, system));
        SetModalDialogHook({});
        EXPECT_EQ(title, QStringLiteral("Choose Spacegroup")) << system;
    }
}

} // namespace crystal_editor_test
