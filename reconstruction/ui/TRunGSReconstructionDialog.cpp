/*
 * Builds the run dialog of the Gerchberg-Saxton reconstruction, shows the record's values in it
 * and reads them back when the user presses Run. Widgets are tied to the code by object name: the
 * constructor assigns the names, ShowRecordFields fills the widgets through them and accept reads
 * them by the same strings. Edits go into the working record fWork, which accept commits after its
 * checks have passed. A starting exit wave is the exception: it is loaded into fWork as soon as
 * its file is chosen.
 */
#include "reconstruction/ui/TRunGSReconstructionDialog.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QVBoxLayout>

#include "app/services/AppGlobals.h"
#include "core/Alerts.h"
#include "core/ui/DialogRunner.h"
#include "fileformats/open/ImageFromFileData.h"
#include "fileformats/open/OpenImageFile.h"
#include "image/TImage.h"
#include "microscope/ui/MicroscopeWindows.h"
#include "reconstruction/ui/RunDialogForms.h"

TRunGSReconstructionDialog::TRunGSReconstructionDialog(TIERecord* record, QWidget* parent)
    : TFocalSeriesRunDialog(record, kGerchbergSaxton, parent)
{
    using namespace rundialogforms;
    // The object names given in this constructor are keys, not decoration: renaming a widget here
    // means changing the matching string in ShowRecordFields and accept.
    setObjectName(QStringLiteral("TRunGSReconstructionDialog"));
    setWindowTitle(QStringLiteral("Gerchberg-Saxton Through Focus Reconstruction"));
    resize(839, 774);
    setMinimumSize(759, 743);
    setMaximumSize(900, 800);
    auto* outer = new QVBoxLayout(this);
    outer->addLayout(SourceRow(this, QStringLiteral("Select Starting File for the Reconstruction...")));
    outer->addLayout(NameRow(this, QStringLiteral("File Name of First Image in the Image Series")));
    auto* series = new QGridLayout;
    // Columns advance by two per field, so the percent sign in column 6 follows the field begun in
    // column 4.
    AddField(series, 0, 0, this, "startingFocus", QString::fromUtf8("First Focus [\u00c5]"));
    AddField(series, 0, 2, this, "numImages", QStringLiteral("# Images in Series"));
    AddField(series, 0, 4, this, "sampling", QString::fromUtf8("Image Sampling [\u00c5/px] "));
    AddField(series, 1, 0, this, "focusStep", QString::fromUtf8("Focus Step [\u00c5]    "));
    AddField(series, 1, 2, this, "increment", QStringLiteral("Image Number Increment"));
    AddField(series, 2, 0, this, "iterationsPerCycle", QStringLiteral("# Iterations/Cycle   "));
    AddField(series, 2, 2, this, "numCycles", QStringLiteral("   Max # Cycles"));
    AddField(series, 2, 4, this, "changeInFitLimit", QStringLiteral("Stop when change in fit is less than "));
    series->addWidget(new QLabel(QStringLiteral("%"), this), 2, 6);
    outer->addLayout(series);
    outer->addLayout(NumberRow(this));
    auto* options = new QGridLayout;
    options->addWidget(AddCheck(this, "imagesAreSimulated", QStringLiteral("Simulated Images (no alignment/noise processing")), 0, 0);
    options->addWidget(AddCheck(this, "searchForOptimumFocii", QStringLiteral("Search for Optimum Foci / Focus Steps")), 1, 0);
    options->addWidget(AddCheck(this, "liveUpdateOfReconstruction", QStringLiteral("Show live update of reconstructed wave functions")), 2, 0);
    options->addWidget(AddCheck(this, "showImagePlaneWaveFunctions", QStringLiteral("On completion show image/wavefunction amplitudes")), 3, 0);
    auto* fade = new QHBoxLayout;
    fade->addWidget(AddCheck(this, "fadeToMean", QStringLiteral("Fade Images to Mean")));
    fade->addWidget(new QLabel(QStringLiteral("Border Width"), this));
    auto* width = new QLineEdit(this);
    width->setObjectName(QStringLiteral("fadeWidth"));
    fade->addWidget(width);
    fade->addWidget(new QLabel(QStringLiteral("px"), this));
    options->addLayout(fade, 4, 0);
    auto* exitWave = AddGroup(this, "useExistingExitWave", QStringLiteral("Start from previously Computed Exit Wave"), true);
    auto* exitLayout = new QHBoxLayout(exitWave);
    auto* selectWave = new QPushButton(QStringLiteral("Select Exit Wave..."), exitWave);
    selectWave->setObjectName(QStringLiteral("selectExitWave"));
    auto* waveName = new QLabel(QStringLiteral("-"), exitWave);
    waveName->setObjectName(QStringLiteral("exitWaveFileName"));
    exitLayout->addWidget(selectWave);
    exitLayout->addWidget(waveName, 1);
    // Spans the first three rows beside the check boxes, which leaves row 3 of this column for the
    // customise button.
    options->addWidget(exitWave, 0, 1, 3, 1);
    auto* customize = new QPushButton(QStringLiteral("Customize Reconstruction..."), this);
    customize->setObjectName(QStringLiteral("customizeReconstruction"));
    options->addWidget(customize, 3, 1);
    outer->addLayout(options);
    outer->addWidget(MicroscopeGroup(this, true));
    auto* groups = new QHBoxLayout;
    groups->addWidget(PreFilterGroup(this, true));
    groups->addWidget(AlignmentGroup(this, true));
    outer->addLayout(groups);
    auto* post = AddGroup(this, "postProcessing", QStringLiteral("Post Reconstruction Filtering"), false);
    auto* postGrid = new QGridLayout(post);
    postGrid->addWidget(AddCheck(post, "showAverageCTF", QStringLiteral("Show Average  <CTF>  Damping")), 0, 0);
    // Both radio buttons have the group box as parent, and Qt makes radio buttons with the same
    // parent exclusive, so checking one clears the other.
    auto* oneD = new QRadioButton(QStringLiteral("1D Damping"), post);
    oneD->setObjectName(QStringLiteral("showAverage1DCTF"));
    auto* twoD = new QRadioButton(QStringLiteral("2D Damping"), post);
    twoD->setObjectName(QStringLiteral("showAverage2DCTF"));
    postGrid->addWidget(oneD, 0, 1);
    postGrid->addWidget(twoD, 0, 2);
    postGrid->addWidget(AddCheck(post, "postLowFrequencyFilter", QStringLiteral("Low Frequency Filter            ")), 1, 0);
    auto* postValue = new QLineEdit(post);
    postValue->setObjectName(QStringLiteral("postLowFrequencyFilterValue"));
    postGrid->addWidget(postValue, 1, 1);
    postGrid->addWidget(new QLabel(QString::fromUtf8("1/\u00c5"), post), 1, 2);
    postGrid->addWidget(AddCheck(post, "applyCTFDamping", QStringLiteral("Apply <CTF> Frequency Damping as Point Spread Function")), 2, 0, 1, 3);
    outer->addWidget(post);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(ButtonBox(this));
    outer->addLayout(bottom);
    UseSmallFont(this);
    // This button is not created here by name but comes from the shared form helpers, so it has to
    // be looked up, and only after the rows are built.
    connect(findChild<QPushButton*>(QStringLiteral("selectImage")), &QPushButton::clicked, this,
            &TFocalSeriesRunDialog::selectReconstructionSeries);
    connect(customize, &QPushButton::clicked, this, &TFocalSeriesRunDialog::customizeReconstruction);
    connect(selectWave, &QPushButton::clicked, this, &TRunGSReconstructionDialog::selectExitWave);
    // Comes last, once the widgets and their connections exist.
    FinishConstruction(QStringLiteral("Run"));
}

// Adds this dialog's own fields to those the base class shows. It only copies from fWork to the
// widgets; the way back is in accept.
void TRunGSReconstructionDialog::ShowRecordFields()
{
    TFocalSeriesRunDialog::ShowRecordFields();
    const TIERecord& r = fWork;
    SetField("iterationsPerCycle", QString::number(r.iterationsPerCycle));
    SetField("numCycles", QString::number(r.numCycles));
    SetNumber("changeInFitLimit", r.changeInFitLimit);
    SetChecked("searchForOptimumFocii", r.searchForOptimumFocii);
    SetChecked("liveUpdateOfReconstruction", r.liveUpdateOfReconstruction);
    SetChecked("showImagePlaneWaveFunctions", r.showImagePlaneWaveFunctions);
    SetChecked("fadeToMean", r.fadeToMean);
    SetField("fadeWidth", QString::number(r.fadeWidth));
    // The group is shown checked only if a wave has really been chosen; the option alone, without
    // a wave, appears as off.
    SetChecked("useExistingExitWave", r.useExistingExitWave && r.exitWaveChosen);
    if (auto* name = findChild<QLabel*>(QStringLiteral("exitWaveFileName")))
        name->setText(r.exitWavePath.isEmpty() ? QStringLiteral("-") : QFileInfo(r.exitWavePath).fileName());
    SetChecked("showAlignedImages", r.showAlignedImages);
    SetChecked("saveAlignedImages", r.saveAlignedImages);
    SetChecked("exportImageShifts", r.exportImageShifts);
    SetChecked("integerPixelShifts", r.integerPixelShifts);
    SetChecked("subtractBackground", r.subtractBackground);
    SetNumber("backgroundValue", r.backgroundValue);
    SetChecked("showAverageCTF", r.showAverageCTF);
    // Setting one of the pair is enough, as the other clears itself.
    SetChecked(r.showAverage2DCTF ? "showAverage2DCTF" : "showAverage1DCTF", true);
    SetChecked("applyCTFDamping", r.applyCTFDamping);
    const TMicroscope& m = r.microscope;
    SetNumber("coma", m.comaMagnitude);
    SetNumber("comaAngle", m.comaAngle);
    SetNumber("astig2", m.astigmatism2FoldMagnitude);
    SetNumber("astig2Angle", m.astigmatism2FoldAngle);
    SetNumber("astig3", m.astigmatism3FoldMagnitude);
    SetNumber("astig3Angle", m.astigmatism3FoldAngle);
}

// Loads a file as the starting exit wave and returns true only if it was accepted. A wave has to
// be complex and match the image size in the record exactly: for a series of 512 by 512 images, a
// wave of 1024 by 1024 is refused.
bool TRunGSReconstructionDialog::SetStartExitWave(const QString& path)
{
    TIERecord& r = fWork;
    // A file that cannot be opened changes nothing; an opened one drops the wave
    // chosen before, also when it is refused.
    TImage* opened = OpenImageFile(path);
    if (!opened)
        return false;
    r.referenceExitWave.reset();
    r.exitWaveChosen = false;
    // The dialog keeps its own copy, so the opened image can be given back through
    // DeleteOpenedImage at once, before the checks that may return early.
    std::unique_ptr<TImage> image(new TImage(*opened));
    DeleteOpenedImage(opened);
    if (!image->IsComplex()) {
        ShowAlert(QStringLiteral("The Selected Image must be Complex to be used as starting Exit Wave"));
        return false;
    }
    if (image->Width() != r.imageWidth || image->Height() != r.imageHeight) {
        ShowAlert(QStringLiteral("The Selected Image does not have the correct dimension"));
        return false;
    }
    // The flag, the wave and its path are set together, only after both checks. The record takes
    // ownership of the image, so the local pointer is empty from here on.
    r.exitWaveChosen = true;
    r.referenceExitWave = std::move(image);
    r.exitWavePath = path;
    r.useExistingExitWave = true;
    if (auto* name = findChild<QLabel*>(QStringLiteral("exitWaveFileName")))
        name->setText(QFileInfo(path).fileName());
    return true;
}

void TRunGSReconstructionDialog::selectExitWave()
{
    QFileDialog dialog(this, QStringLiteral("Select Exit Wave"),
                       QSettings().value(QStringLiteral("images/opendirectory")).toString());
    dialog.setObjectName(QStringLiteral("openExitWave"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    // The global flag is raised just for the time the modal dialog runs. Nothing may return
    // between the two assignments, or it would stay set.
    gFileDialogOpen = true;
    const int answer = RunModalDialog(&dialog);
    gFileDialogOpen = false;
    // Cancelling leaves the wave chosen before in place.
    if (answer == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        SetStartExitWave(dialog.selectedFiles().first());
}

// Works in stages: verify the series, read the numbers into local variables, check them, and only
// then write to fWork, commit and close. Each early return skips QDialog::accept, so the dialog
// stays open for the user to correct the entry.
void TRunGSReconstructionDialog::accept()
{
    if (!VerifyReconstructionSeries()) {
        ShowAlert(QStringLiteral("Series Failed to Verify Integrity"));
        return;
    }
    TIERecord& r = fWork;
    TMicroscope& m = r.microscope;
    // The locals start from the record's values and take the entries in their place. Writing to
    // fWork directly would leave it half changed when a later field turns out to be invalid.
    float sampling = r.sampling, voltage = m.voltage, cs = m.cs3, cs5 = m.cs5, spread = m.focusSpread;
    float divergence = m.divergence, aperture = m.objectiveApertureOuter, limit = r.changeInFitLimit;
    float high = r.highFrequencyFilterValue, low = r.lowFrequencyFilterValue, post = r.postLowFrequencyFilterValue;
    float cutoff = r.phaseCorrelationCutoff, background = r.backgroundValue;
    float coma = m.comaMagnitude, comaAngle = m.comaAngle, a2 = m.astigmatism2FoldMagnitude,
          a2Angle = m.astigmatism2FoldAngle, a3 = m.astigmatism3FoldMagnitude, a3Angle = m.astigmatism3FoldAngle;
    int iterations = r.iterationsPerCycle, cycles = r.numCycles, fade = r.fadeWidth;
    // The chain stops at the first field that fails, so the user deals with one problem at a time.
    // Iterations and cycles have to be at least 1, while a border width of 0 is allowed.
    if (!ReadNumber("sampling", "the Sampling", sampling) || !ReadNumber("voltage", "the Voltage", voltage) ||
        !ReadNumber("cs", "Cs", cs) || !ReadNumber("cs5", "Cs5", cs5) ||
        !ReadNumber("focusSpread", "the Focus Spread", spread) ||
        !ReadNumber("divergence", "the Divergence", divergence) || !ReadNumber("aperture", "the Aperture", aperture) ||
        !ReadNumber("changeInFitLimit", "the Change in Fit", limit) ||
        !ReadNumber("highFrequencyFilterValue", "the High Frequency Limit", high) ||
        !ReadNumber("lowFrequencyFilterValue", "the Low Frequency Filter", low) ||
        !ReadNumber("postLowFrequencyFilterValue", "the Post Reconstruction Filter", post) ||
        !ReadNumber("phaseCorrelationCutoff", "the Cut-off", cutoff) ||
        !ReadNumber("backgroundValue", "the Background Value", background) || !ReadNumber("coma", "the Coma", coma) ||
        !ReadNumber("comaAngle", "the Coma Angle", comaAngle) || !ReadNumber("astig2", "the 2-Fold Astigmatism", a2) ||
        !ReadNumber("astig2Angle", "the 2-Fold Astigmatism Angle", a2Angle) ||
        !ReadNumber("astig3", "the 3-Fold Astigmatism", a3) ||
        !ReadNumber("astig3Angle", "the 3-Fold Astigmatism Angle", a3Angle) ||
        !ReadWhole("iterationsPerCycle", "the Iterations per Cycle", 1, 32767, iterations) ||
        !ReadWhole("numCycles", "the Number of Cycles", 1, 32767, cycles) ||
        !ReadWhole("fadeWidth", "the Border Width", 0, 32767, fade))
        return;
    // Written as a negated comparison so that NaN is refused along with zero and negative values.
    // If both values are bad, the message names the sampling.
    if (!(sampling > 0) || !(voltage > 0)) {
        ShowAlert(QStringLiteral("Improper Value for %1: it must be greater than 0.")
                      .arg(sampling > 0 ? QStringLiteral("the Voltage") : QStringLiteral("the Sampling")));
        return;
    }
    // Image numbers are shown from 1 and stored from 0: entering 3 and 12 stores 2 and 11. The
    // ending number may not be below the starting number just read, so the range holds at least
    // one image. The upper bound is the count of the loaded stack, or the record's image count if
    // there is no stack. A hidden field leaves the stored range alone.
    if (r.seriesInOneFile && !Field("startingNumber")->isHidden()) {
        const int count = r.imageStack ? r.imageStack->GetCount() : r.imageCount;
        int first = r.firstNumber + 1, last = r.lastNumber + 1;
        if (!ReadWhole("startingNumber", "the Starting Number", 1, count, first) ||
            !ReadWhole("endingNumber", "the Ending Number", first, count, last))
            return;
        r.firstNumber = first - 1;
        r.lastNumber = last - 1;
    }
    // From here to the commit there is no early return, so the values are taken over as a whole.
    r.sampling = sampling;
    m.SetVoltage(voltage);
    m.cs3 = cs;
    m.cs5 = cs5;
    m.focusSpread = spread;
    m.divergence = divergence;
    m.objectiveApertureOuter = aperture;
    m.comaMagnitude = coma;
    m.comaAngle = comaAngle;
    m.astigmatism2FoldMagnitude = a2;
    m.astigmatism2FoldAngle = a2Angle;
    m.astigmatism3FoldMagnitude = a3;
    m.astigmatism3FoldAngle = a3Angle;
    r.changeInFitLimit = limit;
    r.highFrequencyFilterValue = high;
    r.lowFrequencyFilterValue = low;
    r.postLowFrequencyFilterValue = post;
    r.phaseCorrelationCutoff = cutoff;
    r.backgroundValue = background;
    r.iterationsPerCycle = iterations;
    r.numCycles = cycles;
    r.fadeWidth = fade;
    // Reads the state of a check box, a checkable group or a radio button by name, in that order.
    // A name that matches none of them gives false without any message, so a misspelt name looks
    // like an option switched off.
    auto checked = [this](const char* name) {
        if (QCheckBox* c = Check(name))
            return c->isChecked();
        if (QGroupBox* g = Group(name))
            return g->isChecked();
        auto* radio = findChild<QRadioButton*>(QLatin1String(name));
        return radio && radio->isChecked();
    };
    r.imagesAreSimulated = checked("imagesAreSimulated");
    r.searchForOptimumFocii = checked("searchForOptimumFocii");
    r.liveUpdateOfReconstruction = checked("liveUpdateOfReconstruction");
    r.showImagePlaneWaveFunctions = checked("showImagePlaneWaveFunctions");
    r.fadeToMean = checked("fadeToMean");
    r.alignImages = checked("alignImages");
    // 0 stands for cross-correlation, 1 for its button being off.
    r.alignmentMethod = checked("alignCrossCorrelation") ? 0 : 1;
    r.showAlignedImages = checked("showAlignedImages");
    r.saveAlignedImages = checked("saveAlignedImages");
    r.exportImageShifts = checked("exportImageShifts");
    r.integerPixelShifts = checked("integerPixelShifts");
    r.wienerFilter = checked("wienerFilter");
    r.lowFrequencyFilter = checked("lowFrequencyFilter");
    r.highFrequencyFilter = checked("highFrequencyFilter");
    r.subtractBackground = checked("subtractBackground");
    r.postLowFrequencyFilter = checked("postLowFrequencyFilter");
    r.applyCTFDamping = checked("applyCTFDamping");
    r.showAverageCTF = checked("showAverageCTF");
    r.showAverage2DCTF = checked("showAverage2DCTF");
    // Summary flags derived from the single filters, so they have to be set after them. With only
    // the low frequency filter checked, preFilter is true; showing the average CTF does not count
    // as a post filter.
    r.preFilter = r.wienerFilter || r.lowFrequencyFilter || r.highFrequencyFilter;
    r.postFilter = r.postLowFrequencyFilter || r.applyCTFDamping;
    r.useExistingExitWave = checked("useExistingExitWave");
    // Checking the group without a loaded wave leaves this false, so after Run a true value means
    // that referenceExitWave is held. Clearing the group makes it false too, but does not release
    // the wave.
    r.exitWaveChosen = r.useExistingExitWave && r.referenceExitWave != nullptr;
    // Called after the entries have been written, so that it works on the new values in fWork and
    // not on those from before the edit.
    RecomputeFocusValues();
    // Every Run makes its microscope the program's default.
    UseAsDefaultMicroscope();
    // Follows the last change to fWork, and closing comes after it, so code waiting for the
    // dialog's Accepted result runs when the commit is done.
    CommitRecord();
    QDialog::accept();
}
