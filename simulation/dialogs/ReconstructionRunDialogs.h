#pragma once
// The run dialogs of focal-series reconstruction (Gerchberg-Saxton and the
// Shiske filter): the series (a numbered image file, a MAL file, one
// multi-image file or an image stack or volume open in a window), its count,
// increment and focus, the per-image focus values, and the microscope, typed
// or copied from a predefined one. OK verifies the series (counts refused
// before anything is allocated, the first and last files present) and hands
// the run its own microscope; the program's default microscope changes only
// when "Make these the default microscope" is ticked. The reconstructions
// themselves are not part of the program yet, so no menu item opens these
// dialogs. Interface thread only.
#include <QDialog>
#include <QList>
#include <vector>

#include "microscope/MicroscopeList.h"
#include "microscope/TMicroscope.h"
#include "simulation/stemcbed/ReconstructionSeries.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TImage;
struct TFocusSearchRecord;
struct TMALInput;

struct TReconstructionRun {
    TReconstructionSeries series;
    TMicroscope microscope; // the run's own optics
    float sampling = 1.0f;  // A/pixel
};

// An image stack or volume open in a window, offered as the series.
struct TOfferedImageStack {
    QString title;           // the window's title
    TImage* image = nullptr; // its stack image or volume section; not owned
};

class TReconstructionRunDialog : public QDialog {
    Q_OBJECT
public:
    // gerchbergSaxton: that form (the shifts go when the count changes);
    // else the Shiske filter's. defaultMicroscope may be null. microscopes:
    // the predefined ones offered; offered: the open stacks and volumes.
    TReconstructionRunDialog(TReconstructionRun& run, TMicroscope* defaultMicroscope, bool gerchbergSaxton,
                             QWidget* parent, const QList<TMicroscopeListEntry>& microscopes = {},
                             std::vector<TOfferedImageStack> offered = {});
    // What choosing a file in "Open Reconstruction File" does: read the series
    // by the kind of file.
    void SetSeriesFirstFile(const QString& path);

public slots:
    void selectReconstructionSeries();
    void selectReconstructionImageStack(int index);
    void selectMicroscope(int index);
    void customizeReconstruction();
    void accept() override;

private:
    QLineEdit* Field(const char* name) const;
    QPushButton* OkButton() const;
    void ShowOptics(const TMicroscope& m);
    void ShowEntry(const TMicroscopeListEntry& entry);
    void SetupMicroscopeChoice();
    void ShowNumbers(bool stackSeries);
    void ShowSeriesFocus();
    void EnableRun();
    bool VerifySeries();
    void ApplyCalibration(TImage& image);
    void SetupSeriesFromImageFile(const QString& path);
    void SetupSeriesFromMalFile(const QString& path);
    void TakeMalNumbers(const TFocusSearchRecord& record, const TMALInput& input);
    void SetupSeriesFromMultiImageFile(const QString& path);

    TReconstructionRun& fRun;
    TMicroscope* fDefault;
    bool fGerchbergSaxton;
    bool fReady = false;
    QList<TMicroscopeListEntry> fMicroscopes;
    std::vector<TOfferedImageStack> fOffered;
    QComboBox* fMicroscopeChoice = nullptr;
    QComboBox* fStackChoice = nullptr;
};

// True when accepted, with the run filled.
bool RunGSReconstructionDialog(TReconstructionRun& run, TMicroscope* defaultMicroscope, QWidget* parent);
bool RunShiskeFilterDialog(TReconstructionRun& run, TMicroscope* defaultMicroscope, QWidget* parent);
