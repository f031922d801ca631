// Members of microscope script values: optical parameters, beam tilts and
// the chi, CTF, lens-function and phase-plate images.
#include <cmath>

#include "core/Alerts.h"
#include "core/numerics/ScriptError.h"
#include "image/ArrayMemory.h"
#include "image/CalibrationUnit.h"
#include "image/TImage.h"
#include "microscope/BeamTilt.h"
#include "simulation/engine/TSimulation.h"
#include "simulation/engine/TSpecimen.h"
#include "script/interpreter/ScriptMemberSupport.h"
#include "script/interpreter/ScriptSimulationMembers.h"
#include "script/interpreter/TScriptMicroscope.h"
#include "script/interpreter/TScriptVariable.h"

namespace {

// Names are lower case to match the member name after the dispatcher has lower-cased it. Aliases
// share a code: focus and getfocus both carry 'gfoc', and opticaxis, getopticaxis and getbeamtilt
// carry 'gtOA'. A name listed twice, such as lensfunction, documents two argument forms of one
// code. Letter case matters in the codes ('gApH', 'gApk'), a new code needs its own case in
// CallMicroscopeMember, and the row with the null name must stay last because it ends the table.
const ScriptMemberEntry kMicroscopeMembers[] = {
    {"chi", 'gChi', "image CHI([number sizex=1024, [number dx=0.2], [number sizey=sizex], [number dy=dx]]) - Returns the phase chi"},
    {"ctf", 'gCTF', "image CTF([number sizex=1024, [number dx=0.2], [number sizey=sizex], [number dy=dx]]) - Returns the contrast transfer function"},
    {"displaychi", 'dChi', "void DisplayCHI([number sizex=1024, [number dx=0.2], [number sizey=sizex], [number dy=dx]]) - Shows the phase chi"},
    {"displayctf", 'dCTF', "void DisplayCTF([number sizex=1024, [number dx=0.2], [number sizey=sizex], [number dy=dx]]) - Shows the CTF"},
    {"displaylensfunction", 'dLFn', "void DisplayLensFunction([number sizex=1024, [number dx=0.2], [number sizey=sizex], [number dy=dx]]) - Shows the lens function"},
    {"edit", 'Edit', "void Edit() - Allows editing of all the microscope parameters"},
    {"aperture", 'gApA', "number Aperture() - Returns the outer aperture in mrad"},
    {"apertureh", 'gApH', "number ApertureH() - The aperture centre H [pixel] into a variable"},
    {"aperturek", 'gApk', "number ApertureK() - The aperture centre K [pixel] into a variable"},
    {"cs", 'gtCs', "number Cs() - Returns the Cs in millimeter"},
    {"cs5", 'gCs5', "number Cs5() - Returns the Cs5 in millimeter"},
    {"delta", 'gDel', "number Delta() - Returns the spread of focus in Angstrom"},
    {"divergence", 'gDiv', "number Divergence() - Returns the divergence in mrad"},
    {"focus", 'gfoc', "number Focus() - Returns the focus in Angstrom"},
    {"focusspread", 'gDel', "number FocusSpread() - Returns the spread of focus in Angstrom"},
    {"inneraperture", 'gAp2', "number InnerAperture() - Returns the inner aperture radius in 1/Angstrom"},
    {"opticaxis", 'gtOA', "void OpticAxis(number magnitude_in_mrad,number direction_in_degree)"},
    {"opticaxishk", 'gOAx', "void OpticAxisHK(number h[pixel],number k[pixel])"},
    {"outeraperture", 'gAp1', "number OuterAperture() - Returns the outer aperture radius in 1/Angstrom"},
    {"phaseshift", 'gPhs', "number PaseShift() - Returns the phase shift of the phase plate in units of Pi"},
    {"phaseplaterad1", 'gPhR', "number PhasePlateRad1() - Returns the inner radius of the phase plate"},
    {"phaseplaterad2", 'gPR2', "number PhasePlateRad2() - Returns the outer radius of the phase plate"},
    {"wavelength", 'wavl', "number wavelength() - Returns the wavelength in Angstrom"},
    {"voltage", 'gVol', "number Voltage() - Returns the voltage in kV"},
    {"vibrationx", 'gVbX', "number VibrationX() - Returns the vibration along x in Angstrom"},
    {"vibrationy", 'gVbY', "number VibrationY() - Returns the vibration along y in Angstrom"},
    {"vibration", 'gVib', "void Vibration(number vibX, number vibY)"},
    {"twofoldastigmatism", 'g2As', "void TwoFoldAstigmatism(number ToBeSetToValueInAngstrom, number ToBeSetToAngleInDegrees)"},
    {"threefoldastigmatism", 'g3As', "void ThreeFoldAstigmatism(number ToBeSetToValueInAngstrom, number ToBeSetToAngleInDegrees)"},
    {"getaperture", 'gApA', "number GetAperture() - Returns the outer aperture in mrad"},
    {"getapertureh", 'gApH', "number GetApertureH() - The aperture centre H [pixel] into a variable"},
    {"getaperturek", 'gApk', "number GetApertureK() - The aperture centre K [pixel] into a variable"},
    {"getaperturecenter", 'gApC', "void GetApertureCenter(number h,number k) - tilt [mrad] and direction [degree]"},
    {"getaperturecenterhk", 'gAhk', "void GetApertureCenterHK(number h,number k)"},
    {"getbeamtilt", 'gtOA', "void GetBeamTilt(number magnitude_in_mrad,number direction_in_degree)"},
    {"getcoma", 'gCom', "GetComa(number ToBeSetToValueInAngstrom, number ToBeSetToAngleInDegrees)"},
    {"getcs", 'gtCs', "number GetCs() - Returns the Cs in millimeter"},
    {"getcs5", 'gCs5', "number GetCs5() - Returns the Cs5 in millimeter"},
    {"getdelta", 'gDel', "number GetDelta() - Returns the spread of focus in Angstrom"},
    {"getdivergence", 'gDiv', "number GetDivergence() - Returns the divergence in mrad"},
    {"getfocus", 'gfoc', "number GetFocus() - Returns the focus in Angstrom"},
    {"getfocusspread", 'gDel', "number GetFocusSpread() - Returns the spread of focus in Angstrom"},
    {"getinneraperture", 'gAp2', "number GetInnerAperture() - Returns the inner aperture radius in 1/Angstrom"},
    {"getopticaxis", 'gtOA', "void GetOpticAxis(number magnitude [mrad],number direction [degree])"},
    {"getopticaxishk", 'gOAx', "void GetOpticAxisHK(number h[pixel],number k[pixel])"},
    {"getouteraperture", 'gAp1', "number GetOuterAperture() - Returns the outer aperture radius in 1/Angstrom"},
    {"getphaseshift", 'gPhs', "number GetPaseShift() - Returns the phase shift of the phase plate in units of Pi"},
    {"getphaseplaterad1", 'gPhR', "number GetPhasePlateRad1() - Returns the inner radius of the phase plate"},
    {"getphaseplaterad2", 'gPR2', "number GetPhasePlateRad2() - Returns the outer radius of the phase plate"},
    {"getvoltage", 'gVol', "number GetVoltage() - Returns the voltage in kV"},
    {"getvibrationx", 'gVbX', "number GetVibrationX() - Returns the vibration along x in Angstrom"},
    {"getvibrationy", 'gVbY', "number GetVibrationY() - Returns the vibration along y in Angstrom"},
    {"getvibration", 'gVib', "void GetVibration(number vibX, number vibY)"},
    {"lensfunction", 'gLFn', "image LensFunction([number sizex=1024, [number dx=0.2], [number sizey=sizex], [number dy=dx]])"},
    {"lensfunction", 'gLFn', "image LensFunction(image img) - returns exp(-i*Chi) * damping"},
    {"phaseplate", 'phsp', "image PhasePlate([number sizex=1024, [number dx=0.2], [number sizey=sizex], [number dy=dx]])"},
    {"phaseplate", 'phsp', "image PhasePlate(image img) - returns A*exp(-i*PhaseShift) PhaseShift = 0 outside active region, Specified inside,"},
    {"print", 'PrnT', "void Print() - Prints the current microscope settings to the log window"},
    {"set3foldastigmatism", 's3As', "Set3FoldAstigmatism(number valueInAngstrom, number angleInDegrees)"},
    {"set2foldastigmatism", 's2As', "Set2FoldAstigmatism(number valueInAngstrom, number angleInDegrees)"},
    {"setaperture", 'sAp1', "void SetAperture(number aperture) - outer radius in 1/Angstrom"},
    {"setapertureh", 'sApH', "void SetApertureH(number h)"},
    {"setaperturek", 'sApk', "void SetApertureK(number k)"},
    {"setaperturehk", 'sAhk', "void SetApertureHK(number h,number k)"},
    {"setaperturecenter", 'sApC', "void SetApertureCenter(number magnitude [mrad],number direction [degree])"},
    {"setbeamtilt", 'stOA', "void SetBeamTilt(number magnitude_in_mrad,number direction_in_degree)"},
    {"setcoma", 'sCom', "SetComa(number valueInAngstrom, number angleInDegrees)"},
    {"setcs", 'stCs', "void SetCs(number cs [millimeter])"},
    {"setcs5", 'sCs5', "void SetCs5(number cs5 [millimeter])"},
    {"setdelta", 'sDel', "void SetDelta(number Delta [Angstrom])"},
    {"setdivergence", 'sDiv', "void SetDivergence(number div [mrad])"},
    {"setfocus", 'sfoc', "void SetFocus(number focus [Angstrom])"},
    {"setfocusspread", 'sDel', "void SetFocusSpread(number Delta [Angstrom])"},
    {"setinneraperture", 'sAp2', "void SetInnerAperture(number innerAperture)"},
    {"setimagesampling", 'Smpl', "void SetImageSampling(number dx [number d= dx])"},
    {"setimagesize", 'Size', "void SetImageSize(number sizex [,number dy = dx])"},
    {"setopticaxis", 'stOA', "void SetOpticAxis(number magnitude [mrad],number direction [degree])"},
    {"setopticaxishk", 'sOAx', "void SetOpticAxisHK(number h [pixel],number k [pixel])"},
    {"setouteraperture", 'sAp1', "void SetOuterAperture(number aperture)"},
    {"setphaseshift", 'sPhs', "void SetPaseShift(number phase [units of Pi])"},
    {"setphaseplaterad1", 'sPhR', "void SetPhasePlateRad1(number radius [1/Angstrom])"},
    {"setphaseplaterad2", 'sPR2', "void SetPhasePlateRad2(number rad [1/Angstrom])"},
    {"setvibration", 'sVib', "void SetVibration(number vibX [Angstrom], number vibY [Angstrom])"},
    {"setvibrationx", 'sVbX', "void SetVibrationX(number vibX [Angstrom])"},
    {"setvibrationy", 'sVbY', "void SetVibrationY(number vibY [Angstrom])"},
    {"setvoltage", 'sVol', "void SetVoltage(number voltage [kVolt])"},
    {nullptr, 0, ""}};

// The size and sampling of an image member: numbers (sizex, dx, sizey, dy,
// each optional) or one image whose size and scale are taken.
void MicroscopeImageGrid(const TScriptMicroscope& m, const TScriptArguments& args, bool acceptImage, int* sx,
                         float* dx, int* sy, float* dy)
{
    // The four outputs come from one of three sources, tried in order: an image, a simulation
    // variable, then plain numbers. In the number form a missing value is taken from an earlier
    // one or from the microscope: (512) on a microscope sampled at 0.1 gives 512 x 512 at 0.1 x
    // 0.1, and (512, 0.2, 256) gives 512 x 256 at 0.2 x 0.2. The limits at the end apply to all
    // three sources.
    const int n = args.Count();
    // acceptImage is set for LensFunction and PhasePlate alone. For the other image members an
    // image argument falls through to the number form below.
    if (acceptImage && n >= 1 && IsImageType(args[0].Type())) {
        const TImage* image = args[0].Image();
        // A variable can have an image type and still hold no image, or one without pixels, so
        // both are tested before size and scale are read.
        if (!image || !image->HasPixels())
            ScriptRuntimeError(QStringLiteral("The Image %1 does not exist").arg(args[0].NameText()));
        *sx = image->Width();
        *sy = image->Height();
        *dx = image->XScale();
        *dy = image->YScale();
    } else if (const TScriptVariable* named = n >= 1 && acceptImage ? args.Variable(0) : nullptr;
               named && named->Type() == kScriptSimulation) {
        // The grid of the simulation's images: its sampling over the cell's face.
        const TSimulation* simulation = named->Simulation();
        // Both pointers are needed: the simulation gives the pixel counts, and its specimen gives
        // the width and height that are divided by them.
        if (!simulation || !simulation->mSpecimen)
            ScriptRuntimeError(QStringLiteral("The simulation %1 does not exist").arg(named->NameText()));
        *sx = simulation->mSamplingWidth;
        *sy = simulation->mSamplingHeight;
        // Must come before the two divisions below, which would otherwise divide by zero. With 256
        // pixels over a width of 51.2 they give a sampling of 0.2.
        if (*sx <= 0 || *sy <= 0)
            ScriptRuntimeError(QStringLiteral("The simulation %1 has no sampling").arg(named->NameText()));
        *dx = float(SimulationImageWidth(*simulation->mSpecimen) / *sx);
        *dy = float(SimulationImageHeight(*simulation->mSpecimen) / *sy);
    } else {
        *sx = n >= 1 ? ScriptTruncatedArgument(args, 0) : m.TableWidth();
        *dx = n >= 2 ? ScriptNumberArgument(args, 1) : m.SamplingX();
        *sy = n >= 3 ? ScriptTruncatedArgument(args, 2) : *sx;
        *dy = n >= 4 ? ScriptNumberArgument(args, 3) : *dx;
    }
    // Checked before anything is allocated: a huge or empty grid is refused.
    if (*sx <= 0 || *sy <= 0 || std::int64_t(*sx) * *sy > kMaxArrayPixels)
        ScriptRuntimeError(QStringLiteral("The image size %1 x %2 is not possible").arg(*sx).arg(*sy));
    // Written as !(x > 0) so that NaN fails too; a test for x <= 0 would let it through. isfinite
    // then turns away infinity, which is greater than zero.
    if (!(*dx > 0.0f) || !(*dy > 0.0f) || !std::isfinite(*dx) || !std::isfinite(*dy))
        ScriptRuntimeError("The sampling must be a positive number");
}

// Wraps a table of the microscope in a new image calibrated in reciprocal space. The caller owns
// the image and must delete it or hand it on.
TImage* MicroscopeImage(const TArray& array, float dx, float dy)
{
    auto* image = new TImage(array, 90.0f);
    // One pixel in reciprocal space is 1 / (pixels * sampling): 1024 pixels at 0.2 Angstrom span
    // 204.8 Angstrom, so the step is about 0.00488 1/Angstrom. The two axes are worked out apart
    // because their size and sampling may differ.
    const float sx = float(1.0 / (double(image->Width()) * dx));
    const float sy = float(1.0 / (double(image->Height()) * dy));
    image->SetScale(sx, sy);
    image->SetCalibrationUnit(kUnitReciprocalAngstrom);
    image->UpdateUnitStrings();
    return image;
}

// Turns a lens-function image into the contrast transfer function in place. The lens function is
// exp(-i*chi) times a damping factor, so its imaginary part is -sin(chi) * damping, and the sign
// flip makes that +sin(chi) * damping. With chi = pi/2 and no damping, exp(-i*pi/2) is -i, the
// imaginary part is -1 and the pixel ends as 1.
void MicroscopeCTF(TImage* image)
{
    image->Imaginary(false);
    *image->GetArray() *= -1.0f;
    // The pixels were changed through the array itself, so values cached from before the sign flip
    // have to go.
    image->GetArray()->ResetCaches();
}

} // namespace

// The table has internal linkage in the unnamed namespace, so code outside this source needs a
// function to reach it.
const ScriptMemberEntry* MicroscopeMemberTable()
{
    return kMicroscopeMembers;
}

void ListMicroscopeMembers()
{
    // Aliases have rows of their own, so focus and getfocus both appear in the listing.
    ListScriptMembers(kMicroscopeMembers, "Available Microscope Member Functions:\n\n");
}

// Runs one member call by finding its row and switching on the code. Number getters leave their
// value in result; ApertureH, ApertureK and the two-value getters write into the variables passed
// as arguments instead. Setters convert from script units to stored units where the two differ,
// and leave result cleared. Those that assign fields directly also mark the microscope out of
// date, so that the next image member works from the new values.
void CallMicroscopeMember(TScriptVariable& variable, const QByteArray& member, TScriptArguments& args,
                          TScriptVariable& result)
{
    const QByteArray name = member.toLower();
    // Cleared before the first check can fail, so a void member or an error does not leave a value
    // from an earlier call behind.
    ClearScriptVariable(result);
    const ScriptMemberEntry* row = FindScriptMemberRow(kMicroscopeMembers, name);
    if (!row)
        ScriptRuntimeError(QStringLiteral("%1 is not a member function of class Microscope").arg(QLatin1String(name)));
    // row is used without a further test from here on, and m after the check below, so both checks
    // rely on ScriptRuntimeError not returning.
    TScriptMicroscope* m = variable.Microscope();
    if (!m)
        ScriptRuntimeError(QStringLiteral("The microscope %1 does not exist").arg(variable.NameText()));
    const int n = args.Count();
    const double lambda = m->wavelength;
    // Step of one table pixel in reciprocal space, taken along x: a width of 1024 at 0.2 Angstrom
    // gives 1 / 204.8, about 0.00488 1/Angstrom. The members for beam tilt and aperture centre use
    // it to go between pixels and angles.
    const double du = 1.0 / (double(m->TableWidth()) * m->SamplingX());
    auto number = [&](int i) { return ScriptNumberArgument(args, i); };
    // Writes to the script variable the argument was written as, which is how GetBeamTilt(mag,
    // dir) can give back two numbers.
    auto out = [&](int i, float value) { SetVariableNumber(ScriptOutputArgument(args, i, row->name), value); };
    // The lens mark goes with focus, Cs, astigmatism, coma, focus spread, divergence, vibration
    // and voltage; the table mark goes with apertures, optic axis and phase plate. A case that
    // assigns a field directly has to call the matching one, since nothing else here tells the
    // microscope that its earlier tables are stale.
    auto lensChanged = [&] { m->MarkLensOutOfDate(); };
    auto tablesChanged = [&] { m->MarkTablesOutOfDate(); };
    switch (row->code) {
    // ---- images ----
    case 'gChi':
    case 'dChi':
    case 'gCTF':
    case 'dCTF':
    case 'gLFn':
    case 'dLFn':
    case 'phsp': {
        const std::uint32_t code = row->code;
        // Left unset because MicroscopeImageGrid fills the four of them before it returns.
        int sx, sy;
        float dx, dy;
        MicroscopeImageGrid(*m, args, code == 'gLFn' || code == 'phsp', &sx, &dx, &sy, &dy);
        const TArray* array = nullptr;
        // The phase plate is built and returned by one call that takes the grid. Chi and the lens
        // function take two steps: PrepareLensFunction receives the grid, and only then may the
        // table be fetched.
        if (code == 'phsp') {
            array = m->GetPhasePlateArray(sx, dx, sy, dy);
            if (!array || !array->HasData())
                ScriptRuntimeError("The Phase Plate was not created");
        } else {
            m->PrepareLensFunction(sx, dx, sy, dy);
            // The CTF starts from the lens function as well, and MicroscopeCTF reduces it further
            // down. The pointer is borrowed from the microscope and is not deleted here.
            array = code == 'gChi' || code == 'dChi' ? m->Chi() : m->LensFunction();
            if (!array || !array->HasData())
                ScriptRuntimeError(code == 'gChi' ? "The Phase Chi was not created"
                                   : code == 'dChi' ? "The Chi was not created"
                                   : code == 'dCTF' ? "The CTF was not created"
                                                    : "The Lens was not created");
        }
        TImage* image = MicroscopeImage(*array, m->SamplingX(), m->SamplingY());
        if (code == 'gCTF' || code == 'dCTF')
            MicroscopeCTF(image);
        // These three are complex, so their phase is chosen for display. Chi and the CTF keep the
        // image's default mode.
        if (code == 'gLFn' || code == 'dLFn' || code == 'phsp')
            image->SetComplexDisplayMode(kShowPhase);
        // The new image needs exactly one owner from here on: the window for the display members,
        // the result record for the others.
        if (code == 'dChi' || code == 'dCTF' || code == 'dLFn') {
            image->SetName(code == 'dChi' ? "Microscope Chi Function"
                           : code == 'dCTF' ? "Microscope CTF Function"
                                            : "Microscope Lens Function");
            image->Display();
            if (!image->GetWindow())
                delete image; // no window to own it (headless)
        } else {
            // Ownership passes to the result, so the image must not be deleted after this.
            result.AdoptImage(image);
            result.SetType(kScriptImage);
        }
        break;
    }
    case 'Edit': m->Edit(); break;
    case 'PrnT':
        ShowLog();
        m->PrintInformation();
        break;
    // ---- number getters ----
    case 'gApA': result.SetNumber(float(std::asin(double(m->objectiveApertureOuter) * lambda) * 1000.0)); break;
    case 'gAp2': result.SetNumber(m->objectiveApertureInner); break;
    // The plain radius in 1/Angstrom, the unit SetAperture takes too. GetAperture reads the same
    // field but reports asin(radius * wavelength) * 1000: a radius of 1.0 at a wavelength of 0.02
    // Angstrom gives about 20.0 mrad.
    case 'gAp1': result.SetNumber(m->objectiveApertureOuter); break;
    // Cs is stored in Angstrom and reported in millimetres. As 1 mm is 1e7 Angstrom, a stored
    // 1.2e7 comes back as 1.2.
    case 'gtCs': result.SetNumber(float(double(m->cs3) * 1e-7)); break;
    case 'gCs5': result.SetNumber(float(double(m->cs5) * 1e-7)); break;
    case 'gDel': result.SetNumber(m->focusSpread); break;
    // Stored in radians: 0.0005 is reported as 0.5 mrad.
    case 'gDiv': result.SetNumber(m->divergence * 1000.0f); break;
    case 'gfoc': result.SetNumber(m->focus); break;
    case 'wavl': result.SetNumber(m->wavelength); break;
    case 'gVol': result.SetNumber(m->voltage); break;
    case 'gVbX': result.SetNumber(m->vibrationSigmaA); break;
    case 'gVbY': result.SetNumber(m->vibrationSigmaB); break;
    // A microscope may have no phase plate. The three getters then report 0 instead of failing.
    case 'gPhs': result.SetNumber(m->phasePlate ? m->phasePlate->phaseShift : 0.0f); break;
    case 'gPhR': result.SetNumber(m->phasePlate ? m->phasePlate->innerRadius : 0.0f); break;
    case 'gPR2': result.SetNumber(m->phasePlate ? m->phasePlate->outerRadius : 0.0f); break;
    // ---- getters into variables ----
    case 'gApH': out(0, m->apertureCenterH); break;
    // Like ApertureH, this writes the pixel coordinate into its first argument and leaves result
    // cleared.
    case 'gApk': out(0, m->apertureCenterK); break;
    case 'gAhk':
        out(0, m->apertureCenterH);
        out(1, m->apertureCenterK);
        break;
    case 'gApC':
        // The centre is stored in pixels, so the angle is worked out from h, k, the wavelength and
        // the pixel step, then scaled from radians to mrad. The direction does not depend on the
        // wavelength, so lambda is not passed for it.
        out(0, BeamTiltAngle(m->apertureCenterH, m->apertureCenterK, float(lambda), float(du)) * 1000.0f);
        out(1, BeamTiltAzimuth(m->apertureCenterH, m->apertureCenterK, float(du)));
        break;
    // GetOpticAxis and GetBeamTilt both land here. The axis is stored as a pixel position and
    // reported as a tilt in mrad and a direction; GetOpticAxisHK gives the raw pixels.
    case 'gtOA':
        out(0, BeamTiltAngle(m->opticAxisH, m->opticAxisK, float(lambda), float(du)) * 1000.0f);
        out(1, BeamTiltAzimuth(m->opticAxisH, m->opticAxisK, float(du)));
        break;
    case 'gOAx':
        out(0, m->opticAxisH);
        out(1, m->opticAxisK);
        break;
    case 'gVib':
        out(0, m->vibrationSigmaA);
        out(1, m->vibrationSigmaB);
        break;
    // Magnitude and angle are stored in the units the script uses, so this pair, the threefold
    // pair and the coma go out unchanged.
    case 'g2As':
        out(0, m->astigmatism2FoldMagnitude);
        out(1, m->astigmatism2FoldAngle);
        break;
    case 'g3As':
        out(0, m->astigmatism3FoldMagnitude);
        out(1, m->astigmatism3FoldAngle);
        break;
    case 'gCom':
        out(0, m->comaMagnitude);
        out(1, m->comaAngle);
        break;
    // ---- setters ----
    case 'sAp1': m->objectiveApertureOuter = number(0); tablesChanged(); break;
    case 'sAp2': m->objectiveApertureInner = number(0); tablesChanged(); break;
    case 'sApH': m->apertureCenterH = number(0); tablesChanged(); break;
    case 'sApk': m->apertureCenterK = number(0); tablesChanged(); break;
    case 'sAhk': {
        // Both arguments are read before either field is written, so a script error raised by the
        // second leaves the old pair intact. The other setters with two values keep the same
        // order.
        const float h = number(0), k = number(1);
        m->apertureCenterH = h;
        m->apertureCenterK = k;
        tablesChanged();
        break;
    }
    case 'sApC':
    case 'stOA': {
        const float mrad = number(0), degrees = number(1);
        float h = 0.0f, k = 0.0f;
        // The reverse of the getters: a magnitude in mrad and a direction in degrees become a
        // pixel position, using the wavelength and table step as they are at the time of the call.
        BeamTiltToHK(mrad, degrees, float(lambda), float(du), &h, &k);
        // Aperture centre and optic axis share the conversion and differ in the pair of fields
        // that receives it.
        if (row->code == 'sApC') {
            m->apertureCenterH = h;
            m->apertureCenterK = k;
        } else {
            m->opticAxisH = h;
            m->opticAxisK = k;
        }
        tablesChanged();
        break;
    }
    case 'sOAx': {
        const float h = number(0), k = number(1);
        m->opticAxisH = h;
        m->opticAxisK = k;
        tablesChanged();
        break;
    }
    case 's2As': {
        const float a = number(0), phi = number(1);
        m->astigmatism2FoldMagnitude = a;
        m->astigmatism2FoldAngle = phi;
        lensChanged();
        break;
    }
    case 's3As': {
        const float a = number(0), phi = number(1);
        m->astigmatism3FoldMagnitude = a;
        m->astigmatism3FoldAngle = phi;
        lensChanged();
        break;
    }
    case 'sCom': {
        const float a = number(0), phi = number(1);
        m->comaMagnitude = a;
        m->comaAngle = phi;
        lensChanged();
        break;
    }
    // Millimetres to Angstrom, so 1.2 is stored as 1.2e7. The product is formed in double and
    // rounded to float once.
    case 'stCs': m->cs3 = float(double(number(0)) * 1e7); lensChanged(); break;
    case 'sCs5': m->cs5 = float(double(number(0)) * 1e7); lensChanged(); break;
    case 'sDel': m->focusSpread = number(0); lensChanged(); break;
    // From mrad to radians: 0.5 is stored as 0.0005, the reverse of GetDivergence.
    case 'sDiv': m->divergence = number(0) * 0.001f; lensChanged(); break;
    case 'sfoc': m->focus = number(0); lensChanged(); break;
    case 'sVib': {
        const float x = number(0), y = number(1);
        m->vibrationSigmaA = x;
        m->vibrationSigmaB = y;
        lensChanged();
        break;
    }
    // One component changes and the other keeps its value, whereas SetVibration replaces both.
    case 'sVbX': m->vibrationSigmaA = number(0); lensChanged(); break;
    case 'sVbY': m->vibrationSigmaB = number(0); lensChanged(); break;
    case 'sVol': {
        const float kv = number(0);
        // Tested before the microscope is touched, so a zero, negative, NaN or infinite voltage
        // leaves the old one in force.
        if (!(kv > 0.0f) || !std::isfinite(kv))
            ScriptRuntimeError("The voltage must be a positive number");
        // The wavelength depends on the voltage and is held in a field of its own, so the voltage
        // is set through a method and not by assigning its field.
        m->SetVoltage(kv);
        lensChanged();
        break;
    }
    case 'sPhs':
    case 'sPhR':
    case 'sPR2':
        // Without a phase plate the call has no effect and raises no error; the argument is not
        // even read.
        if (m->phasePlate) {
            const float x = number(0);
            if (row->code == 'sPhs')
                m->phasePlate->phaseShift = x;
            else if (row->code == 'sPhR')
                m->phasePlate->innerRadius = x;
            else
                m->phasePlate->outerRadius = x;
            // Kept inside the test, so a call that changes nothing does not make the tables out of
            // date.
            tablesChanged();
        }
        break;
    case 'Smpl': {
        const float dx = n >= 1 ? number(0) : m->SamplingX();
        const float second = n >= 2 ? number(1) : 0.0f;
        // A second value that is missing or 0 means equal sampling on both axes:
        // SetImageSampling(0.1) and SetImageSampling(0.1, 0) both give 0.1 x 0.1. Without
        // arguments dx is the present x sampling, and dy follows it.
        const float dy = second != 0.0f ? second : dx;
        if (!(dx > 0.0f) || !(dy > 0.0f) || !std::isfinite(dx) || !std::isfinite(dy))
            ScriptRuntimeError("The sampling must be a positive number");
        m->SetImageSampling(dx, dy);
        break;
    }
    case 'Size': {
        const int sx = n >= 1 ? ScriptTruncatedArgument(args, 0) : m->TableWidth();
        // One argument gives a square, so (512) means 512 x 512. Without arguments the present
        // table width is used for both sides.
        const int sy = n >= 2 ? ScriptTruncatedArgument(args, 1) : sx;
        // The product is formed in 64 bits: 65536 x 65536 is 4294967296, which does not fit in a
        // 32-bit int and could otherwise slip under the limit.
        if (sx <= 0 || sy <= 0 || std::int64_t(sx) * sy > kMaxArrayPixels)
            ScriptRuntimeError(QStringLiteral("The image size %1 x %2 is not possible").arg(sx).arg(sy));
        m->SetImageSize(sx, sy);
        break;
    }
    // Reached if a row's code has no case above; the call then does nothing and leaves result
    // cleared.
    default: break;
    }
}
