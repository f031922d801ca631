#include "refinement/ui/StructureRefinementProgressWindow.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtConcurrent>

#include "analysis/comparison/ExperimentalImages.h"
#include "core/Alerts.h"
#include "core/ui/DialogRunner.h"
#include "image/TImage.h"
#include "refinement/RefinementSettings.h"
#include "refinement/StructureRefinement.h"
#include "refinement/StructureRefinementDocument.h"
#include "refinement/StructureRefinementRun.h"
#include "simulation/engine/TSimulationDocument.h"
#include "simulation/windows/TDisplayWindow.h"

namespace structure_refinement_window {

// A file name chosen in a save dialog that tests can answer; empty when cancelled.
QString AskSavePath(QWidget* parent, const QString& title, const QString& proposed)
{
    QFileDialog dialog(parent, title, proposed);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.selectFile(proposed);
    if (RunModalDialog(&dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().front();
}

} // namespace structure_refinement_window

TStructureRefinementProgressWindow::TStructureRefinementProgressWindow(std::unique_ptr<StructureRefinement> engine,
                                                                       const QString& title)
    : QWidget(nullptr, Qt::Window), fEngine(std::move(engine))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(title);
    fEngine->mOwnedByProgressWindow = true;
    fStatus = new QLabel(QStringLiteral("Ready"));
    fMatch = new QLabel;
    fStop = new QPushButton(QStringLiteral("Stop"));
    fFinalImage = new QPushButton(QStringLiteral("Show Final Image"));
    fStructure = new QPushButton(QStringLiteral("Show Refined Structure"));
    fSaveStructure = new QPushButton(QStringLiteral("Save Structure..."));
    fSaveSettings = new QPushButton(QStringLiteral("Save Settings..."));
    connect(fStop, &QPushButton::clicked, this, [this] { Stop(); });
    connect(fFinalImage, &QPushButton::clicked, this, [this] { ShowFinalImage(); });
    connect(fStructure, &QPushButton::clicked, this, [this] { ShowRefinedStructure(); });
    connect(fSaveStructure, &QPushButton::clicked, this, [this] { SaveStructure(); });
    connect(fSaveSettings, &QPushButton::clicked, this, [this] { SaveSettings(); });
    connect(&fWatcher, &QFutureWatcher<bool>::finished, this, [this] { Finished(); });
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {fStop, fFinalImage, fStructure, fSaveStructure, fSaveSettings})
        buttons->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(fStatus);
    layout->addWidget(fMatch);
    layout->addLayout(buttons);
    SetButtons();
}

TStructureRefinementProgressWindow::~TStructureRefinementProgressWindow()
{
    // The run works on the engine this window owns: it ends before the engine goes.
    if (fRunning) {
        fEngine->mStopRequested = true;
        fWatcher.waitForFinished();
    }
}

bool TStructureRefinementProgressWindow::Start()
{
    if (fRunning)
        return false;
    // The images are copied here, on the interface thread: a window may close
    // the registered image while the run goes on.
    const TImage* experimental = ExperimentalImages().Experimental();
    if (!experimental) {
        fFailure = QStringLiteral("You haven't loaded an experimental image");
        fStatus->setText(fFailure);
        return false;
    }
    fEngine->mExperimentalSource = std::make_unique<TImage>(*experimental);
    fEngine->mSigmaSource.reset();
    if (const TImage* sigma = ExperimentalImages().Sigma())
        fEngine->mSigmaSource = std::make_unique<TImage>(*sigma);
    QPointer<TStructureRefinementProgressWindow> self(this);
    fEngine->mLogSink = [self](const QString& text) {
        QMetaObject::invokeMethod(qApp, [text] { AppendToLog(text); }, Qt::QueuedConnection);
    };
    fEngine->mProgressSink = [self](const TStructureRefinementProgress& p) {
        QMetaObject::invokeMethod(qApp, [self, p] {
            if (self)
                self->Show(p);
        }, Qt::QueuedConnection);
    };
    fRunning = true;
    fSucceeded = false;
    fFailure.clear();
    fStatus->setText(QStringLiteral("Running"));
    SetButtons();
    StructureRefinement* engine = fEngine.get();
    QString* failure = &fFailure;
    fWatcher.setFuture(QtConcurrent::run([engine, failure] { return RunStructureRefinement(*engine, *failure); }));
    return true;
}

void TStructureRefinementProgressWindow::Show(const TStructureRefinementProgress& p)
{
    if (!p.finished)
        fStatus->setText(QStringLiteral("T=%1   Loop %2").arg(double(p.temperature), 0, 'f', 5).arg(p.loopCount));
    fMatch->setText(QStringLiteral("Image match %1").arg(p.fit, 0, 'f', 4));
}

void TStructureRefinementProgressWindow::Finished()
{
    fRunning = false;
    fSucceeded = fWatcher.result();
    fEngine->mExperimentalSource.reset();
    fEngine->mSigmaSource.reset();
    if (fSucceeded) {
        fStatus->setText(fEngine->mFinalImage ? fEngine->mFinalImage->GetName() : QStringLiteral("Finished"));
        fMatch->setText(QStringLiteral("Image match %1").arg(fEngine->mLastAcceptedFit, 0, 'f', 4));
    } else {
        fStatus->setText(fFailure);
        ShowAlert(fFailure);
    }
    SetButtons();
}

void TStructureRefinementProgressWindow::SetButtons()
{
    fStop->setEnabled(fRunning);
    const bool done = !fRunning && fSucceeded;
    fFinalImage->setEnabled(done && fEngine->mFinalImage);
    fStructure->setEnabled(done);
    fSaveStructure->setEnabled(done);
    fSaveSettings->setEnabled(!fRunning);
}

void TStructureRefinementProgressWindow::Stop()
{
    if (fRunning) {
        fEngine->mStopRequested = true;
        fStatus->setText(QStringLiteral("Stopping..."));
    }
}

void TStructureRefinementProgressWindow::closeEvent(QCloseEvent* event)
{
    if (fRunning) {
        fStatus->setText(QStringLiteral("Stop the refinement before closing its window"));
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void TStructureRefinementProgressWindow::ShowFinalImage()
{
    if (fRunning || !fEngine->mFinalImage)
        return;
    auto* copy = new TImage(*fEngine->mFinalImage);
    copy->SetName(fEngine->mFinalImage->GetName());
    copy->Display();
    if (!copy->GetWindow())
        delete copy;
}

void TStructureRefinementProgressWindow::ShowRefinedStructure()
{
    if (fRunning)
        return;
    QString error;
    std::unique_ptr<TSimulationDocument> doc = MakeRefinedDocument(*fEngine, error);
    if (!doc) {
        ShowAlert(error);
        return;
    }
    auto* window = new TDisplayWindow;
    window->SetDocument(std::move(doc));
    window->show();
    window->raise();
}

bool TStructureRefinementProgressWindow::SaveStructure()
{
    if (fRunning)
        return false;
    const QString proposed = fEngine->Folder() + QStringLiteral("/Refined-") + fEngine->BaseName() +
                             QStringLiteral(".at");
    const QString path = structure_refinement_window::AskSavePath(this, QStringLiteral("Save structure file as:"),
                                                                   proposed);
    if (path.isEmpty())
        return false;
    QString error;
    if (!fEngine->Save(path, error)) {
        ShowAlert(error);
        return false;
    }
    return true;
}

bool TStructureRefinementProgressWindow::SaveSettings()
{
    if (fRunning)
        return false;
    const QString proposed = fEngine->Folder() + QLatin1Char('/') + fEngine->BaseName() + QStringLiteral("_ref.txt");
    const QString path = structure_refinement_window::AskSavePath(this, QStringLiteral("Save Refinement as"), proposed);
    if (path.isEmpty())
        return false;
    // This window's own settings, not whatever a later run left retained.
    QString error;
    if (!SaveRefinementSettings(*fEngine, path, error)) {
        ShowAlert(QStringLiteral("Unable to create Settings file"));
        return false;
    }
    return true;
}
