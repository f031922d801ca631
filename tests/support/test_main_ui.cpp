#include <QApplication>
#include <QPointer>
#include <gtest/gtest.h>

#include "core/ui/CoreWindowSeams.h"
#include "image/FFTPlans.h"
#include "support/TestSupport.h"
#include "image/ui/ImageContextMenu.h"
#include "support/MenuWalk.h"

namespace {

// Every window a test closes must show its texts whole as it goes: labels,
// buttons and fields cut by a fixed layout or a wide font fail the test that
// showed them.
class TWholeTextsOnClose : public QObject {
public:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() != QEvent::Close)
            return false;
        auto* w = qobject_cast<QWidget*>(object);
        if (!w || !w->isWindow() || !w->isVisible() || qobject_cast<QMenu*>(w))
            return false;
        const QPointer<QWidget> alive(w);
        const QStringList problems = testsupport::DialogTextProblems(w);
        if (!problems.isEmpty())
            ADD_FAILURE() << "texts cut in a window closed by the test: "
                          << problems.join(QStringLiteral("; ")).toStdString();
        return !alive; // deleted by the events the check processed: nothing left to close
    }
};

} // namespace

// Tests of windows and dialogs: one QApplication on the offscreen platform,
// with the window layer's handlers installed as the program installs them.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Transform plans are made instantly in tests; measured planning costs
    // seconds per size.
    SetFFTPlanningRigor(FFTRigor::Estimate);
    testsupport::UseOwnUserFolders();
    QApplication app(argc, argv);
    InstallCoreWindowSeams();
    InstallImageContextMenu();
    TWholeTextsOnClose wholeTexts;
    app.installEventFilter(&wholeTexts);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
