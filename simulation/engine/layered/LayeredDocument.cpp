// Layered documents: a ".lay" file read into a document whose simulation is a
// TLayeredSimulation.
#include <QFileInfo>

#include "crystal/model/LayFile.h"
#include "crystal/model/TCrystal.h"
#include "crystal/model/TStructureFileRecord.h"
#include "microscope/TMicroscope.h"
#include "simulation/engine/TSimulationDocument.h"
#include "simulation/engine/TSpecimen.h"
#include "simulation/engine/layered/TLayeredSimulation.h"

// The record is read and checked before any document exists, so a failed read or check returns
// null with the error set and leaves nothing half built. From there the order matters: crystal,
// then specimen from the crystal, then microscope, then the simulation that is handed pointers to
// them.
std::unique_ptr<TSimulationDocument> TSimulationDocument::OpenLayered(const QString& path, QString& error)
{
    const QString name = QFileInfo(path).fileName();
    auto record = std::make_unique<TStructureFileRecord>(true);
    // The reader's message, naming the line, becomes part of the one message here.
    record->keepReadError = true;
    if (!ReadLayFile(path, *record) || !record->readOk) {
        error = QStringLiteral("Error reading the file ") + name;
        if (!record->readError.isEmpty())
            error += QStringLiteral(": ") + record->readError;
        return nullptr;
    }
    if (!CheckRecord(*record, name, error))
        return nullptr;
    std::unique_ptr<TSimulationDocument> doc(new TSimulationDocument);
    doc->SetFilePath(path);
    doc->layered = true;
    doc->title = QString::fromLatin1(record->title);
    doc->calculationState = static_cast<std::uint16_t>(record->calculationState);
    const QByteArray base = doc->baseName.toLatin1().left(255);
    doc->fCrystal = std::make_unique<TCrystal>(record.get());
    doc->fCrystal->SetName(QString::fromLatin1(base));
    // The layer cell has to be in place before the next step, because the specimen is constructed
    // from this crystal.
    MakeLayerCell(*doc->fCrystal);
    doc->fSpecimen = std::make_unique<TSpecimen>(doc->fCrystal.get(), *record);
    doc->fSpecimen->SetName(QString::fromLatin1(base));
    doc->fMicroscope = std::make_unique<TMicroscope>(*record);
    // The pointer taken from the record is owned here and deleted on return; the simulation gets
    // its own copy, or an empty list if there is none.
    std::unique_ptr<TLayerList> layers(record->TakeLayers());
    doc->fSimulation = std::make_unique<TLayeredSimulation>(doc.get(), doc->fSpecimen.get(), doc->fMicroscope.get(),
                                                            static_cast<std::int16_t>(doc->calculationState),
                                                            layers ? *layers : TLayerList{});
    doc->fSimulation->SetDocumentPath(path);
    doc->fCrystal->SetFilePath(path);
    doc->fSpecimen->SetFilePath(path);
    doc->TakeSnapshot();
    doc->fCrystal->modified = false;
    doc->valid = true;
    doc->ReadScatteringSettings();
    return doc;
}

bool TSimulationDocument::WriteLayeredTo(QString& target, QString& error)
{
    std::unique_ptr<TStructureFileRecord> rec = MakeRecord(false);
    rec->layered = true;
    // The record holds its list by raw pointer, so the old list is deleted before the pointer is
    // replaced. A simulation that is absent or not layered gives an empty list.
    delete rec->layers;
    const auto* sim = dynamic_cast<const TLayeredSimulation*>(fSimulation.get());
    rec->layers = new TLayerList(sim ? sim->Layers() : TLayerList{});
    // The layers' cell is the specimen's (it follows the first layer).
    if (fSpecimen) {
        rec->a = float(fSpecimen->a);
        rec->b = float(fSpecimen->b);
        // The specimen keeps gamma in radians and the record in degrees: 1.5708 becomes 90.
        rec->gamma = float(fSpecimen->gamma * 57.295779513082320876798154814105);
    }
    rec->c = 3.0f;
    if (!WriteLayFile(target, *rec)) {
        error = QStringLiteral("Could not write the file ") + QFileInfo(target).fileName();
        return false;
    }
    return true;
}
