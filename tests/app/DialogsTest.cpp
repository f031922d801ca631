/*
 * Drives the small question and number dialogs, the preparation of the save dialog and the control
 * mapper without a user. Modal dialogs are answered by a process-wide hook that can fill in a
 * field and returns accept or reject; the calling function then turns that into its result. The
 * layout and icon checks build their dialog directly and measure it unshown. Save dialog tests
 * look only at the prepared path, filter and suffix, which depend on the global image folder and
 * the simulation path provider. Hooks, providers and the application style are shared by all tests
 * in the process, so each test that sets one puts it back.
 */
#include "core/ui/ControlMapper.h"
#include "core/ui/DialogRunner.h"
#include "core/ui/NumberDialogs.h"
#include "core/ui/QuestionDialogs.h"
#include "core/ui/SaveFileDialog.h"
#include "core/DefaultFolder.h"
#include <QApplication>
#include <QDialogButtonBox>
#include <QProxyStyle>
#include <QStyle>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalMapper>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
// Answers the next dialogs: types text into the value field, then accepts or rejects.
struct DialogAnswer {
    // A null text leaves the field as the dialog filled it, while an empty but non-null text would
    // clear it. The hook keeps this object's address, so the object must stay in place until its
    // destructor removes the hook.
    DialogAnswer(QString text, bool accept)
    {
        SetModalDialogHook([=, this](QDialog* d) {
            seen = d;
            // Dialogs without a field of this name are simply accepted or rejected, so the same
            // answer also serves the yes/no question.
            if (auto* e = d->findChild<QLineEdit*>(QStringLiteral("valueString")); e && !text.isNull())
                e->setText(text);
            if (auto* box = d->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox")))
                for (auto* b : box->buttons())
                    labels << b->text();
            return accept ? QDialog::Accepted : QDialog::Rejected;
        });
    }
    ~DialogAnswer() { SetModalDialogHook({}); }
    QDialog* seen = nullptr;
    // Collected while the dialog is still open, so the labels can be checked after the asking
    // function has returned.
    QStringList labels;
};
}

// The number is written into the field as text and read back from it, so even an untouched dialog
// can change the value, and text that is not a number gives zero instead of an error.
TEST(NumberDialogs, ValuesTravelAsTextWithoutValidation)
{
    float v = 123456789.0f;
    {
        DialogAnswer a(QString(), true); // accept what is shown
        EXPECT_TRUE(EditFloatValue("a", "b", &v));
    }
    // Six significant digits survive the trip: 123456789 is shown as 1.23457e+08 and comes back as
    // 123457000.
    EXPECT_FLOAT_EQ(v, 1.23457e8f);
    EXPECT_EQ(FloatText(1e-7f), QStringLiteral("1e-07"));
    {
        DialogAnswer a(QStringLiteral("2,5"), true);
        // A decimal comma is not understood. The call still reports acceptance, and the value
        // becomes 0, not 2 or 2.5.
        EXPECT_TRUE(EditFloatValue("a", "b", &v));
        EXPECT_FLOAT_EQ(v, 0.0f);
    }
    {
        DialogAnswer a(QStringLiteral("12.7"), true);
        // An integer question does not truncate: "12.7" is no integer as a whole, so the answer is
        // 0 and not 12, nor the 5 that was offered.
        EXPECT_EQ(AskIntegerValue("n", 5), 0);
    }
    {
        DialogAnswer a(QStringLiteral("3"), false);
        // On rejection the typed 3 is dropped. The integer question hands back the offered 5, but
        // the float question returns -9999 and not its offered 1, so callers have to test for that
        // number.
        EXPECT_EQ(AskIntegerValue("n", 5), 5);
        EXPECT_FLOAT_EQ(AskFloatValue("f", 1.0f), -9999.0f);
    }
    int first = 0, second = 0;
    {
        DialogAnswer a(QString(), true);
        // With nothing typed, the two offered numbers come back through the pointers in the order
        // x, y.
        EXPECT_TRUE(AskTwoIntegers("t", "x", "y", 12, 300, &first, &second));
    }
    EXPECT_EQ(first, 12);
    EXPECT_EQ(second, 300);
}

// The number dialog has no title of its own: heading and prompt are its
// labels; only the two-number question takes the title it is given.
TEST(NumberDialogs, OnlyTheTwoNumberQuestionHasATitle)
{
    QStringList titles;
    // Each dialog is rejected at once; only the title it had when it was about to run matters, and
    // the order of the list follows the order of the calls below.
    SetModalDialogHook([&titles](QDialog* d) {
        titles << d->windowTitle();
        return int(QDialog::Rejected);
    });
    float f = 1.0f;
    int n = 1;
    bool all = false;
    EditFloatValue("Heading", "Prompt:", &f);
    EditIntegerOrAll("Heading", "Prompt:", &n, &all);
    AskIntegerValue("Prompt:", 3);
    EnterIntegerValue(2);
    // Both results may share one variable here because the values are not looked at.
    AskTwoIntegers("Starting x,y position", "x", "y", 1, 2, &n, &n);
    SetModalDialogHook({});
    EXPECT_EQ(titles,
              (QStringList{QString(), QString(), QString(), QString(), QStringLiteral("Starting x,y position")}));
}

// Rejecting stands for "No". The second half checks that buttons with their own wording lose the
// icons a style would give them.
TEST(QuestionDialogs, YesNoRelabelsAndReportsTheAnswer)
{
    DialogAnswer a(QString(), false);
    EXPECT_FALSE(AskYesNo("Really?"));
    EXPECT_TRUE(a.labels.contains(QStringLiteral("Yes")));
    EXPECT_TRUE(a.labels.contains(QStringLiteral("No")));
    // Under a desktop style that puts a tick and a cross on OK and Cancel.
    struct TIconStyle : QProxyStyle {
        using QProxyStyle::QProxyStyle;
        int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                      QStyleHintReturn* data) const override
        {
            return hint == SH_DialogButtonBox_ButtonsHaveIcons ? 1 : QProxyStyle::styleHint(hint, option, widget, data);
        }
    };
    const QString appStyle = QApplication::style()->name();
    // QApplication takes ownership of the new style and deletes it when the next one is set, so
    // the old style is remembered by name and not by pointer.
    QApplication::setStyle(new TIconStyle(appStyle));
    // Restores the style on every way out, including a failed ASSERT. It is declared before the
    // widgets below, so they are destroyed first, while the icon style is still alive.
    struct TRestore {
        QString name;
        ~TRestore() { QApplication::setStyle(name); }
    } restore{appStyle};
    QDialogButtonBox plain(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    // The control case: an ordinary button box does get an icon under this style. Without that
    // proof the null icons checked below would mean nothing.
    ASSERT_FALSE(plain.button(QDialogButtonBox::Ok)->icon().isNull());
    TTwoButtonDialog d("text", "Save Beside", "Choose Folder");
    auto* box = d.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    EXPECT_EQ(box->button(QDialogButtonBox::Ok)->text(), QStringLiteral("Save Beside"));
    EXPECT_EQ(box->button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Choose Folder"));
    // Named answers: no tick or cross from the style beside them.
    EXPECT_TRUE(box->button(QDialogButtonBox::Ok)->icon().isNull());
    EXPECT_TRUE(box->button(QDialogButtonBox::Cancel)->icon().isNull());
}

// A long question (a foreign file's warning with its path) shows every line:
// the label is tall enough for its wrapped text and the buttons sit below it.
TEST(QuestionDialogs, TwoButtonBoxGrowsWithItsText)
{
    // A short text keeps the basic size of 394 by 109, which the long one further down may exceed
    // but not go below.
    TTwoButtonDialog small("Save the changes?", "Save", "Discard");
    EXPECT_EQ(small.size(), QSize(394, 109));

    const QByteArray text =
        "/home/user/microscopy/2026/session-14/structures/SrTiO3_001_supercell_relaxed.at was not written by "
        "this program. A calculation saves the document into its file, in this program's own form: the title "
        "line, the order of the atoms and the symmetry operators may change.\n\nReplace it, or keep it and save "
        "the document beside it?";
    TTwoButtonDialog d(text.constData(), "Continue", "Cancel");
    auto* label = d.findChild<QLabel*>(QStringLiteral("text"));
    auto* box = d.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    ASSERT_TRUE(label && box);
    EXPECT_EQ(label->text(), QString::fromUtf8(text));
    // heightForWidth gives the height the wrapped text needs at the label's actual width, so a
    // smaller label would cut off lines.
    EXPECT_GE(label->height(), label->heightForWidth(label->width()));
    EXPECT_GT(label->height(), 47);
    // The longest word (the path) fits on one line.
    EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(QStringLiteral(
                                  "/home/user/microscopy/2026/session-14/structures/SrTiO3_001_supercell_relaxed.at")));
    // QRect::bottom() is the last row inside the rectangle, top + height - 1, so a label at 10
    // that is 100 high ends at 109.
    EXPECT_GE(box->y(), label->geometry().bottom());
    EXPECT_LE(box->geometry().bottom(), d.height());
    EXPECT_LE(label->geometry().right(), d.width());
    EXPECT_GE(d.width(), 394);
    EXPECT_GE(d.height(), 109);
}

// The name's suffix is looked up first and overrides the caller's type; the type decides only when
// the suffix is unknown. The start folder comes from the image folder or, for a structure, from
// the current simulation.
TEST(SaveFileDialog, TypeFolderAndFilterFollowTheName)
{
    QTemporaryDir images, simulation;
    gDefaultImageFolder = images.path();
    auto s = PrepareSaveFileDialog(QStringLiteral("Peaks.txt"), kFileTypeText);
    EXPECT_EQ(s.startPath, images.filePath(QStringLiteral("Peaks.txt")));
    EXPECT_EQ(s.filter, QStringLiteral("Text Files (*.txt)"));
    s = PrepareSaveFileDialog(QStringLiteral("result.dat"), kFileTypeText); // "dat" contains "at"
    // The lookup accepts a suffix that merely contains a known one, so "dat" takes the "at" entry
    // even though the caller asked for text.
    EXPECT_EQ(s.defaultSuffix, QStringLiteral("at"));
    // Type 0 gives no help here: the filter comes from the name alone, and upper case matches as
    // well.
    EXPECT_EQ(PrepareSaveFileDialog(QStringLiteral("image.TIF"), 0).filter, QStringLiteral("Image Files (*.tif)"));
    // A suffix the table does not know leaves the caller's type: text stays
    // text, an unknown code has no filter; the CIF export asks for CIF itself.
    s = PrepareSaveFileDialog(QStringLiteral("model.cif"), kFileTypeText);
    EXPECT_EQ(s.type, kFileTypeText);
    EXPECT_EQ(s.filter, QStringLiteral("Text Files (*.txt)"));
    s = PrepareSaveFileDialog(QStringLiteral("model.cif"), 'XXXX');
    EXPECT_TRUE(s.filter.isEmpty());
    EXPECT_TRUE(s.defaultSuffix.isEmpty());
    s = PrepareSaveFileDialog(QStringLiteral("MgO.cif"), kFileTypeCIF);
    EXPECT_EQ(s.filter, QStringLiteral("CIF Files (*.cif)"));
    EXPECT_EQ(s.defaultSuffix, QStringLiteral("cif"));
    const QString simFile = simulation.filePath(QStringLiteral("si.at"));
    SetCurrentSimulationPathProvider([simFile] { return simFile; });
    // An empty name becomes "untitled" without a suffix. The folder is that of si.at and not the
    // image folder set above.
    EXPECT_EQ(PrepareSaveFileDialog(QString(), kFileTypeStructure).startPath, simulation.filePath(QStringLiteral("untitled")));
    SetCurrentSimulationPathProvider({});
}

// An image opened from a folder that cannot take the file starts the dialog
// at home, with the name kept.
TEST(SaveFileDialog, MissingFolderFallsBackToHome)
{
    QTemporaryDir dir;
    // Only the path is formed; the folder is never created, so it is missing from the start.
    const QString gone = dir.filePath(QStringLiteral("removed"));
    const auto s = PrepareSaveFileDialog(gone + QStringLiteral("/lattice.mrc"), kFileTypeMRC);
    EXPECT_EQ(s.startPath, QDir::homePath() + QStringLiteral("/lattice.mrc"));
    EXPECT_EQ(s.defaultSuffix, QStringLiteral("mrc"));
    gDefaultImageFolder = gone; // a bare name in a folder that went away
    EXPECT_EQ(PrepareSaveFileDialog(QStringLiteral("a.txt"), kFileTypeText).startPath,
              QDir::homePath() + QStringLiteral("/a.txt"));
}

TEST(SaveFileDialog, ReadOnlyFolderFallsBackToHome)
{
    QTemporaryDir dir;
    const QString locked = dir.filePath(QStringLiteral("locked"));
    ASSERT_TRUE(QDir().mkdir(locked));
    // The same call is made while the folder can still be written, which shows that the later
    // fallback comes from the permissions and not from the name or type.
    auto s = PrepareSaveFileDialog(locked + QStringLiteral("/a.tif"), kFileTypeTIFF);
    EXPECT_EQ(s.startPath, locked + QStringLiteral("/a.tif")); // writable: kept
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    if (QFileInfo(locked).isWritable()) { // the superuser writes anywhere
        // GTEST_SKIP returns from the test at once, so write access has to be given back before
        // it.
        QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        GTEST_SKIP() << "permissions are not enforced for this user";
    }
    s = PrepareSaveFileDialog(locked + QStringLiteral("/a.tif"), kFileTypeTIFF);
    EXPECT_EQ(s.startPath, QDir::homePath() + QStringLiteral("/a.tif"));
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// Only 1 and 2 are mapped; 9 stands for an index without a control, which must be harmless for
// reading and writing alike.
TEST(ControlMapperTest, MissingIndexesDoNothing)
{
    TControlMapper m;
    m.mapper = new QSignalMapper;
    QLineEdit edit(QStringLiteral("\u00c5"));
    QPushButton button;
    m.mapper->setMapping(&edit, 1);
    m.mapper->setMapping(&button, 2);
    char buffer[16];
    m.CopyText(1, buffer, sizeof buffer);
    // The text is copied as Latin-1, one byte per character: U+00C5 gives 0xC5, where UTF-8 would
    // begin with 0xC3. The cast is needed because a signed char would hold the byte as -59.
    EXPECT_EQ(std::uint8_t(buffer[0]), 0xC5);
    m.CopyText(9, buffer, sizeof buffer);
    // The buffer still holds the earlier letter, so this shows that a missing control writes an
    // empty string and does not leave the old text standing.
    EXPECT_STREQ(buffer, "");
    m.SetChecked(2, 1); // not checkable: unchanged
    EXPECT_FALSE(m.IsChecked(2));
    EXPECT_EQ(m.SetCString(9, "x"), nullptr);
}
