/*
 * Writes a run's text report: the specimen's zone-axis printout goes straight into the file, the
 * settings block into both file and log. The two creation functions differ only in the suffix they
 * hand to the opening step. That step has to succeed first, because the settings block returns at
 * once when the file is not open. The pieces of text carry their own line breaks, mostly in front,
 * so their order shapes the layout.
 */
#include "simulation/engine/MultislicePrintout.h"

#include <QFileInfo>

#include "core/Rounding.h"
#include "microscope/TMicroscope.h"
#include "simulation/engine/SimulationResultFile.h"
#include "simulation/engine/TSimulation.h"
#include "simulation/engine/TSpecimen.h"
#include "simulation/engine/ZoneAxisCell.h"

bool TMultislicePrintout::Open(TSimulation& sim, const QString& suffix, QString& error)
{
    const QString path = sim.ResultFilePath(suffix);
    const QFileInfo info(path);
    // Asked before opening, because Truncate below empties an existing report at once.
    if (!MayModifyResultFile(path)) {
        error = QStringLiteral("You do not have the permission to modify existing file ") + path;
        return false;
    }
    fFile.setFileName(path);
    if (!fFile.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        error = QStringLiteral("Error creating the file ") + info.fileName();
        return false;
    }
    // Taken over only once the file is open: a failed Open returns earlier and leaves fLog as it
    // was.
    fLog = sim.mRunControl.log;
    if (sim.mSpecimen)
        PrintZoneAxisInformation(*sim.mSpecimen, &fFile);
    return true;
}

// The log gets the text even when the file is not open, since only File checks for that.
void TMultislicePrintout::Both(const QString& text)
{
    File(text);
    if (fLog)
        fLog(text);
}

// Text for a file that is not open is dropped without a message.
void TMultislicePrintout::File(const QString& text)
{
    if (fFile.isOpen())
        fFile.write(text.toLocal8Bit());
}

void WritePrintoutSettings(TMultislicePrintout& p, const TSimulation& sim, const TPrintoutSettings& s)
{
    if (!p.IsOpen())
        return;
    // Without a microscope these stay 0, and the report shows zeros for energy, wavelength and
    // sigma.
    float lambda = 0, sigma = 0;
    const double kv = sim.mMicroscope ? double(sim.mMicroscope->voltage) : 0.0;
    if (sim.mMicroscope)
        ElectronWavelengthAndSigma(sim.mMicroscope->voltage, &lambda, &sigma);
    p.Both(QStringLiteral("\nThis is output from the multislice calculation for %1").arg(sim.mBaseName));
    p.Both(QStringLiteral("\n\n Unit cell parameters : "));
    p.Both(QString::asprintf("\n A-axis = %f A", sim.mSpecimen ? sim.mSpecimen->a : 0.0));
    p.Both(QString::asprintf("\n B-axis = %f A", sim.mSpecimen ? sim.mSpecimen->b : 0.0));
    p.Both(s.sliceLines);
    p.Both(QStringLiteral("\n\n Electron Energy Parameters :"));
    p.Both(QString::asprintf("\n            Electron Energy %.2f KeV ", kv));
    p.Both(QString::asprintf("\n            Wavelength      %f A", double(lambda)));
    p.Both(QString::asprintf("\n            Sigma           %f (A*volt)-1", double(sigma)));
    p.Both(QStringLiteral("\n\n The incoming electron beam is oriented as follows:"));
    p.Both(QString::asprintf("\n Gx = %f, Gy = %f", sim.mLaueCircle[0], sim.mLaueCircle[1]));
    p.Both(QString::asprintf("\n\n Crystal thickness : %f", double(sim.mThicknessEnd)));
    p.Both(QString::asprintf("\n The A-Axis is divided into %d intervals", sim.mSamplingWidth));
    p.Both(QString::asprintf("\n The B-Axis is divided into %d intervals", sim.mSamplingHeight));
    if (sim.mStoreAmplitudes) {
        if (s.layered) {
            p.Both(QStringLiteral("\n\n Following reflections has been stored: "));
            // The format itself rounds here, so -0.4 prints as -0; the other branch converts to
            // int first, which has no negative zero.
            for (const auto& g : sim.mReflections)
                p.Both(QString::asprintf(" [%.0f,%.0f,%.0f]", g[0], g[1], g[2]));
        } else {
            p.Both(QStringLiteral("\n\n Following reflections has been stored:\n "));
            for (const auto& g : sim.mReflections)
                p.Both(QString::asprintf(" [%d,%d,%d]\n", RoundToInt(g[0]), RoundToInt(g[1]), RoundToInt(g[2])));
        }
    }
    // A count of 0 is reported as a single thickness too, with mThicknessEnd as its value.
    if (s.outputThicknesses < 2) {
        p.Both(QString::asprintf("\n Single Thickness output at T = %.2f Angstrom", double(sim.mThicknessEnd)));
        if (!s.layered)
            p.Both(QString::asprintf("\n There is a total of %d slices \n", s.totalSlices));
    } else {
        p.Both(QString::asprintf("\n Through Thickness series : t1,t2,dt = (%.2f,%.2f,%.2f)",
                                 double(sim.mThicknessStart), double(sim.mThicknessEnd),
                                 double(sim.mThicknessIncrement)));
        // Both formats give the same text but for the closing line break.
        p.Both(QString::asprintf(s.layered ? "\n There is a total of %d slices " : "\n There is a total of %d slices \n",
                                 s.totalSlices));
    }
}

bool TSimulation::CreatePotentialPrintout(TMultislicePrintout& printout, QString& error)
{
    return printout.Open(*this, QStringLiteral(".p_prnt"), error);
}

bool TSimulation::CreateMultislicePrintout(TMultislicePrintout& printout, QString& error)
{
    return printout.Open(*this, QStringLiteral(".m_prnt"), error);
}
