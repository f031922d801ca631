#pragma once
// The document of one simulation: the ".at" (or ".xyz", CIF) file it lives in
// and the four model objects built from it, which it owns: crystal, the
// specimen cut from it, microscope and simulation. Headless: paths come in as
// arguments, results go out as bool + message; choosing a file and showing a
// window belong to the commands above it.
//
// Ownership: the document deletes simulation, specimen, microscope and crystal;
// its simulation owns neither specimen nor microscope. Interface thread only.
#include <cstdint>
#include <memory>

#include <QByteArray>
#include <QString>

class TCrystal;
class TMicroscope;
class TSimulation;
class TSpecimen;
struct TStructureFileRecord;

// The microscope's values when the document was built (for the parameter dialogs).
struct TMicroscopeSnapshot {
    bool set = true;
    float factor = 1.0f;
    float focus = 0, cs = 0, cs5 = 0;   // A, mm, mm
    float focusSpread = 0;              // A
    float divergence = 0;               // mrad
    float voltage = 0, wavelength = 0;  // kV, A
};

class TSimulationDocument {
public:
    // Files larger than this are refused before reading (a structure file of a
    // few hundred thousand atoms stays well below it).
    static constexpr qint64 kMaxFileBytes = qint64(256) << 20;

    // Opens the file at path, its kind from the suffix ("xyz", "cif", "lay", else
    // ".at"). A CIF file with several structures asks the installed chooser; a
    // dismissed choice gives null with an empty message.
    // Null with a message naming the file when it cannot be read.
    static std::unique_ptr<TSimulationDocument> Open(const QString& path, QString& error);
    // A new document with the default structure, written at once to path (suffix
    // forced to ".at"). Null with a message when the file cannot be written.
    static std::unique_ptr<TSimulationDocument> New(const QString& path, QString& error);
    // A layered document (".lay"): its simulation is a TLayeredSimulation
    // (layered/LayeredDocument.cpp).
    static std::unique_ptr<TSimulationDocument> OpenLayered(const QString& path, QString& error);
    // Deep copy: own crystal, specimen, microscope and simulation.
    TSimulationDocument(const TSimulationDocument& other);
    TSimulationDocument& operator=(const TSimulationDocument&) = delete;
    ~TSimulationDocument();

    // Writes the document to its own path; clears `modified` on success.
    bool Save(QString& error);
    // Writes to path (suffix forced to ".at"), the expanded P1 form on request;
    // resets the calculation state to 1 and makes path the document's file.
    bool SaveAs(const QString& path, bool expandToP1, QString& error);
    // The ".at" text Save writes.
    QByteArray FormatText(bool expandToP1) const;

    void SetFilePath(const QString& path);
    // Reads the CIF file at the document's path into record (one structure block,
    // chosen by the user when there are several). False with a message; throws
    // kCifChoiceCanceled when the user dismisses the choice.
    bool ReadCIF(TStructureFileRecord& record, QString& error);
    void SetCalculationState(std::uint16_t state);

    TCrystal* Crystal() const { return fCrystal.get(); }
    TSpecimen* Specimen() const { return fSpecimen.get(); }
    TMicroscope* Microscope() const { return fMicroscope.get(); }
    TSimulation* Simulation() const { return fSimulation.get(); }

    // The title line at the head of the file: the opened file's until the
    // first save. A file's own title is never written back: every save writes ours.
    static constexpr const char* kStructureFileTitle = "Quorel Structure File";
    QString title;
    TMicroscopeSnapshot microscopeSnapshot;
    bool useElectronScatteringParameters = false;
    bool use5ParameterXRayFit = true;
    bool layered = false;
    std::uint16_t calculationState = 1;
    bool parametersChanged = false;
    bool modified = false;
    QString path;
    QString baseName;
    bool valid = false;
    // The file Save writes holds text Save would not write (another program's, or
    // edited by hand): the commands that save after calculating ask before replacing it.
    bool foreignFile = false;

private:
    TSimulationDocument() = default;
    // Whether a read record may become a document: a cell that spans a volume of
    // sane size, zone indices in range, atoms with numbers for positions. False
    // with a message naming the file and the bad value.
    static bool CheckRecord(const TStructureFileRecord& record, const QString& name, QString& error);
    // Builds crystal, specimen, microscope and simulation from a filled record.
    void BuildFromRecord(TStructureFileRecord& record);
    void TakeSnapshot();
    // Whether Save would write text exactly (the file then is the program's own).
    bool FormatsAs(const QByteArray& text);
    void ReadScatteringSettings();
    // Starts making the plans, worker threads and pixel buffers of the
    // simulation's size in the background (EngineWarmUp.h), so that the first
    // calculation after opening does not pay for them. Only under the
    // program's background planning: test programs plan otherwise and open
    // many documents they never calculate.
    void WarmUpEngine() const;
    // The record the writer formats: the crystal's stored settings overlaid with
    // the current values of crystal, specimen, microscope and simulation.
    std::unique_ptr<TStructureFileRecord> MakeRecord(bool expandToP1) const;
    bool WriteTo(QString& target, bool expandToP1, QString& error);
    bool WriteLayeredTo(QString& target, QString& error);

    // Destroyed in reverse order: simulation first, crystal last.
    std::unique_ptr<TCrystal> fCrystal;
    std::unique_ptr<TSpecimen> fSpecimen;
    std::unique_ptr<TMicroscope> fMicroscope;
    std::unique_ptr<TSimulation> fSimulation;
};
