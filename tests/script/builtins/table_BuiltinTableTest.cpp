// The built-in table as a whole: every row callable by name, every row with
// help carrying its signature, the listing of the help statement.
#include "script/interpreter/ScriptBuiltins.h"
#include "script/interpreter/ScriptHarness.h"
#include "script/interpreter/ScriptMembers.h"
#include "script/interpreter/TScriptVariable.h"
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <vector>

namespace table_builtin_test {

int RowCount()
{
    int n = 0;
    while (ScriptBuiltinTable[n].name[0])
        ++n;
    return n;
}

TEST(BuiltinTable, EveryRowHasHelpWithItsSignatureAndAServingRow)
{
    // 490 rows: a name has one row per signature where the list names it
    // again (plot, graph, ...); a name with two forms not named again lists
    // both in its one row.
    ASSERT_EQ(RowCount(), 490);
    for (int i = 0; ScriptBuiltinTable[i].name[0]; ++i) {
        const ScriptBuiltinEntry& row = ScriptBuiltinTable[i];
        const QString help = QString::fromLatin1(row.help);
        // The signature names the row (or, for an alias, a name of the same
        // family of rows) and opens an argument list.
        // cd shows the help of setdirectory (marked as its shortcut), openimagewithdialog that of openwithdialog,
        // thresholdpeakswithmotif the name of the call it makes.
        static const QStringList namingAnother = {QStringLiteral("cd"), QStringLiteral("openimagewithdialog"),
                                                  QStringLiteral("thresholdpeakswithmotif")};
        EXPECT_TRUE(help.contains(QLatin1Char('('))) << row.name;
        bool named = namingAnother.contains(QLatin1String(row.name));
        for (int k = 0; ScriptBuiltinTable[k].name[0]; ++k)
            if (qstrcmp(ScriptBuiltinTable[k].handler, row.handler) == 0)
                named = named || help.contains(QLatin1String(ScriptBuiltinTable[k].name), Qt::CaseInsensitive);
        EXPECT_TRUE(named || help.contains(QLatin1String(row.name), Qt::CaseInsensitive)
                    || help.contains(QLatin1String(row.handler), Qt::CaseInsensitive))
            << row.name << ": " << row.help;
        // The serving row exists and is at or before this one.
        const int served = FindScriptBuiltin(row.handler);
        ASSERT_GE(served, 0) << row.name;
        EXPECT_LE(served, i) << row.name;
        // The first row of a name is the one a call reaches.
        EXPECT_LE(FindScriptBuiltin(row.name), i) << row.name;
        // "help <name>" prints this row's help text.
        const TScriptRunCapture run = RunScriptCapturing(QStringLiteral("help %1").arg(QLatin1String(row.name)));
        EXPECT_TRUE(run.log.contains(help)) << row.name;
    }
}

// Help texts are shown exactly as written.
TEST(BuiltinTable, HelpTextsAreShownAsWritten)
{
    const struct {
        const char* name;
        const char* help;
    } rows[] = {
        {"round", "number/image/image3d Round(number/image/image3d)\n\tReturns the nearest integer of the Real argument"},
        {"sign", "number sgn(realnumberexpression x)\n\tReturn +1 if x >= 0 and -1 otherwise"},
        {"display", "void Display(Image theImage)\n\tDisplay an image. Equivalent to ShowImage()"},
        {"setcalibrationunit", "SetCalibrationUnit()"},
        {"cd", "void SetDirectory(string fullpathname) - (Shortcut) Sets the directory through the path\nvoid SetDirectory() - Sets the directory using a dialog"},
        {"setdirectory", "void SetDirectory(string fullpathname) - Sets the directory through the path\nvoid SetDirectory() - Sets the directory using a dialog"},
        {"openimagewithdialog", "Image OpenWithDialog()\n\tRead an image using a finder open dialog"},
        {"print", "void Print(string...)\n\tWrites a string to the log window. Numbers are converted to strings\n\tExample Print(\"Value of x = \"+x)\n\tEach Print statement gets a linefeed"},
        {"getfrontimage", "Image GetFrontImage()\n\timage x := getfrontimage; x points to the front image\n\tvoid GetFrontImage(Image x)"},
        {"createfilledovalannotation", "CreateFilledOvalAnnotation(Image , top, left, bottom, right,red=0.0,green=1.0,blue=0.0)"},
        {"arraymemory", "number arrayMemory()\n\tReturns the amount of Memory currently allocated to Data Arrays in Bytes"},
        // Rows whose help is the bare name, and aliases showing the signature of the row they share.
        {"deleteannotation", "DeleteAnnotation()"},
        {"getannotationrect", "GetAnnotationRect()"},
        {"validannotation", "ValidAnnotation()"},
        {"displayonlogscale", "DisplayOnLogScale()"},
        {"getwindowposition", "GetWindowPosition()"},
        {"vectormap", "VectorMap()"},
        {"removeccddefects", "RemoveCCDDefects() / ccd()"},
        {"oversample", "Image OverSample(number factor)"},
        {"binimage", "image BinImage(number n)"},
        {"phasecorrelate", "PhaseCorrelate()\n\tEquivalent to PhaseCorrelation: See PhaseCorrelation"},
        {"subtractramp", "number RemoveRamp(Image image [, number peakWidth=-1] )"},
        {"ramp", "Image FitRamp(Image image, number constantBackground [, number peakWidth=-1] )"},
        {"setsampling", "void AdjustSampling(Image/Image3D theimage , number realSpaceSamplingInAllDirections)"},
        {"subtractbackground", "Image RemoveBackground(Image image [number backgroundConstant, number peakWidth] )"},
        {"addcirclestograph", "void AddCirclesToGraph(image graphwindow, image circles [ , image colors])"},
        {"thresholdpeakswithmotif", "void call_ThresholdPeaksUsingPeakMotif(Image3D image [, float thresholdValue = 0.9])"},
    };
    for (const auto& row : rows) {
        const int i = FindScriptBuiltin(row.name);
        ASSERT_GE(i, 0) << row.name;
        EXPECT_STREQ(ScriptBuiltinTable[i].help, row.help) << row.name;
        const TScriptRunCapture run = RunScriptCapturing(QStringLiteral("help %1").arg(QLatin1String(row.name)));
        EXPECT_TRUE(run.log.contains(QLatin1String(row.help))) << row.name << "\n" << run.log.toStdString();
    }
}

// Names with a second form list both signatures; names sharing a handler
// show its signature.
TEST(BuiltinTable, HelpShowsEveryFormOfAName)
{
    const TScriptRunCapture run = RunScriptCapturing(QStringLiteral(
        "help crosscorrelation\nhelp convolute\nhelp createtextannotation\nhelp ccd\nhelp alignimages\n"));
    for (const char* signature :
         {"void CrossCorrelation(Image i1,Image i2,Image theResult)", "Image CrossCorrelation(Image i1,Image i2)",
          "Image Convolute(Image i1,Image i2[, number shiftToOriginOfI2 = true])",
          "CreateTextAnnotation(Image,bottom,left,string [fontsize=12,red=1,green=0,blue=0])",
          "CreateTextAnnotation(Image,string,bottom,left [fontsize=12,red=1,green=0,blue=0])", "image ccd(image)",
          "complexnumber AlignTwoImages(Image i1,Image i2 [number method=0"})
        EXPECT_TRUE(run.log.contains(QLatin1String(signature))) << signature << "\n" << run.log.toStdString();
}

// Every name of a correlation or convolution handler prints the one help
// text of its family, both forms included.
TEST(BuiltinTable, CorrelationAliasesShowTheirFamilysHelp)
{
    const struct {
        std::vector<const char*> names;
        const char* help;
    } families[] = {
        {{"autocorrelation", "autocorrelate", "ac"},
         "void AutoCorrelation(Image theImage,Image theResult) or Image AutoCorrelation(Image)"},
        {{"crosscorrelation", "crosscorrelate", "correlate", "cc"},
         "void CrossCorrelation(Image i1,Image i2,Image theResult)\n\tor Image CrossCorrelation(Image i1,Image i2)"},
        {{"convolute", "convolve"},
         "void Convolute(Image i1,Image i2,Image theResult [, number shiftToOriginOfI2 = true])\n\tor Image "
         "Convolute(Image i1,Image i2[, number shiftToOriginOfI2 = true])"},
        {{"median"}, "number Median(number n1, number n2 , .....)\n\tor number Median(Image theImage)"},
        {{"norm"}, "Image Norm(Image theImage)\n\tor number Norm(complex number)"},
    };
    for (const auto& family : families)
        for (const char* name : family.names) {
            const TScriptRunCapture run = RunScriptCapturing(QStringLiteral("help %1").arg(QLatin1String(name)));
            EXPECT_EQ(run.log.count(QLatin1String(family.help)), 1) << name << "\n" << run.log.toStdString();
            EXPECT_FALSE(run.log.contains(QLatin1String("of two images")) || run.log.contains(QLatin1String("of an image")))
                << name << "\n" << run.log.toStdString();
        }
}

// The statement's heading is followed by the names at once, the help
// built-in's by a blank line.
TEST(BuiltinTable, HelpStarListsEveryRowInOrder)
{
    QString names;
    for (int i = 0; ScriptBuiltinTable[i].name[0]; ++i)
        names += QStringLiteral("\t%1\n").arg(QLatin1String(ScriptBuiltinTable[i].name));
    const TScriptRunCapture statement = RunScriptCapturing(QStringLiteral("help *"));
    EXPECT_TRUE(statement.log.contains(QStringLiteral("------  Available function Names ---------\n") + names));
    const TScriptRunCapture function = RunScriptCapturing(QStringLiteral("help(\"*\")"));
    EXPECT_TRUE(function.log.contains(QStringLiteral("------  Available function Names ---------\n\n") + names))
        << function.log.left(200).toStdString();
}

TEST(BuiltinTable, OverloadRowsAndCaseInsensitiveNames)
{
    // plot has seven rows, all printed by help; a mixed-case row name is found.
    const TScriptRunCapture plot = RunScriptCapturing(QStringLiteral("help plot"));
    EXPECT_EQ(plot.log.count(QRegularExpression(QStringLiteral("plot\\("), QRegularExpression::CaseInsensitiveOption)),
              7)
        << plot.log.toStdString();
    EXPECT_GE(FindScriptBuiltin("legendrepolynomial"), 0);
    EXPECT_EQ(FindScriptBuiltin("legendrepolynomial"), FindScriptBuiltin("LEGENDREPOLYNOMIAL"));
    EXPECT_EQ(FindScriptBuiltin("nosuchbuiltin"), -1);
    // Both forms of the flux-maxima analysis are told by its one row.
    const TScriptRunCapture flux = RunScriptCapturing(QStringLiteral("help analyzebackpropagatedexitwave"));
    EXPECT_EQ(flux.log.count(QStringLiteral("Image AnalyzeBackPropagatedExitWave,(")), 1) << flux.log.toStdString();
    EXPECT_EQ(flux.log.count(QStringLiteral("void AnalyzeBackPropagatedExitWave(Image3D scatteredModulus")), 1);
    const TScriptRunCapture star = RunScriptCapturing(QStringLiteral("help *"));
    EXPECT_EQ(star.log.count(QStringLiteral("\tanalyzebackpropagatedexitwave\n")), 1);
}

TEST(BuiltinTable, UnwrittenRowStopsWithItsNameAndLine)
{
    // A row no family serves stops the run naming itself and the line.
    int row = -1;
    for (int i = 0; ScriptBuiltinTable[i].name[0] && row < 0; ++i)
        if (!IsScriptBuiltinAvailable(i))
            row = i;
    if (row < 0)
        GTEST_SKIP() << "every row is served";
    const QString name = QLatin1String(ScriptBuiltinTable[row].name);
    const TScriptRunCapture run = RunScriptCapturing(QStringLiteral("number x = 1\n%1()\n").arg(name));
    EXPECT_FALSE(run.completed);
    ASSERT_FALSE(run.alerts.isEmpty());
    EXPECT_TRUE(run.alerts.front().contains(QStringLiteral("'%1' is not available yet").arg(name))) << run.alerts.front().toStdString();
    EXPECT_TRUE(run.alerts.front().contains(QStringLiteral("line 2"))) << run.alerts.front().toStdString();
    const TScriptRunCapture help = RunScriptCapturing(QStringLiteral("help %1").arg(name));
    EXPECT_TRUE(help.log.contains(QStringLiteral("Not available yet")));
}

// Only rows that need an engine or window not built yet may lack a handler;
// each of them says so in its help.
TEST(BuiltinTable, OnlyRowsWaitingForAnEngineAreUnavailable)
{
    const QStringList waiting = {};
    for (int i = 0; ScriptBuiltinTable[i].name[0]; ++i) {
        const QString name = QLatin1String(ScriptBuiltinTable[i].name);
        if (IsScriptBuiltinAvailable(i))
            continue;
        EXPECT_TRUE(waiting.contains(name)) << name.toStdString() << " has no handler";
        const TScriptRunCapture help = RunScriptCapturing(QStringLiteral("help %1").arg(name));
        EXPECT_TRUE(help.log.contains(QStringLiteral("Not available yet"))) << name.toStdString();
    }
}

// The arguments a signature shows, required ones first: an argument in square
// brackets is optional; each is given as a value of the kind its word names.
QStringList ShownArguments(const QString& signature, bool withOptional)
{
    const qsizetype open = signature.indexOf(QLatin1Char('('));
    QStringList values;
    int depth = 0, brackets = 0;
    QString word;
    auto take = [&] {
        const QString w = word.trimmed();
        word.clear();
        if (w.isEmpty() || (brackets > 0 && !withOptional))
            return;
        if (w.startsWith(QLatin1String("image"), Qt::CaseInsensitive))
            values << QStringLiteral("img");
        else if (w.startsWith(QLatin1String("string"), Qt::CaseInsensitive))
            values << QStringLiteral("\"x\"");
        else
            values << QStringLiteral("n");
    };
    for (qsizetype i = open + 1; i < signature.size(); ++i) {
        const QChar c = signature[i];
        if (c == QLatin1Char('(')) {
            ++depth;
        } else if (c == QLatin1Char(')')) {
            if (depth-- == 0)
                break;
        } else if (c == QLatin1Char('[')) {
            take();
            ++brackets;
        } else if (c == QLatin1Char(']')) {
            take();
            --brackets;
        } else if (c == QLatin1Char(',') && depth == 0) {
            take();
        } else if (depth == 0) {
            word += c;
        }
    }
    take();
    return values;
}

// Where a row's signature leaves out what it takes, its help shows a usage
// line; calls written as that line shows (with and without the optional
// arguments) are never refused for their number of arguments.
TEST(BuiltinTable, UsageLinesShowTheArgumentsTheRowTakes)
{
    const QString prelude = QStringLiteral("image img := createimage(8, 8, icol + irow)\nnumber n = 1\n");
    const QRegularExpression countError(QStringLiteral("Wrong number of arguments|parentheses expected|Insufficient arguments"),
                                        QRegularExpression::CaseInsensitiveOption);
    int usages = 0;
    for (int i = 0; ScriptBuiltinTable[i].name[0]; ++i) {
        const QString help = QLatin1String(ScriptBuiltinTable[i].help);
        const qsizetype at = help.indexOf(QLatin1String("Usage: "));
        if (at < 0)
            continue;
        ++usages;
        const QString usage = help.mid(at + 7).section(QLatin1Char('\n'), 0, 0).section(QLatin1String(" or "), 0, 0);
        for (bool optional : {false, true}) {
            const QString call = QStringLiteral("%1(%2)\n").arg(QLatin1String(ScriptBuiltinTable[i].name),
                                                               ShownArguments(usage, optional).join(QLatin1String(", ")));
            const TScriptRunCapture run = RunScriptCapturing(prelude + call);
            const QString alert = run.alerts.isEmpty() ? QString() : run.alerts.front();
            EXPECT_FALSE(alert.contains(countError)) << call.toStdString() << " -> " << alert.toStdString();
        }
    }
    EXPECT_GT(usages, 20);
}

// Defaults and arguments the help states are the ones the rows use.
TEST(BuiltinTable, HelpDefaultsAreTheOnesUsed)
{
    const TScriptRunCapture help =
        RunScriptCapturing(QStringLiteral("help calculateimageshift\nhelp unwrapphase\nhelp addimagetomovie\n"));
    EXPECT_TRUE(help.log.contains(QStringLiteral("freqCutoff=0.65*maxFrequency")));
    EXPECT_TRUE(help.log.contains(QStringLiteral("tolerance = 1.0")));
    EXPECT_FALSE(help.log.contains(QStringLiteral("framesPerSec")));
    // A step is a wrap beyond 2 pi - tolerance: steps of 1.6 pi are kept with
    // the default tolerance (1.0) and taken for wraps with 1.5.
    const TScriptRunCapture run = RunScriptCapturing(QStringLiteral(
        "image p := createimage(6, 1, icol * 1.6 * pi)\nimage a = unwrapphase(p)\nimage b = unwrapphase(p, 0, 1.0)\n"
        "image c = unwrapphase(p, 0, 1.5)\nnumber d = getpixel(a, 5, 0) - getpixel(b, 5, 0)\n"
        "number e = getpixel(a, 5, 0) - getpixel(c, 5, 0)\nprint(d)\nprint(e)\n"
        "image s := createimage(64, 64, exp(-((icol-30)*(icol-30) + (irow-33)*(irow-33))/20))\n"
        "image t := createimage(64, 64, exp(-((icol-33)*(icol-33) + (irow-31)*(irow-31))/20))\n"
        "complexnumber z1 = calculateimageshift(s, t, 1)\ncomplexnumber z2 = calculateimageshift(s, t, 1, 0.65)\n"
        "print(abs(real(z1) - real(z2)) + abs(imaginary(z1) - imaginary(z2)))\n"
        "createnewmovie(\"m\")\naddimagetomovie(s, 60)\n"));
    EXPECT_FALSE(run.completed);
    const QStringList lines = run.log.split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 3) << run.log.toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("0"));
    EXPECT_NE(lines[1], QStringLiteral("0"));
    EXPECT_EQ(lines[2], QStringLiteral("0"));
    ASSERT_FALSE(run.alerts.isEmpty());
    EXPECT_TRUE(run.alerts.front().contains(QStringLiteral("parentheses expected"))) << run.alerts.front().toStdString();
}

} // namespace table_builtin_test

namespace table_builtin_test {

TEST(BuiltinTable, StructureRefinementIsAWordWithMembers)
{
    const TScriptRunCapture declared =
        RunScriptCapturing(QStringLiteral("number x = 1\nstructurerefinement r\nr.setStartTemperature(0.2)\n"));
    EXPECT_TRUE(declared.completed) << declared.alerts.join(QLatin1Char('\n')).toStdString();
    const TScriptRunCapture help = RunScriptCapturing(QStringLiteral("help structurerefinement"));
    for (const char* member : {"addrefinementarea", "setstarttemperature", "getsimulation", "showfinalstructure",
                               "setusesymmetries"})
        EXPECT_TRUE(help.log.contains(QLatin1String(member))) << member;
    const ScriptObjectMembers* members = ScriptMembersOfType(kScriptStructureRefinement);
    ASSERT_TRUE(members);
    int rows = 0;
    while (members->rows[rows].name)
        ++rows;
    EXPECT_EQ(rows, 21);  // with setUseSymmetries
    EXPECT_TRUE(ScriptMemberNames().contains(QStringLiteral("setrefinementparameters")));
}

// help with a word naming an object type lists that type's members under
// their heading, in the statement form and in the function form alike.
TEST(BuiltinTable, HelpOfAnObjectTypeListsItsMembersUnderTheirHeading)
{
    struct Case {
        const char* word;
        const char* heading;
        const char* member;
    } const cases[] = {
        {"image", "Available Image Member Functions:\n\n", "\tsetdisplaytype\t\t"},
        {"image3d", "Available Image3D Member Functions:\n\n", nullptr},
        {"imagestack", "Available ImageStack Member Functions:\n\n", nullptr},
        {"file", "Available File Member Functions:\n\n", "\treadline\t\t"},
        {"cmplx", "Available Complex Number Member Functions:\n", "\tconjugate\t\t"},
        {"microscope", "Available Microscope Member Functions:\n\n", nullptr},
        {"simulation", "Available Simulation Member Functions:\n\n", nullptr},
        {"matrix", "Available Matrix Member Functions:\n\n", nullptr},
        {"vector", "Available Vector Member Functions:\n\n", nullptr},
        {"structurerefinement", "Available StructureRefinement Member Functions:\n\n", "\taddrefinementarea\t\t"},
    };
    for (const Case& c : cases) {
        for (const QString& script : {QStringLiteral("help %1").arg(QLatin1String(c.word)),
                                      QStringLiteral("help(\"%1\")").arg(QLatin1String(c.word))}) {
            const TScriptRunCapture run = RunScriptCapturing(script);
            EXPECT_TRUE(run.completed) << script.toStdString();
            const qsizetype at = run.log.indexOf(QLatin1String(c.heading));
            EXPECT_GE(at, 0) << script.toStdString() << "\n" << run.log.toStdString();
            if (c.member)
                EXPECT_GT(run.log.indexOf(QLatin1String(c.member)), at) << script.toStdString();
            EXPECT_FALSE(run.log.contains(QStringLiteral("No matching Function Names"))) << script.toStdString();
        }
    }
}

// "complex" is a type word for the help built-in only: the statement gives
// the function's help text alone, the built-in adds the complex members.
TEST(BuiltinTable, HelpComplexGivesTheFunctionAndForTheBuiltinTheMembers)
{
    const TScriptRunCapture run = RunScriptCapturing(QStringLiteral("help complex"));
    EXPECT_TRUE(run.log.contains(QStringLiteral("Complex(number x, number y/image x, image y)"))) << run.log.toStdString();
    EXPECT_FALSE(run.log.contains(QStringLiteral("Member Functions"))) << run.log.toStdString();
    const TScriptRunCapture function = RunScriptCapturing(QStringLiteral("help(\"complex\")"));
    const qsizetype text = function.log.indexOf(QStringLiteral("Complex(number x, number y/image x, image y)"));
    EXPECT_GE(text, 0) << function.log.toStdString();
    EXPECT_GT(function.log.indexOf(QStringLiteral("Available Complex Number Member Functions:\n")), text)
        << function.log.toStdString();
}

// A wild card after a name or a type word lists the names that begin with
// it; a type word then adds its member list.
TEST(BuiltinTable, WildCardListsTheNamesThatBeginWithIt)
{
    const TScriptRunCapture abs = RunScriptCapturing(QStringLiteral("help ab*"));
    EXPECT_TRUE(abs.log.startsWith(QStringLiteral("abs\n\n\n"))) << abs.log.toStdString();
    for (const char* script : {"help image*", "help(\"image*\")"}) {
        const TScriptRunCapture run = RunScriptCapturing(QLatin1String(script));
        EXPECT_TRUE(run.log.startsWith(QStringLiteral("imagememory\n\n\nAvailable Image Member Functions:\n\n")))
            << script << "\n" << run.log.left(200).toStdString();
    }
    const TScriptRunCapture none = RunScriptCapturing(QStringLiteral("help nosuch*"));
    EXPECT_EQ(none.log, QStringLiteral("No matching Function Names\n\n\n"));
}

} // namespace table_builtin_test

namespace table_builtin_test {

// Every row called with no arguments and with arguments of the wrong kinds
// ends the run with a message or runs through: never a crash or a hang.
TEST(BuiltinTable, EveryRowSurvivesWrongArguments)
{
    const QString prelude = QStringLiteral("image img := createimage(5, 4, icol + 2*irow - 3)\nimage3d vol(3, 3, 2)\n"
                                           "complexnumber z = complex(1, -2)\nnumber n = 3\n");
    const char* const argumentLists[] = {"", "img, \"x\", 1e39", "-1, log(-1), vol, z", "0, 0, 0, 0, 0, 0, 0"};
    TScriptRunOptions options;
    options.statementBudget = 1000;
    options.maxObjectElements = 1 << 16;
    for (int i = 0; ScriptBuiltinTable[i].name[0]; ++i) {
        const QString name = QLatin1String(ScriptBuiltinTable[i].name);
        // Dialogs and waits are answered headless; exit ends the run by design.
        for (const char* list : argumentLists) {
            const QString script = prelude + QStringLiteral("%1(%2)\n").arg(name, QLatin1String(list));
            const TScriptRunCapture run = RunScriptCapturing(script, options);
            if (!run.completed && !name.startsWith(QLatin1String("exit")))
                EXPECT_FALSE(run.alerts.isEmpty()) << script.toStdString();
        }
    }
}

// Help texts that scripts and their writers know by their exact words.
TEST(BuiltinTable, HelpGivesTheKnownSignatures)
{
    const char* const rows[][2] = {
        {"getsimulation", "GetSimulation([string structureName])"},
        {"fitexponentials", "void _FitExponentials(image [, number output=none(0)] [, number maxChiSquare=10] "
                            "[, number totalpeakWidth=26] [, number minNumberPixelsPerPeak = 100])"},
        {"applycircularmask", "image call_ApplyCircularMask(Image theImage [,number Radius = MIN(width/2,height/2] "
                              "[, number edgeWidth=0])"},
        {"open", "Image Open(...)"},
        {"openimage", "Image OpenImage(string filename)"},
        {"openimage", "Image OpenImage(string name,number width,number height,\n\t\t[number type=7(real)],"
                      "[number offset=0],[number swapbyes=0]))"},
        {"matrixmultiply", "void MatrixMultiply(Matrix i1,Matrix i2,Matrix result)"},
        {"matrixtranspose", "void MatrixTranspose(Matrix i1,Matrix result)"},
        {"transpose", "void Transpose(Matrix m)"},
        {"printpeakrealandimaginary", "void _PrintPeakRealAndImaginary(Image img [,number n=0])"},
    };
    for (const auto& row : rows) {
        const TScriptRunCapture run = RunScriptCapturing(QStringLiteral("help %1").arg(QLatin1String(row[0])));
        EXPECT_TRUE(run.log.contains(QLatin1String(row[1]))) << row[0] << ": " << run.log.toStdString();
    }
}

} // namespace table_builtin_test
