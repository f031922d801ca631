/*
 * Checks element lookups, the radius and colour tables, the electron and X-ray scattering factors
 * and the structure factors summed from them. The element tables are shared by the whole process,
 * so the tests that use their values start with ResetElementTables, and those that load new values
 * reset again at the end. For structure factors, Expand turns one atom into the atoms of the cell
 * and TScatteringFactorSet loads the parameters of each atom type. The amplitude it returns is
 * compared with a sum written out here from RawLine's coefficients and explicit positions.
 */
#include <gtest/gtest.h>

#include <QColor>

#include <algorithm>

#include <QFile>
#include <QStringList>

#include <cmath>
#include <complex>
#include <vector>

#include "core/Alerts.h"
#include "crystal/model/AtomTypes.h"
#include "crystal/model/ScatteringFactors.h"
#include "crystal/model/SpaceGroups.h"
#include "support/TestSupport.h"

namespace {

TEST(ElementTable, AtomicNumberFromSymbol)
{
    // Case is ignored and a charge or digit after the letters is dropped, but the letters must
    // form the whole symbol: "Cuprum" is not read as Cu. Np gives -1 even though the symbol table
    // itself reaches at least Cf.
    struct Case {
        const char* text;
        int z;
    } cases[] = {{"cu", 29}, {"Cu", 29}, {"CU", 29}, {"Fe3+", 26}, {"O1", 8}, {"U", 92}, {"H", 1},
                 {"", -1},   {"Np", -1}, {"D", -1},  {"Xx", -1},  {"1Cu", -1}, {"Cuprum", -1}};
    for (const auto& c : cases)
        EXPECT_EQ(AtomicNumberFromSymbol(c.text), c.z) << c.text;
    EXPECT_EQ(AtomicNumberFromSymbol(nullptr), -1);
    // The element tables count from 0, so atomic number 98 sits at index 97.
    EXPECT_STREQ(ElementSymbols[97], "Cf");
}

TEST(ElementTable, CovalentRadiiFromTheResource)
{
    ResetElementTables();
    EXPECT_FLOAT_EQ(ElementRadii[84], 1.45f);  // At: built-in default
    // Carbon starts at 0.77 and must read 0.78 after loading, which shows that the file replaces
    // built-in values. Astatine keeps its 1.45 through the load.
    EXPECT_FLOAT_EQ(ElementRadii[5], 0.77f);
    LoadCovalentRadii();
    ASSERT_EQ(ElementStyles.size(), 94u);
    EXPECT_STREQ(ElementStyles.back().symbol, "X");
    struct Case {
        int z;
        float r;
    } radii[] = {{1, 0.33f}, {6, 0.78f}, {14, 1.30f}, {29, 1.62f}, {85, 1.45f}, {86, 1.50f}, {87, 2.55f}, {92, 1.68f}};
    for (const auto& c : radii)
        EXPECT_FLOAT_EQ(ElementRadii[c.z - 1], c.r) << c.z;
    const ElementStyle* h = FindElementStyle("h");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->red, 65535);
    // The file gives colours as fractions; the cast cuts 0.8 x 65535 down to 52428. The next check
    // shows that the loaded colour also reaches the table indexed by element.
    EXPECT_EQ(h->green, static_cast<std::uint16_t>(0.8f * 65535.0f));
    EXPECT_EQ(ElementColors[0].green, h->green);
    // Deuterium has a style of its own with hydrogen's radius, although AtomicNumberFromSymbol
    // does not know "D".
    const ElementStyle* d = FindElementStyle("D");
    ASSERT_NE(d, nullptr);
    EXPECT_FLOAT_EQ(d->radius, 0.33f);
    EXPECT_EQ(FindElementStyle("Qq"), nullptr);
    ResetElementTables();  // other tests see a fresh process
    // Copper is back at 1.17 from the 1.62 loaded above, so the reset undoes the radii as well as
    // the styles.
    EXPECT_FLOAT_EQ(ElementRadii[28], 1.17f);
    EXPECT_TRUE(ElementStyles.empty());
}

// Built-in values before the start-up file: covalent radii (gold 1.34) and the
// colour wheel, hue (Z - 1) x 360/63, red again for terbium; aluminium takes
// cerium's colour.
TEST(ElementTable, BuiltInRadiiAndColourWheel)
{
    ResetElementTables();
    EXPECT_FLOAT_EQ(ElementRadii[78], 1.34f); // Au
    EXPECT_FLOAT_EQ(ElementRadii[91], 1.48f); // U
    // Qt takes the hue as a fraction of the circle, hence the division by 360. Channels that would
    // be 0 are expected as 1, and 8 steps out of 65535 allow for rounding.
    auto expect = [](int z, double hue) {
        const QColor c = QColor::fromHsvF(hue / 360.0, 1.0, 1.0);
        const TRGB16Color& e = ElementColors[z - 1];
        EXPECT_NEAR(e.red, std::max(1.0, double(c.redF()) * 65535), 8) << z;
        EXPECT_NEAR(e.green, std::max(1.0, double(c.greenF()) * 65535), 8) << z;
        EXPECT_NEAR(e.blue, std::max(1.0, double(c.blueF()) * 65535), 8) << z;
    };
    expect(1, 0);                 // H red
    expect(65, 0);                // Tb red again
    // Titanium is 21 steps from red, 21 x 360 / 63 = 120 degrees, which is pure green.
    expect(22, 21 * 360.0 / 63);  // Ti
    expect(13, 57 * 360.0 / 63);  // Al as Ce
    // The wheel starts afresh at Z = 65 and does not just run on, so astatine is 85 - 65 = 20
    // steps from red, about 114.3 degrees. Counting on from hydrogen would give 21.
    expect(85, 20 * 360.0 / 63);  // At (not in the file)
}

TEST(ElementTable, MalformedRadiusLineEndsTheReading)
{
    ResetElementTables();
    const float carbon = ElementRadii[5];
    // Lines end in a carriage return. The Li line is one colour number short and a complete C line
    // follows it, so carbon's unchanged radius shows that reading stops there and does not skip
    // ahead. The result 1 counts the He line.
    EXPECT_EQ(LoadCovalentRadiiFromText("He 1.11 0.1 0.2 0.3\r\rLi 2.22 0.1 0.2\rC 9.9 0 0 0\r"), 1);
    EXPECT_EQ(ElementStyles.size(), 1u);
    EXPECT_FLOAT_EQ(ElementRadii[1], 1.11f);
    EXPECT_FLOAT_EQ(ElementRadii[5], carbon);
    ResetElementTables();
}

// Kept outside the test so that the handler, a lambda without captures, can write to it.
QStringList gRadiiBoxes;

TEST(ElementTable, MissingRadiusFileShowsATitledBoxAndKeepsTheDefaults)
{
    ResetElementTables();
    // The information handler is shared state too, so the current one is saved and put back before
    // the checks, which keeps later tests from reporting into this list.
    const TInformationHandler saved = CurrentInformationHandler();
    gRadiiBoxes.clear();
    SetInformationHandler([](const QString& title, const QString& text) { gRadiiBoxes << title << text; });
    const QString path = QStringLiteral(":/Datafiles/NoSuchRadii.txt");
    LoadCovalentRadiiFromFile(path);
    SetInformationHandler(saved);
    // Comparing the whole list also proves that exactly one box was shown, with the path as its
    // text.
    EXPECT_EQ(gRadiiBoxes, QStringList({QStringLiteral("Unable to open file"), path}));
    EXPECT_TRUE(ElementStyles.empty());
    EXPECT_FLOAT_EQ(ElementRadii[28], 1.17f); // Cu keeps its built-in radius
}

// Coefficients straight from the shipped text, split by blanks.
std::vector<double> RawLine(const char* resource, int z)
{
    QFile f(QString::fromLatin1(resource));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromLatin1(f.readAll()).split(QRegularExpression("[\r\n]+"), Qt::SkipEmptyParts);
    // The atomic number picks the line, so the resource needs one non-empty line per element, in
    // order and without a heading.
    const QStringList fields = lines.at(z - 1).split(' ', Qt::SkipEmptyParts);
    std::vector<double> v;
    // Ten fields with a bracket in the first mean that the label is a single field, leaving nine
    // numbers: four pairs and a constant. Otherwise two fields come before the numbers. The
    // bracket is tested because a line with two leading fields and eight numbers also has ten.
    for (int i = fields.size() == 10 && fields[0].contains('(') ? 1 : 2; i < fields.size(); ++i)
        v.push_back(fields[i].toDouble());
    return v;
}

TEST(ScatteringFactors, ElectronAndXRayValues)
{
    TElectronScatteringParameters e;
    ASSERT_TRUE(ReadElectronScatteringParameters(29, e));
    EXPECT_EQ(e.atomicNumber, 29);
    EXPECT_STREQ(e.symbol, "Cu");
    // The arguments after the parameters are g squared and B. At g = 0 every exponential is 1, so
    // the result is the plain sum of the a values and B has no effect.
    EXPECT_NEAR(ElectronScatteringFactor(e, 0, 0.7f), 5.5888, 1e-4);
    ASSERT_TRUE(ReadElectronScatteringParameters(1, e));
    EXPECT_NEAR(e.a[0] + e.a[1] + e.a[2] + e.a[3], 0.5284, 0.001);

    TXRayScatteringParameters x;
    ASSERT_TRUE(ReadXRayScatteringParameters(29, x));
    EXPECT_FLOAT_EQ(x.a[1], 7.1676f);
    EXPECT_FLOAT_EQ(x.c, 1.191f);
    // The quotient (Z - fx) / s2 used for X-ray data would divide by zero at g = 0, so a separate
    // expression made of c and the products a x b takes its place.
    const double atZero = 0.023934 * (x.c + x.a[0] * x.b[0] + x.a[1] * x.b[1] + x.a[2] * x.b[2] + x.a[3] * x.b[3]);
    EXPECT_NEAR(XRayScatteringFactor(x, 4, 29, 0, 5.0f), atZero, 1e-6);  // B ignored at g = 0
    EXPECT_NEAR(atZero, 5.342, 0.001);

    // Outside the tables: zero parameters, nothing read out of range.
    for (int z : {0, -3, 93, 98, 1000}) {
        // Both records still hold the values of the last good read, so the zero checked below
        // shows that a failed read clears the record and does not leave old data in it.
        EXPECT_FALSE(ReadElectronScatteringParameters(z, e));
        EXPECT_FALSE(ReadXRayScatteringParameters(z, x));
        EXPECT_EQ(e.a[0], 0.0f);
    }
}

// Mott-Bethe from the X-ray fit and the electron fit describe the same atoms. Hydrogen
// is left out: its X-ray fit is for bonded hydrogen, the electron fit for the free atom.
TEST(ScatteringFactors, MottBetheAgreesWithElectronTableForAllElements)
{
    for (int z = 2; z <= 92; ++z) {
        TElectronScatteringParameters e;
        TXRayScatteringParameters x;
        ASSERT_TRUE(ReadElectronScatteringParameters(z, e)) << z;
        ASSERT_TRUE(ReadXRayScatteringParameters(z, x)) << z;
        for (float g : {0.5f, 1.0f, 2.0f}) {
            // B is 0 in both calls, so the bare atoms are compared. The functions take g squared,
            // not g.
            const double fe = ElectronScatteringFactor(e, g * g, 0);
            const double fx = XRayScatteringFactor(x, 4, z, g * g, 0);
            // The two tables are separate fits, so agreement within 6 percent is asked for, as a
            // ratio so that light and heavy atoms are judged alike.
            EXPECT_NEAR(fx / fe, 1.0, 0.06) << "Z " << z << " g " << g;
        }
    }
}

struct Expanded {
    std::vector<TScatteringAtom> atoms;
};

// Unit-cell atoms of one basis atom through the space-group table.
std::vector<TScatteringAtom> Expand(int group, double x, double y, double z, int Z, double B)
{
    std::string line;
    // The table line has to be read first, because the operators are built from its text.
    EXPECT_EQ(ReadSpaceGroupTableLine(group, line), TSpaceGroupTableStatus::Ok);
    auto ops = std::make_unique<TSpaceGroupOperators>();
    EXPECT_TRUE(BuildSpaceGroupOperators(line.c_str(), false, *ops));
    std::vector<TScatteringAtom> out;
    for (int i = 0; i < ops->count; ++i) {
        double p[3];
        for (int r = 0; r < 3; ++r) {
            p[r] = ops->ops[i][r][0] * x + ops->ops[i][r][1] * y + ops->ops[i][r][2] * z + ops->ops[i][r][3];
            // Brings the coordinate into the cell, -0.25 becoming 0.75. The small addend sends a
            // value just below 1, such as 0.9999999999, to about 0; without it one site could
            // appear at both 0 and 1 and be counted twice.
            p[r] -= std::floor(p[r] + 1e-9);
        }
        // An atom on a special position is mapped onto itself by several operators, and each
        // position may count only once. The origin in group 225 must leave 4 atoms.
        bool seen = false;
        for (const auto& a : out)
            seen = seen || (std::fabs(a.x - p[0]) < 1e-6 && std::fabs(a.y - p[1]) < 1e-6 && std::fabs(a.z - p[2]) < 1e-6);
        if (!seen)
            out.push_back(TScatteringAtom{1, Z, p[0], p[1], p[2], B, 1.0});
    }
    return out;
}

TEST(StructureFactor, SiliconAndCopperAgainstExplicitPositions)
{
    struct Crystal {
        int group, Z;
        double a, B;
        std::vector<std::array<double, 3>> positions;
    };
    const std::vector<std::array<double, 3>> fcc = {{0, 0, 0}, {0, .5, .5}, {.5, 0, .5}, {.5, .5, 0}};
    // Diamond is the face-centred set plus a copy moved by a quarter of the cell diagonal, 8
    // positions in all.
    std::vector<std::array<double, 3>> diamond = fcc;
    for (const auto& p : fcc)
        diamond.push_back({p[0] + .25, p[1] + .25, p[2] + .25});
    const Crystal crystals[] = {{227, 14, 5.4309, 0.47, diamond}, {225, 29, 3.6149, 0.55, fcc}};
    // The list mixes allowed reflections with extinct ones: 100 vanishes for both crystals, 200
    // and 222 for silicon only.
    const int reflections[][3] = {{0, 0, 0}, {1, 1, 1}, {2, 0, 0}, {2, 2, 0}, {3, 1, 1}, {2, 2, 2}, {4, 0, 0}, {3, 3, 1}, {1, 0, 0}};
    for (const auto& c : crystals) {
        auto atoms = Expand(c.group, 0, 0, 0, c.Z, c.B);
        ASSERT_EQ(atoms.size(), c.positions.size());
        TCellGeometry cell;
        cell.SetCell(c.a, c.a, c.a, 90, 90, 90);
        for (bool electron : {true, false}) {
            TScatteringFactorSet set;
            set.Load({c.Z}, {ElementSymbols[c.Z - 1]}, electron, false);
            const std::vector<double> raw = RawLine(electron ? ":/Datafiles/ElectronScatteringFactors.txt"
                                                             : ":/Datafiles/ScatteringFactors.txt", c.Z);
            for (const auto& r : reflections) {
                // This is g squared over 4, the variable of the fitted exponentials. For silicon
                // 111 it is 3 / (4 x 5.4309 x 5.4309), about 0.0254.
                const double s2 = (r[0] * r[0] + r[1] * r[1] + r[2] * r[2]) / (4.0 * c.a * c.a);
                double f = 0;
                if (electron) {
                    for (int i = 0; i < 4; ++i)
                        f += raw[2 * i] * std::exp(-raw[2 * i + 1] * s2);
                } else if (s2 == 0) {
                    f = raw[8];
                    for (int i = 0; i < 4; ++i)
                        f += raw[2 * i] * raw[2 * i + 1];
                    f *= 0.023934;
                } else {
                    double fx = raw[8];
                    for (int i = 0; i < 4; ++i)
                        fx += raw[2 * i] * std::exp(-raw[2 * i + 1] * s2);
                    // The Mott-Bethe relation turns the X-ray factor into an electron one: nuclear
                    // charge minus the electrons' share, divided by s2.
                    f = 0.023934 * (c.Z - fx) / s2;
                }
                if (s2 > 0)
                    f *= std::exp(-2.0 / 3.0 * c.B * s2);
                // Only amplitudes are compared, so neither the sign chosen for the phase nor a
                // different origin of the cell matters.
                std::complex<double> F = 0;
                const double pi = std::acos(-1.0);
                for (const auto& p : c.positions)
                    F += f * std::exp(std::complex<double>(0, -2 * pi * (r[0] * p[0] + r[1] * p[1] + r[2] * p[2])));
                const double got = set.StructureFactorAmplitude(cell, atoms.data(), int(atoms.size()), r[0], r[1], r[2]);
                // The added 1 keeps the tolerance above zero for extinct reflections, where a
                // purely relative one would demand an exact 0.
                EXPECT_NEAR(got, std::abs(F), 2e-5 * (1 + std::abs(F))) << c.Z << (electron ? " e " : " x ") << r[0] << r[1] << r[2];
            }
        }
    }
    // Known extinctions and ratios: Si 200 vanishes, Si |F(111)| = 4 sqrt(2) f, Cu F(000) = 4 f(0).
    auto si = Expand(227, 0, 0, 0, 14, 0.47);
    TCellGeometry cell;
    cell.SetCell(5.4309, 5.4309, 5.4309, 90, 90, 90);
    TScatteringFactorSet set;
    set.Load({14}, {"Si"}, true, false);
    // The quarter shift gives the second set a phase of half a turn for 200, so the two halves
    // cancel. For 111 it is three quarters of a turn, and the sum has the size 4 x |1 + i| = 4
    // sqrt(2).
    EXPECT_NEAR(set.StructureFactorAmplitude(cell, si.data(), int(si.size()), 2, 0, 0), 0.0, 1e-9);
    const double g111 = std::sqrt(3.0) / 5.4309;
    EXPECT_NEAR(set.StructureFactorAmplitude(cell, si.data(), int(si.size()), 1, 1, 1),
                4 * std::sqrt(2.0) * set.ScatteringFactor(float(g111 * g111), 1, 14, 0.47f), 1e-5);
}

TEST(StructureFactor, PotentialCoefficientAndOccupancy)
{
    TCellGeometry cell;
    cell.SetCell(4, 4, 4, 90, 90, 90);
    TScatteringFactorSet set;
    set.Load({29, 8}, {"Cu", "O"}, true, false);
    // The fields are type, atomic number, position, B and occupancy. Types count from 1 in the
    // order given to Load, so oxygen is type 2, here on a half-filled site.
    const TScatteringAtom atoms[] = {{1, 29, 0, 0, 0, 0.5, 1.0}, {2, 8, 0.5, 0.5, 0.5, 0.3, 0.5}};
    // For 000 every phase is 1, so the amplitude is the plain sum weighted by occupancy.
    const double f0 = set.ScatteringFactor(0, 1, 29, 0.5f) + 0.5 * set.ScatteringFactor(0, 2, 8, 0.3f);
    EXPECT_NEAR(set.StructureFactorAmplitude(cell, atoms, 2, 0, 0, 0), f0, 1e-9);
    float v[2];
    set.PotentialFourierCoefficient(cell, atoms, 2, 300, 0, 0, 0, v);
    // The coefficient is the structure factor times 1 + 0.0019569341 x 300, about 1.587, divided
    // by pi and the cell volume 4 x 4 x 4 = 64. The second value is the imaginary part, exactly 0
    // here.
    EXPECT_NEAR(v[0], f0 * (1 + 0.0019569341 * 300) / (std::acos(-1.0) * 64.0), 1e-6);
    EXPECT_EQ(v[1], 0.0f);
    // A type past the records scatters nothing rather than reading beyond them.
    EXPECT_EQ(set.ScatteringFactor(0.1f, 3, 26, 0), 0.0);
    // Neither number has X-ray data, and the factor must still be 0. With cleared parameters, (Z -
    // fx) / s2 alone would give a large value for Z = 93.
    set.Load({0, 93}, {"X", "Np"}, false, false);
    EXPECT_EQ(set.ScatteringFactor(0.1f, 1, 0, 0), 0.0);
    EXPECT_EQ(set.ScatteringFactor(0.1f, 2, 93, 0), 0.0);
}

}  // namespace
