// The calculation commands of a simulation and the state rules behind them:
// potentials (bit 2), exit waves (bit 4), images (bit 8), image-plane waves
// (bit 16). A step needs the bits of the steps before it; new potentials
// invalidate everything after them, new exit waves the images.
#include <algorithm>
#include <future>
#include <memory>

#include <QByteArray>

#include "core/TMessage.h"
#include "simulation/engine/EngineWarmUp.h"
#include "simulation/engine/MultislicePrintout.h"
#include "simulation/engine/PotentialWorkers.h"
#include "simulation/engine/SimulationResultFile.h"
#include "simulation/engine/TSimulation.h"
#include "simulation/engine/TSimulationDocument.h"
#include "simulation/engine/TSpecimen.h"

namespace TSimulationCommandsHelpers {

constexpr TCommandCode kCalc = 'calc', kPotentials = 'clpp', kExitWaves = 'clxw', kImages = 'clim',
                       kPlaneWaves = 'ipwf', kPendellosung = 'dppl';

bool Has(std::int16_t state, int bits) { return (state & bits) == bits; }

// The slices of a potential run into ".pout".
class TPotentialFileSink : public TPotentialSink {
public:
    TPotentialFileSink(const QString& path, const TResultFileHeader& header) : fFile(path), fHeader(header) {}
    bool WriteSlice(int index, int, const TArray& slice, QString& error) override
    {
        if (index == 0) {
            fHeader.complex = slice.IsComplex();
            if (!CreateResultFile(fFile, fHeader, error))
                return false;
        }
        return AppendResultItem(fFile, slice, error);
    }
    // Everything on disk before the writer says it is done.
    bool Close(QString& error)
    {
        if (fFile.isOpen() && !fFile.flush()) {
            error = QStringLiteral("Failed to write the file %1").arg(fFile.fileName());
            return false;
        }
        fFile.close();
        return true;
    }

private:
    QFile fFile;
    TResultFileHeader fHeader;
};

// With `pendingWrite`, the ".pout" file is written on a thread of its own
// while the caller goes on (the multislice reads the slices from memory):
// the pages of a new file cost the system several times what the writing
// does, and a first calculation would otherwise wait for them. The future
// gives the write's error, empty when it succeeded. With `report` the run
// writes its text report ".p_prnt" (the commands' runs do).
bool PotentialFile(TSimulation& sim, QString& error, std::future<QString>* pendingWrite, bool report)
{
    // Open for the whole run: the serial sub-slice potentials add their tables.
    TMultislicePrintout printout;
    if (report) {
        QString why;
        // The run goes on without its report; the reason is shown.
        if (!sim.CreatePotentialPrintout(printout, why))
            sim.ShowNote(why);
    }
    TResultFileHeader header;
    const TResultExpectation e = sim.ResultExpectation();
    std::copy(e.zone, e.zone + 3, header.zone);
    header.a = e.a;
    header.b = e.b;
    header.gamma = e.gamma;
    TPotentialRunControl control;
    control.threads = sim.mRunControl.threads;
    control.stop = sim.mRunControl.stop;
    // A run started with Alt works through the rows one by one and reports
    // them; it stays off the interface thread.
    if (report && !gConcurrentSimulation.load()) {
        control.threads = 1;
        control.log = sim.mRunControl.log;
        control.serial = true;
        if (printout.IsOpen())
            control.printout = [&printout](const QString& text) { printout.File(text); };
    }
    // The progress says which way the slices are made; the serial sub-slices
    // count themselves in its title.
    struct TPotentialProgressText {
        QByteArray title, text;
    };
    auto shown = std::make_shared<TPotentialProgressText>();
    {
        const TSpecimen* specimen = sim.mSpecimen;
        const int S = specimen ? std::max<int>(1, specimen->slicesPerCell) : 1;
        const bool subSliced = specimen && specimen->subSlicing != 0 && (S > 1 || specimen->keepCellVolume != 0);
        const int threads = PotentialThreadCount(control);
        if (sim.mCompleteCell) {
            if (control.serial || sim.mTrapezoidVolume) {
                shown->title = "Calculating 3D Potential(s)";
                shown->text = "Non-Concurrent Calculation";
            } else {
                shown->title = QString::asprintf("Calculating Full 3D Potentials using %d Threads", threads).toLatin1();
                shown->text = "Setting up Concurrent Threads";
            }
        } else if (control.serial) {
            shown->title = subSliced ? "Calculating Potential(s)" : "Calculating Single Potential";
            shown->text = subSliced ? "Setting up for Sub-Slicing" : "Setting up for single slice Potential";
            control.sliceStarting = [shown](int index, int count) {
                shown->title = QString::asprintf("Calculating Potential # %d of %d", index + 1, count).toLatin1();
            };
        } else {
            shown->title = "Calculating Potential(s)";
            shown->text = (subSliced ? QString::asprintf("Calculating %d projected potentials...", S)
                                     : QString::asprintf("Using %d cores to calculate the projected potential...",
                                                         threads))
                              .toLatin1();
        }
    }
    control.progress = [&sim, shown](int done, int total) {
        sim.ReportProgress(shown->title.constData(), done, total, true,
                           shown->text.isEmpty() ? nullptr : shown->text.constData());
    };
    // Said at once: a quick concurrent run may finish before its first count.
    sim.BeginProgress(shown->title.constData(), 0);
    if (!shown->text.isEmpty())
        sim.AdvanceProgress(0, true, shown->text.constData());
    // Width, height and g-max are known only once the potential run has sampled the specimen.
    struct TDeferredSink : TPotentialSink {
        TSimulation* sim;
        TResultFileHeader header;
        std::unique_ptr<TPotentialFileSink> file;
        void Prepare(const TArray& slice)
        {
            header.width = static_cast<std::int16_t>(slice.Width());
            header.height = static_cast<std::int16_t>(slice.Height());
            header.gMax = sim->mGMax;
            file = std::make_unique<TPotentialFileSink>(sim->ResultFilePath(QStringLiteral(".pout")), header);
        }
        bool WriteSlice(int index, int count, const TArray& slice, QString& error) override
        {
            if (!file)
                Prepare(slice);
            return file->WriteSlice(index, count, slice, error);
        }
        bool Close(QString& error) { return !file || file->Close(error); }
    };
    auto sink = std::make_unique<TDeferredSink>();
    sink->sim = &sim;
    sink->header = header;
    if (!sim.CalculatePotentials(control, pendingWrite ? nullptr : sink.get(), error))
        return false;
    if (pendingWrite) {
        TPotentialResult slices = sim.Potentials();
        if (!slices.slices.empty())
            sink->Prepare(*slices.slices.front()); // the simulation is read here, never on the writing thread
        *pendingWrite = std::async(std::launch::async, [sink = std::move(sink), slices = std::move(slices)] {
            QString why;
            return WritePotentialSlices(slices, *sink, why) && sink->Close(why) ? QString() : why;
        });
    }
    sim.mCalculationState = kStateParameters | kStatePotentials;
    return true;
}

// Written before it returns (the variants' runs read the file back).
bool PotentialFile(TSimulation& sim, QString& error)
{
    return PotentialFile(sim, error, nullptr, false);
}

bool Fail(const char* step, QString& error, const std::atomic<bool>* stop)
{
    const QString detail = error;
    if (stop && stop->load())
        error = QStringLiteral("Calculation Canceled");
    else
        error = QStringLiteral("An Error occurred while calculating the %1").arg(QLatin1String(step)) +
                (detail.isEmpty() ? QString() : QStringLiteral(": ") + detail);
    return false;
}

bool Save(TSimulation& sim, QString& error)
{
    if (!sim.mDocument || !sim.mSaveAfterCommands)
        return true;
    return sim.mDocument->Save(error);
}

void Show(TSimulation& sim, TCommandCode what)
{
    if (sim.mRunControl.showResults)
        sim.mRunControl.showResults(what);
}

} // namespace TSimulationCommandsHelpers

bool TSimulation::GetCommandStatus(TCommandCode code, bool* enabled, bool* checked)
{
    using namespace TSimulationCommandsHelpers;
    (void)checked;
    const std::int16_t s = mCalculationState;
    bool on;
    switch (code) {
    case kCalc: on = !Has(s, kStatePotentials | kStateExitWaves | kStateImages); break;
    case kPotentials: on = !(s & kStatePotentials); break;
    case kExitWaves: on = (s & kStatePotentials) && !(s & kStateExitWaves); break;
    case kImages: on = Has(s, kStatePotentials | kStateExitWaves) && !(s & kStateImages); break;
    case kPlaneWaves: on = Has(s, kStatePotentials | kStateExitWaves) && !(s & kStateImagePlaneWaves); break;
    case kPendellosung: on = mStoreAmplitudes; break;
    case 'phni': case 'ichi': case 'cwpo': case 'indp': on = true; break;
    case 'tilt': on = mSpecimen && mSpecimen->bounded; break;
    case 'stem': on = mSpecimen && mSpecimen->atomCount > 0 && !mLayered; break;
    case 'cbed': on = mSpecimen && mSpecimen->sourceCrystal && mSpecimen->sourceCrystal->atomCount > 0 && !mLayered; break;
    default:
        if (enabled)
            *enabled = false;
        return false;
    }
    if (enabled)
        *enabled = on;
    return true;
}

bool TSimulation::RunCommand(TCommandCode code, bool* handled, QString& error)
{
    using namespace TSimulationCommandsHelpers;
    const std::atomic<bool>* stop = mRunControl.stop;
    const bool report = mRunControl.report;
    if (handled)
        *handled = true;
    switch (code) {
    case kCalc: {
        const TSimulationRunMark running;
        bool newExitWaves = false;
        std::future<QString> potentialWrite; // joined on every way out
        if (!(mCalculationState & kStatePotentials)) {
            if (!PotentialFile(*this, error, &potentialWrite, report))
                return Fail("Potential", error, stop);
        }
        if (!(mCalculationState & kStateExitWaves)) {
            if (!CalculateExitWaveFunctions(report, error))
                return Fail("Exit Waves", error, stop);
            newExitWaves = true;
        }
        if (!(mCalculationState & kStateImages)) {
            if (!CalculateImages(error))
                return Fail("Images", error, stop);
        } else if (!newExitWaves) {
            return true;  // everything was there: nothing computed, saved or shown
        }
        if (potentialWrite.valid()) {
            // Without its file the potentials count as not made, as when the write failed before.
            const QString why = potentialWrite.get();
            if (!why.isEmpty()) {
                error = why;
                mCalculationState = kStateParameters;
                return Fail("Potential", error, stop);
            }
        }
        if (!Save(*this, error))
            return false;
        Show(*this, kImages);
        return true;
    }
    case kPotentials:
        if (!PotentialFile(*this, error, nullptr, report))
            return Fail("Potential", error, stop);
        break;
    case kExitWaves:
        if (!CalculateExitWaveFunctions(report, error))
            return Fail("Exit Waves", error, stop);
        mCalculationState = kStateParameters | kStatePotentials | kStateExitWaves;
        break;
    case kImages:
        if (!CalculateImages(error))
            return Fail("Images", error, stop);
        mCalculationState = kStateParameters | kStatePotentials | kStateExitWaves | kStateImages;
        break;
    case kPlaneWaves:
        if (!CalculateImagePlaneWaves(error))
            return Fail("Images", error, stop);
        // Only its own bit: marking images made when none were would disable 'clim' and 'calc' for good.
        mCalculationState = static_cast<std::int16_t>(mCalculationState | kStateImagePlaneWaves);
        break;
    case kPendellosung: {
        // The file is read here so that a damaged one is reported before a window opens;
        // the window reads it again through ReadBeamAmplitudes.
        TAmplitudeFile data;
        if (!ReadBeamAmplitudes(data, error))
            return false;
        Show(*this, code);
        return true;
    }
    case 'phni': case 'ichi': case 'cwpo': case 'indp': case 'tilt':
        return RunVariantCommand(code, error);
    case 'stem':
        if (!RunSTEMCommand(error))
            return false;
        Show(*this, code);
        return true;
    case 'cbed':
        if (!RunCBEDCommand(error))
            return false;
        Show(*this, code);
        return true;
    default:
        if (handled)
            *handled = false;
        return true;
    }
    if (!Save(*this, error))
        return false;
    Show(*this, code);
    return true;
}

void TSimulation::DoCommand(TCommandCode code, bool* handled)
{
    QString error;
    bool wasHandled = false;
    const bool ok = RunCommand(code, &wasHandled, error);
    EndProgress();
    if (!ok) {
        if (mRunControl.alert)
            mRunControl.alert(error);
        if (mRunControl.log)
            mRunControl.log(QStringLiteral("Idle"));
    }
    if (mRunControl.stop)
        mRunControl.stop->store(false);
    if (handled)
        *handled = wasHandled;
}
