// A structure file the program did not write: the first calculation asks once
// whether to replace it or to save the document beside it, the log says which,
// and a document whose images are on disk points the user to them.
#include "WindowFixtures.h"

#include <QLabel>
#include <QPushButton>

#include "app/window/ApplicationCommands.h"
#include "app/window/DocumentOpeners.h"
#include "core/Alerts.h"
#include "core/ui/DialogRunner.h"
#include "simulation/windows/SimulationWindows.h"
#include "support/TestSupport.h"

using namespace simwin;

namespace foreign_file_test {

QStringList gLog;
void CollectLog(const QString& text) { gLog << text; }

class ForeignFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        gLog.clear();
        SetLogHandler(&CollectLog);
    }
    void TearDown() override
    {
        SetModalDialogHook({});
        SetLogHandler(nullptr);
    }
    // The hand-written fixture, opened as the user opens it; small series.
    std::unique_ptr<TSimulationDocument> OpenHandWritten(QString& path)
    {
        path = fDir.filePath(QStringLiteral("SrTiO3.at"));
        QFile::remove(path);
        EXPECT_TRUE(QFile::copy(FixturePath("SrTiO3.at"), path));
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        QString error;
        auto doc = TSimulationDocument::Open(path, error);
        EXPECT_TRUE(doc) << error.toStdString();
        if (doc) {
            doc->Simulation()->SetThicknessRange(3.905, 7.81, 3.905);
            doc->Simulation()->SetFocusRange(-100, 100, 100);
        }
        return doc;
    }
    // Answers the save question with answer and counts it.
    void AnswerQuestions(int answer)
    {
        SetModalDialogHook([this, answer](QDialog* d) {
            QStringList buttons;
            for (auto* b : d->findChildren<QPushButton*>())
                buttons << b->text();
            EXPECT_TRUE(buttons.contains(QStringLiteral("Replace")) && buttons.contains(QStringLiteral("Save Beside")))
                << buttons.join(',').toStdString();
            ++fQuestions;
            return answer;
        });
    }
    // Opens the hand-written file in a window and runs Full Calculation from the menu,
    // answering the one question; path and original tell the file and its bytes before.
    TDisplayWindow* CalculateAnswering(int answer, QString& path, QByteArray& original)
    {
        auto doc = OpenHandWritten(path);
        EXPECT_TRUE(doc && doc->foreignFile);
        original = Bytes(path);
        auto* w = new TDisplayWindow;
        w->SetDocument(std::move(doc));
        AnswerQuestions(answer);
        EXPECT_TRUE(TriggerItem(w, "actionFull_Calculation"));
        EXPECT_TRUE(WaitForCalculation(w));
        EXPECT_EQ(fQuestions, 1);
        EXPECT_TRUE(fAlerts.Alerts().isEmpty()) << fAlerts.Alerts().join('\n').toStdString();
        return w;
    }
    static QByteArray Bytes(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QTemporaryDir fDir;
    int fQuestions = 0;
    testsupport::AlertRecorder fAlerts;
};

TEST_F(ForeignFile, ReplaceIsAskedOnceAndLogged)
{
    QString path;
    QByteArray original;
    TDisplayWindow* w = CalculateAnswering(QDialog::Accepted, path, original);
    EXPECT_NE(Bytes(path), original) << "the document was saved into its file";
    EXPECT_TRUE(gLog.join(QString()).contains(QStringLiteral("SrTiO3.at is replaced"))) << gLog.join('|').toStdString();

    // A second calculation asks nothing.
    ASSERT_TRUE(TriggerItem(w, "actionCalculate_Imageplane_Wavefunctions"));
    ASSERT_TRUE(WaitForCalculation(w));
    EXPECT_EQ(fQuestions, 1);
    delete w;
}

TEST_F(ForeignFile, SaveBesideKeepsTheFileAndCalculatesInTheNewOne)
{
    QString path;
    QByteArray original;
    TDisplayWindow* w = CalculateAnswering(QDialog::Rejected, path, original);
    EXPECT_EQ(Bytes(path), original) << "the user's file is left as it was";
    const QString beside = fDir.filePath(QStringLiteral("SrTiO3-1.at"));
    ASSERT_TRUE(w->Document());
    EXPECT_EQ(w->Document()->path, beside);
    EXPECT_TRUE(Bytes(beside).startsWith("Quorel Structure File\n"));
    EXPECT_EQ(w->Simulation()->CalculationState() & 15, 15) << "the calculation ran in the new document";
    EXPECT_TRUE(gLog.join(QString()).contains(QStringLiteral("saved beside it as SrTiO3-1.at")))
        << gLog.join('|').toStdString();
    delete w;
}

TEST_F(ForeignFile, ReopenedResultsAreOfferedAndAnOpenFileComesForward)
{
    InstallSimulationWindows();
    QString path;
    QByteArray original;
    TDisplayWindow* w = CalculateAnswering(QDialog::Accepted, path, original);
    SetModalDialogHook({});

    // Open again while open: the same window, no second one.
    const int count = TDisplayWindow::DisplayWindowCount();
    ASSERT_TRUE(gStructureOpener(path));
    EXPECT_EQ(TDisplayWindow::DisplayWindowCount(), count);
    delete w;

    gLog.clear();
    ASSERT_TRUE(gStructureOpener(path));
    TDisplayWindow* reopened = FrontDisplayWindow();
    ASSERT_TRUE(reopened && reopened->Document());
    EXPECT_FALSE(reopened->Document()->foreignFile) << "the program wrote it";
    EXPECT_FALSE(ItemReachable(reopened, "actionFull_Calculation"));
    EXPECT_TRUE(gLog.join(QString()).contains(QStringLiteral("are calculated already")))
        << gLog.join('|').toStdString();
    delete reopened;
    RegisterStructureFileOpener({});
    RegisterApplicationCommand("actionNew_Normal_Structure", {});
}

} // namespace foreign_file_test
