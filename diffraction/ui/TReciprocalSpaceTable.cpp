#include "diffraction/ui/TReciprocalSpaceTable.h"

#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QHeaderView>
#include <QProgressDialog>
#include <QTableView>
#include <QThread>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include "core/ui/DialogRunner.h"
#include "simulation/engine/TSpecimen.h"

TReciprocalSpaceTable::TReciprocalSpaceTable(TReciprocalSpaceList list)
    : TReflectionTableWindow(5, 80, 16), fList(std::move(list))
{
    SetTitle(QStringLiteral("Reciprocal Space Data"));
    RowsChanged();
    // The rows are ordered by the list itself, so what is saved is what is shown.
    View()->setSortingEnabled(false);
    connect(View()->horizontalHeader(), &QHeaderView::sectionClicked, this,
            &TReciprocalSpaceTable::OnColumnHeaderClicked);
    SizeToRows(80, 16);
}

void TReciprocalSpaceTable::OnColumnHeaderClicked(int section)
{
    static const int kKeys[5] = {0, 1, 1, 2, 3};
    if (section > 0 && section < 5)
        ColumnSelected(kKeys[section]);
}

void TReciprocalSpaceTable::ColumnSelected(int key)
{
    if (fList.ColumnSelected(key))
        RowsChanged();
}

namespace reciprocal_table {
// Quiet for this long before the progress window shows.
constexpr int kQuietMs = 400;
}

TReciprocalSpaceTable* OpenReciprocalSpaceTable(QWidget* parent, const TSpecimen& specimen, float kilovolts,
                                                float gMax, QString& error)
{
    using namespace reciprocal_table;
    const TCrystal& crystal =
        specimen.sourceCrystal ? *specimen.sourceCrystal : static_cast<const TCrystal&>(specimen);
    TReciprocalSpaceList list;
    std::atomic<bool> stop{false};
    std::atomic<int> permille{0};
    bool built = false;
    error.clear();
    QFuture<void> work = QtConcurrent::run([&] {
        built = list.Build(crystal, specimen, kilovolts, gMax, error, &stop, &permille);
    });
    QElapsedTimer quiet;
    quiet.start();
    while (!work.isFinished() && quiet.elapsed() < kQuietMs)
        QThread::msleep(2);
    if (!work.isFinished()) {
        // Modal, so the document stays as it is while its crystal is read.
        QProgressDialog progress(QStringLiteral("Listing the reflections..."), QStringLiteral("Stop"), 0, 1000,
                                 parent);
        progress.setWindowTitle(QStringLiteral("Reciprocal Space Data"));
        progress.setWindowModality(Qt::ApplicationModal);
        progress.setMinimumDuration(0);
        QFutureWatcher<void> watcher;
        QObject::connect(&watcher, &QFutureWatcher<void>::finished, &progress, &QProgressDialog::reset);
        QObject::connect(&progress, &QProgressDialog::canceled, [&stop] { stop = true; });
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, &progress, [&] { progress.setValue(permille.load()); });
        tick.start(50);
        watcher.setFuture(work);
        if (!work.isFinished())
            RunModalDialog(&progress);
        work.waitForFinished();
    }
    if (!built)
        return nullptr;
    auto* table = new TReciprocalSpaceTable(std::move(list));
    table->show();
    return table;
}
