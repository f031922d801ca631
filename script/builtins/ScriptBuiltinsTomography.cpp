// Three-dimensional views of volumes from scripts: the iso-surface window,
// and the analysis of a back-propagated exit wave (its flux maxima as a
// column view with the structure of carbon atoms they make, or the depth
// profiles at the peaks of an image).
#include "peaks/TPeakList.h"
#include "script/builtins/ScriptBuiltinArgumentRecords.h"
#include "script/builtins/ScriptBuiltinFamilies.h"
#include "script/builtins/ScriptBuiltinPeakSupport.h"
#include "script/builtins/ScriptBuiltinWindowSupport.h"
#include "script/interpreter/TScriptVariable.h"
#include "stack/TImage3D.h"
#include "tomography/BackPropagatedExitWave.h"
#include "tomography/BigBangObject.h"
#include "tomography/FluxMaxima.h"
#include "tomography/IsoSurface.h"
#include "tomography/VolumeViewSeams.h"

#include <memory>

namespace ScriptBuiltinsTomographyRows {

// isosurface(volume, value [, shaded [, opacity [, unused]]])
int IsoSurface(TScriptBuiltinCall& call)
{
    TScriptArguments& args = call.Arguments(5);
    if (args.Count() < 2 || args.Count() > 5)
        BuiltinError(QStringLiteral("Wrong number of arguments to IsoSurface(Image3D,number)"));
    TScriptVariable& record = BuiltinArgumentRecord(args, 0);
    if (record.Type() != kScriptImage3D)
        BuiltinError(QStringLiteral("Argument %1 to IsoSurface is not a real 3D Image").arg(record.NameText()));
    TImage3D* volume = record.Image3D();
    if (!volume || !volume->GetData())
        AlertAndStop(QStringLiteral("The Image3D %1 does not exist").arg(record.NameText()));
    if (volume->Nz() <= 1)
        BuiltinError(QStringLiteral("IsoSurface is not implemented on a 2D image"));
    const float value = BuiltinFiniteNumber(args, 1, "IsoSurface", "isoSurfaceValue");
    const bool shaded = args.Count() > 2 && BuiltinNumber(args, 2) != 0.0f;
    const float opacity = args.Count() > 3 ? BuiltinFiniteNumber(args, 3, "IsoSurface", "factor") : 1.0f;
    if (args.Count() > 4)
        (void)BuiltinNumber(args, 4);
    // A volume without a surface at the value (the view samples the modulus).
    TIsoSurfaceParameters surface;
    surface.isoValue = value;
    const QString refusal = IsoSurfaceRefusal(*volume, surface);
    if (!refusal.isEmpty())
        BuiltinError(QStringLiteral("IsoSurface: %1").arg(refusal));
    // Headless nothing is shown, as with every window of a script.
    OpenIsoSurfaceWindow(*volume, value, shaded, opacity);
    return 0;
}

// The flux maxima of the volume as columns, shown with their structure. No
// maxima show an empty view and no structure; the script goes on.
void ShowFluxMaxima(TImage3D& volume, float cutoff, float radius)
{
    QString refused;
    const TFluxMaximaParameters search;
    std::unique_ptr<TListArray<TPeak3D>> maxima(FindFluxMaxima(volume, search, &refused));
    if (!maxima)
        BuiltinError(QStringLiteral("AnalyzeBackPropagatedExitWave: %1").arg(refused));
    const float sizes[3] = {volume.PhysicalX() > 0 ? volume.PhysicalX() : float(volume.Nx()),
                            volume.PhysicalY() > 0 ? volume.PhysicalY() : float(volume.Ny()),
                            volume.PhysicalZ() > 0 ? volume.PhysicalZ() : float(volume.Nz())};
    TBigBangObject object(*maxima, sizes[0], sizes[1], sizes[2]);
    QString message;
    if (!object.BuildColumnsFromMaxima(volume, cutoff, radius, &message))
        BuiltinError(QStringLiteral("AnalyzeBackPropagatedExitWave: %1").arg(message));
    object.DisplayInObjectWindow();
    object.DisplayCrystal();
}

int AnalyzeBackPropagatedExitWave(TScriptBuiltinCall& call)
{
    TScriptArguments& args = call.Arguments(3);
    if (args.Count() < 1)
        BuiltinError(QStringLiteral("Wrong number of arguments to Image AnalyzeBackPropagatedExitWave(image3d,image) or "
                                    "void AnalyzeBackPropagatedExitWave(image3d [.number cutoff] [, number radius])"));
    TScriptVariable& first = BuiltinArgumentRecord(args, 0);
    if (first.Type() != kScriptImage3D && first.Type() != kScriptComplexImage3D)
        BuiltinError(args.Count() == 1
                         ? QStringLiteral("Argument %1 to AnalyzeBackPropagatedExitWave is not a 3D Image")
                               .arg(first.NameText())
                         : QStringLiteral("First Argument %1 to AnalyzeBackPropagatedExitWave is not a 3D Image")
                               .arg(first.NameText()));
    TImage3D* volume = first.Image3D();
    if (!volume || !volume->GetData())
        AlertAndStop(QStringLiteral("The Image3D %1 does not exist").arg(first.NameText()));
    if (args.Count() == 1) {
        ShowFluxMaxima(*volume, 0.1f, 0.2f);
        return 0;
    }
    const int second = args[1].Type();
    const bool number = second == kScriptInt || second == kScriptNumber;
    if (args.Count() == 3) {
        if (!number)
            return 1;
        ShowFluxMaxima(*volume, BuiltinFiniteNumber(args, 1, "AnalyzeBackPropagatedExitWave", "cutoff"),
                       BuiltinFiniteNumber(args, 2, "AnalyzeBackPropagatedExitWave", "radius"));
        return 0;
    }
    if (number) {
        ShowFluxMaxima(*volume, BuiltinFiniteNumber(args, 1, "AnalyzeBackPropagatedExitWave", "cutoff"), 0.2f);
        return 0;
    }
    if (!IsImageType(second))
        BuiltinError(QStringLiteral("Second Argument %1 to AnalyzeBackPropagatedExitWave is not an Image")
                         .arg(BuiltinArgumentName(args, 1)));
    TImage* image = ArgumentImageInPlace(args, 1);
    // An image in no window has no peaks to sample at: an image value holding no image.
    if (!image || !image->GetWindow()) {
        ScriptResult().AdoptImage(nullptr);
        return 1;
    }
    TPeakList* peaks = WindowPeakList(image);
    if (!peaks)
        BuiltinError(QStringLiteral("The Image %1 has no peaks defined").arg(BuiltinArgumentName(args, 1)));
    std::unique_ptr<TBigBangObject> object;
    QString message;
    TImage* profiles = AnalyzeBackPropagatedExitWave(*volume, *peaks, &object, &message);
    if (!profiles)
        BuiltinError(QStringLiteral("AnalyzeBackPropagatedExitWave: %1").arg(message));
    if (object)
        object->DisplayInObjectWindow();
    return BuiltinReturnNewImage(profiles, "AnalyzeBackPropagatedExitWave");
}

const ScriptBuiltinHandlerRow kRows[] = {
    {"isosurface", IsoSurface},
    {"analyzebackpropagatedexitwave", AnalyzeBackPropagatedExitWave},
};

} // namespace ScriptBuiltinsTomographyRows

ScriptBuiltinFamily ScriptBuiltinsTomography() { return ScriptBuiltinsTomographyRows::kRows; }
