// Images shown as tables of numbers: the table window made last, of any
// kind, is the front table; entries are addressed 1-based by column and row.
#include "image/TImage.h"
#include "script/builtins/ScriptBuiltinArgumentRecords.h"
#include "script/builtins/ScriptBuiltinFamilies.h"
#include "script/builtins/ScriptBuiltinSupport.h"
#include "script/builtins/ScriptBuiltinWindowSupport.h"
#include "script/interpreter/ScriptWindowServices.h"
#include "script/interpreter/TScriptVariable.h"
#include <cmath>
#include <memory>

namespace ScriptBuiltinsTablesRows {

int CreateTableFromImage(TScriptBuiltinCall& call)
{
    if (const QString undeclared = call.UndeclaredName(0); !undeclared.isEmpty())
        BuiltinError(QStringLiteral("Argument %1 to CreateTableFromImage does not exist").arg(undeclared));
    TScriptArguments& args = call.Arguments(1);
    if (args.Count() != 1)
        BuiltinError(QStringLiteral("Wrong number of arguments to CreateTableFromImage()(image)"));
    if (!IsImageType(BuiltinArgumentRecord(args, 0).Type()))
        BuiltinError(QStringLiteral("Argument %1 to CreateTableFromImage is not an image").arg(BuiltinArgumentName(args, 0)));
    const TImage* image = BuiltinArgumentRecord(args, 0).Image();
    if (!image || !image->HasPixels())
        AlertAndStop(QStringLiteral("The Image %1 does not exist").arg(BuiltinArgumentName(args, 0)));
    // The table holds a copy, in 60 x 24 pixel cells; the script's image
    // stays as it is.
    auto copy = std::make_unique<TImage>(*image);
    copy->SetDisplayType(kTableDisplay);
    const TScriptWindowServices& services = ScriptWindowServices();
    if (services.openTable && services.openTable(copy.get(), 60, 24))
        copy.release(); // the window owns it
    return 0;
}

int GetFrontTable(TScriptBuiltinCall& call)
{
    call.Arguments(0);
    const TScriptWindowServices& services = ScriptWindowServices();
    TImage* image = services.frontTableImage ? services.frontTableImage() : nullptr;
    if (!image || !image->GetWindow())
        BuiltinError(QStringLiteral("No (or undefined) front table window"));
    ScriptResult().ReferenceImage(image);
    return 1;
}

// The table image named by the first argument and the pixel its column and
// row address. A missing image, an image that is no table and an entry
// outside it are shown in an alert before the run stops.
TImage& TableEntry(const TScriptArguments& args, const char* function, const char* notTable, const char* missing, int* x,
                   int* y)
{
    TScriptVariable& record = BuiltinArgumentRecord(args, 0);
    if (!IsImageType(record.Type()))
        BuiltinError(QString::fromLatin1(notTable).arg(BuiltinArgumentName(args, 0)));
    TImage* image = record.Image();
    if (!image || !image->HasPixels())
        AlertAndStop(QString::fromLatin1(missing).arg(BuiltinArgumentName(args, 0)));
    if (image->GetDisplayType() != kTableDisplay)
        AlertAndStop(QStringLiteral("The specified target %1 is not a Table").arg(BuiltinArgumentName(args, 0)));
    const double c = std::round(double(BuiltinFiniteNumber(args, 1, function, "column")));
    const double r = std::round(double(BuiltinFiniteNumber(args, 2, function, "row")));
    if (!(c >= 1 && c <= image->Width() && r >= 1 && r <= image->Height()))
        AlertAndStop(QStringLiteral("Entry [%1,%2] is not within the table").arg(c).arg(r));
    *x = int(c) - 1;
    *y = int(r) - 1;
    return *image;
}

int GetTableEntry(TScriptBuiltinCall& call)
{
    TScriptArguments& args = call.Arguments(3);
    if (args.Count() != 3)
        BuiltinError(QStringLiteral("Wrong number of arguments to GetTableEntry"));
    int x = 0, y = 0;
    const TImage& image = TableEntry(args, "GetTableEntry", "Argument %1 to GetTableEntry is not an Image/Table",
                                     "The Table/Image %1 does not exist", &x, &y);
    if (image.IsComplex()) {
        const float* d = image.GetData() + 2 * (std::size_t(y) * image.Width() + x);
        return BuiltinReturnComplex({d[0], d[1]});
    }
    return BuiltinReturnNumber(image.GetPixelValue(x, y));
}

int SetTableEntry(TScriptBuiltinCall& call)
{
    // A first argument that names no variable is not let pass: it stops the
    // run where it is evaluated, naming it, so a misspelt table name cannot
    // drop the write without the user seeing it.
    TScriptArguments& args = call.Arguments(4);
    if (args.Count() != 4)
        BuiltinError(QStringLiteral("Wrong number of arguments to SetTableEntry"));
    int x = 0, y = 0;
    TImage& image = TableEntry(args, "SetTableEntry", "Argument %1 to SetTableEntry is not an image/table",
                               "The Image/Table %1 does not exist", &x, &y);
    if (image.IsComplex()) {
        float* d = image.GetData() + 2 * (std::size_t(y) * image.Width() + x);
        const std::complex<float> z = BuiltinComplex(args, 3, "SetTableEntry");
        d[0] = z.real();
        if (args[3].Type() == kScriptComplex)
            d[1] = z.imag();
    } else {
        image.SetPixel(x, y, BuiltinNumber(args, 3));
    }
    BuiltinImageChanged(image);
    return 0;
}

int DeleteTable(TScriptBuiltinCall& call)
{
    TScriptArguments& args = call.Arguments(1);
    if (args.Count() != 1)
        BuiltinError(QStringLiteral("Wrong number of arguments to DeleteTable(Image)"));
    TScriptVariable* variable = args.Variable(0);
    if (!variable || !IsImageType(variable->Type()))
        BuiltinError(QStringLiteral("Argument %1 to DeleteTable is not an image variable").arg(BuiltinArgumentName(args, 0)));
    TImage* image = variable->HoldsValue() ? variable->Image() : nullptr;
    const bool wasShown = image && image->GetWindow();
    if (wasShown)
        image->CloseWindow(); // the window lets go of the image
    if (wasShown && variable->IsReference()) {
        // Nothing else owned the image the closed window held.
        const bool temporary = variable->IsTemporary();
        delete static_cast<TImage*>(variable->ReleaseValue());
        variable->SetType(kScriptImage);
        variable->SetTemporary(temporary);
        return 0;
    }
    const int type = variable->Type();
    const bool temporary = variable->IsTemporary();
    ClearScriptVariable(*variable); // frees only an image no window shows
    variable->SetType(type);
    variable->SetTemporary(temporary);
    return 0;
}

const ScriptBuiltinHandlerRow kRows[] = {
    {"createtablefromimage", CreateTableFromImage}, {"getfronttable", GetFrontTable},
    {"gettableentry", GetTableEntry},               {"settableentry", SetTableEntry},
    {"deletetable", DeleteTable},
};

} // namespace ScriptBuiltinsTablesRows

ScriptBuiltinFamily ScriptBuiltinsTables() { return ScriptBuiltinsTablesRows::kRows; }
