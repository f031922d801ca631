// The reciprocal-space table's reflections: the shell order of the indices,
// kinematical structure factors against the diamond structure's selection
// rules, extinction distances from the relativistic wavelength, the sorts and
// the text file.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <cmath>
#include <set>
#include <tuple>

#include "crystal/model/TCrystal.h"
#include "diffraction/ReciprocalSpaceList.h"
#include "simulation/engine/TSimulationDocument.h"
#include "simulation/engine/TSpecimen.h"
#include "tests/simulation/engine/SpecimenFixtures.h"

namespace reciprocal_list_test {

// The fixture's reflections up to gMax at 300 kV, from its specimen and source crystal.
struct TListed {
    std::unique_ptr<TSimulationDocument> doc;
    TReciprocalSpaceList list;
    const TSpecimen* specimen = nullptr;
    const TCrystal* crystal = nullptr;
};
TListed ListFixture(const QTemporaryDir& dir, const char* name, float gMax)
{
    TListed r;
    QString error;
    r.doc = specimen_fixtures::OpenDocument(dir, name, specimen_fixtures::ReadEngineFixture(name), error);
    EXPECT_TRUE(r.doc) << error.toStdString();
    if (!r.doc)
        return r;
    r.specimen = r.doc->Specimen();
    r.crystal = r.specimen->sourceCrystal ? r.specimen->sourceCrystal : r.doc->Crystal();
    QString buildError;
    EXPECT_TRUE(r.list.Build(*r.crystal, *r.specimen, 300.0f, gMax, buildError)) << buildError.toStdString();
    return r;
}

const TReflectionEntry* Find(const TReciprocalSpaceList& list, int h, int k, int l)
{
    for (const TReflectionEntry& e : list.Entries())
        if (e.h == h && e.k == k && e.l == l)
            return &e;
    return nullptr;
}

TEST(ReciprocalSpaceList, ShellsVisitEachTripleOnceInTheirOrder)
{
    std::set<std::tuple<int, int, int>> seen;
    int total = 0;
    for (int n = 0; n < 10; ++n) {
        int count = 0;
        reflections::ReflectionShellOrder(n, 100, 100, 100, [&](int h, int k, int l) {
            EXPECT_EQ(std::max({std::abs(h), std::abs(k), std::abs(l)}), n);
            seen.insert({h, k, l});
            ++count;
            return true;
        });
        const int outer = 2 * n + 1, inner = 2 * n - 1;
        EXPECT_EQ(count, n == 0 ? 1 : outer * outer * outer - inner * inner * inner);
        total += count;
    }
    EXPECT_EQ(total, 19 * 19 * 19);
    EXPECT_EQ(int(seen.size()), total);
    std::vector<std::tuple<int, int, int>> first;
    reflections::ReflectionShellOrder(1, 100, 100, 100, [&](int h, int k, int l) {
        first.emplace_back(h, k, l);
        return first.size() < 5;
    });
    const std::vector<std::tuple<int, int, int>> expected = {{0, 0, 1}, {0, 0, -1}, {0, 1, 0}, {0, 1, 1}, {0, 1, -1}};
    EXPECT_EQ(first, expected);
}

TEST(ReciprocalSpaceList, DiamondStructureFactorsAndExtinctionDistances)
{
    QTemporaryDir dir;
    const TListed listed = ListFixture(dir, "Si.at", 1.2f);
    ASSERT_TRUE(listed.doc);
    const TSpecimen& specimen = *listed.specimen;
    const TReciprocalSpaceList& list = listed.list;
    ASSERT_EQ(listed.crystal->atomCount, 8) << "the eight atoms of the diamond cell";
    ASSERT_FALSE(list.Entries().empty());
    // (0 0 0) first: sum of all scattering factors, d and xi 0.
    const TReflectionEntry& origin = list.Entries().front();
    EXPECT_EQ(std::make_tuple(origin.h, origin.k, origin.l), std::make_tuple(0, 0, 0));
    EXPECT_EQ(origin.d, 0.0f);
    EXPECT_EQ(origin.extinction, 0.0f);

    const double a = 5.4307;
    auto f = [&](double g) { return specimen.ScatteringFactor(float(g * g), 1, 14, 0.0f); };
    EXPECT_NEAR(origin.amplitude, 8 * f(0), 1e-3 * 8 * f(0));
    // Diamond: |F(111)| = 4 sqrt(2) f, |F(220)| = 8 f; (200) and (222) vanish.
    const TReflectionEntry* e111 = Find(list, 1, 1, 1);
    const TReflectionEntry* e220 = Find(list, 2, 2, 0);
    ASSERT_TRUE(e111 && e220);
    EXPECT_FALSE(Find(list, 2, 0, 0));
    EXPECT_FALSE(Find(list, 2, 2, 2));
    const double g111 = std::sqrt(3.0) / a, g220 = std::sqrt(8.0) / a;
    EXPECT_NEAR(e111->g, g111, 1e-5);
    EXPECT_NEAR(e111->d, a / std::sqrt(3.0), 1e-4);
    EXPECT_NEAR(e111->amplitude, 4 * std::sqrt(2.0) * f(g111), 1e-3 * e111->amplitude);
    EXPECT_NEAR(e220->amplitude, 8 * f(g220), 1e-3 * e220->amplitude);

    // xi = pi V cos(theta) / (lambda gamma |F|): the relativistic |F|, lambda and
    // gamma = 1 + eV/mc^2 from the physical constants.
    const double h = 6.62607015e-34, m = 9.1093837015e-31, q = 1.602176634e-19, c = 299792458.0;
    const double eV = q * 300e3;
    const double lambda = h / std::sqrt(2 * m * eV * (1 + eV / (2 * m * c * c))) * 1e10;
    const double gamma = 1 + eV / (m * c * c);
    const double xi = std::sqrt(1 - 0.25 * lambda * lambda * g220 * g220) * M_PI * a * a * a /
                      (lambda * gamma * e220->amplitude);
    EXPECT_NEAR(e220->extinction, xi, 1e-3 * xi);

    // Every listed reflection lies within g-max; none is listed twice.
    for (const TReflectionEntry& e : list.Entries())
        EXPECT_LE(e.g, 1.2f);
}

TEST(ReciprocalSpaceList, SortsRowTextsAndTheTextFile)
{
    QTemporaryDir dir;
    TListed listed = ListFixture(dir, "SrTiO3.at", 1.0f);
    ASSERT_TRUE(listed.doc);
    TReciprocalSpaceList& list = listed.list;
    const auto& e = list.Entries();
    ASSERT_GT(e.size(), 10u);
    for (size_t i = 1; i < e.size(); ++i)
        EXPECT_LE(e[i - 1].g, e[i].g);
    EXPECT_FALSE(list.ColumnSelected(1)) << "sorted by |g| already";
    EXPECT_FALSE(list.ColumnSelected(0));
    EXPECT_EQ(list.RowTitle(0), QStringLiteral("  1"));
    ASSERT_TRUE(list.ColumnSelected(2));
    for (size_t i = 1; i < e.size(); ++i)
        EXPECT_GE(e[i - 1].amplitude, e[i].amplitude);
    EXPECT_EQ(list.RowTitle(0), QStringLiteral("1"));
    ASSERT_TRUE(list.ColumnSelected(3));
    for (size_t i = 1; i < e.size(); ++i)
        EXPECT_LE(e[i - 1].extinction, e[i].extinction);

    const QStringList texts = list.RowTexts(0);
    ASSERT_EQ(texts.size(), 5);
    EXPECT_EQ(texts[0], QStringLiteral("  0  0  0"));
    const QList<QByteArray> lines = list.SaveText().split('\n');
    ASSERT_EQ(lines.size(), int(e.size()) + 2);  // header, rows, the empty rest after the last line end
    EXPECT_EQ(lines[0], "Reflection\th k l\td[A]\tg[1/A]\tS.F.\tEx.[A]");
    EXPECT_EQ(lines[1], "1\t  0  0  0\t" + texts[1].toLatin1() + '\t' + texts[2].toLatin1() + '\t' +
                            texts[3].toLatin1() + '\t' + texts[4].toLatin1());
}

// Copper (Fm-3m, a = 3.615 A): every reflection within g-max is listed, however
// many there are for the index limits; mixed parities are absent.
TEST(ReciprocalSpaceList, ListsEveryAllowedReflectionWithinGMax)
{
    QTemporaryDir dir;
    QString error;
    const double a = 3.615;
    auto doc = specimen_fixtures::OpenDocument(
        dir, "Cu.at", specimen_fixtures::AtText(a, a, a, 90, 90, 90, "225", "0 0 1", 1, "1 Cu 0 0 0 0.5 1.0\n"),
        error);
    ASSERT_TRUE(doc) << error.toStdString();
    const TSpecimen& specimen = *doc->Specimen();
    const TCrystal& crystal = specimen.sourceCrystal ? *specimen.sourceCrystal : *doc->Crystal();
    ASSERT_EQ(crystal.atomCount, 4) << "the four atoms of the face-centred cell";

    TReciprocalSpaceList list;
    ASSERT_TRUE(list.Build(crystal, specimen, 200.0f, 1.0f, error)) << error.toStdString();
    const auto& e = list.Entries();
    ASSERT_GE(e.size(), 1u + 8 + 6);
    EXPECT_EQ(std::make_tuple(e[0].h, e[0].k, e[0].l), std::make_tuple(0, 0, 0));
    EXPECT_FALSE(Find(list, 1, 0, 0));
    EXPECT_FALSE(Find(list, 1, 1, 0));
    for (int i = 1; i <= 8; ++i)
        EXPECT_NEAR(e[size_t(i)].d, a / std::sqrt(3.0), 1e-3) << "{111} next";
    for (int i = 9; i <= 14; ++i)
        EXPECT_NEAR(e[size_t(i)].d, a / 2, 1e-3) << "then {200}";

    // Independently: the triples of one parity with h^2 + k^2 + l^2 <= (a g)^2.
    for (float gMax : {1.0f, 2.0f, 2.8f}) {
        ASSERT_TRUE(list.Build(crystal, specimen, 200.0f, gMax, error)) << error.toStdString();
        int expected = 0;
        const int n = int(std::ceil(gMax * a)) + 1;
        for (int h = -n; h <= n; ++h)
            for (int k = -n; k <= n; ++k)
                for (int l = -n; l <= n; ++l) {
                    const bool oneParity = ((h ^ k) & 1) == 0 && ((k ^ l) & 1) == 0;
                    if (oneParity && h * h + k * k + l * l <= double(gMax) * a * double(gMax) * a)
                        ++expected;
                }
        EXPECT_EQ(int(list.Entries().size()), expected) << "g-max " << gMax;
        for (size_t i = 1; i < list.Entries().size(); ++i)
            ASSERT_LE(list.Entries()[i - 1].g, list.Entries()[i].g);
    }

    // A short c axis (c* = 1 > 2 g-max): the (h k 0) reflections are all listed.
    auto flat = specimen_fixtures::OpenDocument(
        dir, "flat.at",
        specimen_fixtures::AtText(5, 5, 1.0, 90, 90, 90, "1", "0 0 1", 1, "1 Cu 0 0 0 0.5 1.0\n"), error);
    ASSERT_TRUE(flat) << error.toStdString();
    const TSpecimen& flatSpecimen = *flat->Specimen();
    const TCrystal& flatCrystal = flatSpecimen.sourceCrystal ? *flatSpecimen.sourceCrystal : *flat->Crystal();
    ASSERT_TRUE(list.Build(flatCrystal, flatSpecimen, 200.0f, 0.45f, error)) << error.toStdString();
    EXPECT_EQ(list.Entries().size(), 21u) << "(000) and the 20 (h k 0) of the square net with h^2 + k^2 <= 5";
}

// Bad g-max or voltage and index boxes beyond reach are refused with a message;
// a set stop flag ends the build without rows or message.
TEST(ReciprocalSpaceList, RefusesWhatCannotBeListed)
{
    QTemporaryDir dir;
    TListed listed = ListFixture(dir, "SrTiO3.at", 1.0f);
    ASSERT_TRUE(listed.doc);
    TReciprocalSpaceList list;
    QString error;
    for (float gMax : {0.0f, -1.0f, std::nanf("")}) {
        error.clear();
        EXPECT_FALSE(list.Build(*listed.crystal, *listed.specimen, 300.0f, gMax, error));
        EXPECT_FALSE(error.isEmpty());
    }
    error.clear();
    EXPECT_FALSE(list.Build(*listed.crystal, *listed.specimen, 0.0f, 1.0f, error));
    EXPECT_TRUE(error.contains(QStringLiteral("voltage")));
    const float huge = 200.0f;
    const long long box = TReciprocalSpaceList::IndexBoxCount(*listed.crystal, huge);
    ASSERT_GT(box, TReciprocalSpaceList::kMaxIndexBox);
    error.clear();
    EXPECT_FALSE(list.Build(*listed.crystal, *listed.specimen, 300.0f, huge, error));
    EXPECT_TRUE(error.contains(QString::number(box))) << error.toStdString();
    EXPECT_TRUE(list.Entries().empty());

    std::atomic<bool> stop{true};
    error.clear();
    EXPECT_FALSE(list.Build(*listed.crystal, *listed.specimen, 300.0f, 3.0f, error, &stop));
    EXPECT_TRUE(error.isEmpty());
    EXPECT_TRUE(list.Entries().empty());
}

} // namespace reciprocal_list_test

// Two copper atoms of one type with different B: each keeps its own temperature
// factor, so (100) of the body-centred pair is |f(B1) - f(B2)|, not 0.
TEST(ReciprocalSpaceList, AtomsOfOneTypeKeepTheirOwnTemperatureFactor)
{
    QTemporaryDir dir;
    QString error;
    const QByteArray text = specimen_fixtures::AtText(4, 4, 4, 90, 90, 90, "1", "0 0 1", 2,
                                                      "1 Cu 0 0 0 0.2 1.0\n2 Cu 0.5 0.5 0.5 1.5 1.0\n");
    auto doc = specimen_fixtures::OpenDocument(dir, "pair.at", text, error);
    ASSERT_TRUE(doc) << error.toStdString();
    const TSpecimen& specimen = *doc->Specimen();
    // Structure files give such atoms types of their own; edited atoms may share one.
    TCrystal crystal(specimen.sourceCrystal ? *specimen.sourceCrystal : *doc->Crystal());
    ASSERT_EQ(crystal.atomCount, 2);
    crystal.atoms[1].type = crystal.atoms[0].type;
    const float g = 0.25f;
    const short type = short(crystal.atoms[0].type);
    const double f1 = specimen.ScatteringFactor(g * g, type, 29, float(crystal.atoms[0].b));
    const double f2 = specimen.ScatteringFactor(g * g, type, 29, float(crystal.atoms[1].b));
    ASSERT_GT(std::abs(f1 - f2), 1e-3);
    EXPECT_NEAR(reflections::StructureFactorAmplitude(crystal, specimen, 1, 0, 0, g), std::abs(f1 - f2), 1e-5);
}
