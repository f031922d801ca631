// The built-in five-Gaussian X-ray table: keys, the electron-count rule and equality
// with the published table it was generated from (a copy is in data/).
#include <gtest/gtest.h>

#include <QFile>
#include <QStringList>

#include <cmath>
#include <cstring>

#include "crystal/model/XRayScattering.h"

namespace xray_table_test {

// The source directory is a string literal joined at compile time, so the table is found whatever
// folder the test runs from.
QString SourceTablePath()
{
    return QStringLiteral(QUOREL_SOURCE_DIR "/tests/simulation/engine/data/XRayScatteringCoefficients_WK1995.txt");
}

// Compares the whole key, padding included: "SI  " finds silicon's row, while "SI" gives nullptr.
const TXRayTableRow* RowWithKey(const char* key)
{
    for (int i = 0; i < kXRayTableRows; ++i)
        if (std::strcmp(XRayTableRows()[i].key, key) == 0)
            return &XRayTableRows()[i];
    return nullptr;
}

} // namespace xray_table_test

TEST(XRayTable, SymbolsFindTheirRowsWhateverTheCase)
{
    using namespace xray_table_test;
    // Trailing blanks are accepted only within four characters: "Si " finds its row, but "O2-  "
    // has five and is refused, as is a leading blank.
    struct Case {
        const char* symbol;
        const char* key; // null: no row
    } cases[] = {
        {"Si", "SI  "}, {"si", "SI  "}, {"SI", "SI  "}, {"Si ", "SI  "}, {" Si", nullptr}, {"Si4+", "SI4+"},
        {"Siva", "SIVA"}, {"siVA", "SIVA"}, {"Siv", nullptr}, {"Cf", "CF  "}, {"CF", "CF  "}, {"O2-", "O2- "},
        {"Fe3+", "FE3+"}, {"h", "H   "}, {"D", nullptr}, {"Es", nullptr}, {"", nullptr}, {"Sivax", nullptr},
        {"Siva123", nullptr}, {"O2-  ", nullptr},
    };
    for (const auto& c : cases) {
        // Three different negative fillers, so a refused lookup that wrote to an output, even
        // partly, shows up below.
        float a[5] = {-1, -1, -1, -1, -1}, b[5] = {-2, -2, -2, -2, -2}, cc = -3;
        const bool found = GetXRayScatteringParameters(a, b, cc, c.symbol);
        if (!c.key) {
            EXPECT_FALSE(found) << '"' << c.symbol << '"';
            // Outputs are left as the caller had them.
            for (int i = 0; i < 5; ++i) {
                EXPECT_EQ(a[i], -1.0f);
                EXPECT_EQ(b[i], -2.0f);
            }
            EXPECT_EQ(cc, -3.0f);
            continue;
        }
        ASSERT_TRUE(found) << '"' << c.symbol << '"';
        const TXRayTableRow* row = RowWithKey(c.key);
        ASSERT_NE(row, nullptr) << c.key;
        for (int i = 0; i < 5; ++i) {
            // Exact equality is intended: the lookup must hand over the row's own floats without
            // arithmetic.
            EXPECT_EQ(a[i], row->a[i]) << c.symbol;
            EXPECT_EQ(b[i], row->b[i]) << c.symbol;
        }
        EXPECT_EQ(cc, row->c) << c.symbol;
    }
    float a[5], b[5], c = 0;
    EXPECT_FALSE(GetXRayScatteringParameters(a, b, c, nullptr));
}

TEST(XRayTable, FormFactorAtZeroIsTheElectronCount)
{
    using namespace xray_table_test;
    // Neutral atoms first, H (1) to Cf (98), in order of atomic number.
    for (int i = 0; i < 98; ++i)
        EXPECT_EQ(XRayTableRows()[i].electrons, i + 1) << XRayTableRows()[i].key;
    // Ions count their charge: O2- has 8 + 2 = 10 electrons, Fe3+ has 26 - 3 = 23.
    const struct {
        const char* key;
        int electrons;
    } ions[] = {{"O2- ", 10}, {"FE3+", 23}, {"CL1-", 18}, {"H1- ", 2}, {"U6+ ", 86}, {"CVAL", 6},
                {"SIVA", 14}, {"SIVF", 14}, {"SIVO", 14}, {"MGIN", 10}, {"OOIN", 10}};
    for (const auto& ion : ions) {
        const TXRayTableRow* row = RowWithKey(ion.key);
        ASSERT_NE(row, nullptr) << ion.key;
        EXPECT_EQ(row->electrons, ion.electrons) << ion.key;
    }
    for (int i = 0; i < kXRayTableRows; ++i) {
        const TXRayTableRow& row = XRayTableRows()[i];
        // At zero scattering angle each Gaussian's exponential is 1, so the form factor is just c
        // plus the five amplitudes.
        double f0 = row.c;
        for (float a : row.a)
            f0 += a;
        EXPECT_NEAR(f0, row.electrons, 1e-4) << row.key;
    }
    EXPECT_EQ(RowWithKey("SIVO")->c, 0.0f);
    EXPECT_NEAR(RowWithKey("H   ")->c, 0.000071, 1e-6);
    EXPECT_NEAR(RowWithKey("C   ")->c, 4.300780, 1e-5);
    EXPECT_NEAR(RowWithKey("O   ")->c, 0.027308, 1e-6);
}

TEST(XRayTable, EqualsThePublishedTable)
{
    using namespace xray_table_test;
    QFile file(SourceTablePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
    int row = 0;
    while (!file.atEnd()) {
        const QString line = QString::fromLatin1(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QStringList f = line.split(' ', Qt::SkipEmptyParts);
        // Fields are the key, the electron count, five a (2 to 6), five b (7 to 11) and c at 13;
        // fields 12 and 14 are not compared.
        ASSERT_EQ(f.size(), 15) << line.toStdString();
        // Must come before the row is indexed, or a surplus data line would read past the table.
        ASSERT_LT(row, kXRayTableRows);
        const TXRayTableRow& r = XRayTableRows()[row];
        EXPECT_EQ(QString::fromLatin1(r.key).trimmed(), f[0]);
        EXPECT_EQ(r.electrons, f[1].toInt()) << r.key;
        for (int i = 0; i < 5; ++i) {
            // The tolerance is absolute near zero and relative for large values: 1e-6 at 0, 1e-4
            // at 99.
            EXPECT_NEAR(r.a[i], f[2 + i].toDouble(), 1e-6 * (1 + std::fabs(f[2 + i].toDouble()))) << r.key;
            EXPECT_NEAR(r.b[i], f[7 + i].toDouble(), 1e-6 * (1 + std::fabs(f[7 + i].toDouble()))) << r.key;
        }
        // The program's constant: electrons minus the amplitudes, not the published one.
        EXPECT_NEAR(r.c, f[13].toDouble(), 2e-6 * (1 + std::fabs(f[13].toDouble()))) << r.key;
        // Only data lines advance the row, so comments and blank lines don't shift the pairing,
        // which relies on both tables having the same order.
        ++row;
    }
    // Catches a file that ends before the built-in table does.
    EXPECT_EQ(row, kXRayTableRows);
}
