// The Cartesian frame and metric of oblique cells, and the cell line of ".at" files.
#include <gtest/gtest.h>

#include <cmath>

#include "crystal/model/CellGeometry.h"
#include "crystal/model/TStructureFileRecord.h"
#include "support/TestSupport.h"

namespace cell_frame_test {

constexpr double kDegree = 3.14159265358979323846 / 180.0;

double Dot(const double* p, const double* q) { return p[0] * q[0] + p[1] * q[1] + p[2] * q[2]; }

// Divides the dot product by both lengths, using one square root for the product of their squares.
// Neither vector may be zero, or the quotient is undefined.
double AngleDegrees(const double* p, const double* q)
{
    return std::acos(Dot(p, q) / std::sqrt(Dot(p, p) * Dot(q, q))) / kDegree;
}

} // namespace cell_frame_test

// The rows of the Cartesian matrix are the cell edges: their lengths and mutual angles
// must give back the cell, however far the angles are from 90 degrees.
TEST(CellFrame, CartesianRowsGiveBackTheCell)
{
    using namespace cell_frame_test;
    struct Case {
        const char* what;
        double a, b, c, alpha, beta, gamma;
    } cases[] = {
        {"monoclinic gamma 95", 5.0, 5.0, 5.0, 90, 90, 95},
        {"monoclinic beta 99.23", 5.1505, 5.212, 5.3116, 90, 99.23, 90},
        {"triclinic", 5.1, 6.2, 7.3, 80, 95, 105},
        {"triclinic near 90", 4.0, 4.5, 5.0, 89.5, 90.7, 91.2},
        {"hexagonal", 3.189, 3.189, 5.185, 90, 90, 120},
    };
    for (const auto& t : cases) {
        TCellGeometry cell;
        cell.SetCell(t.a, t.b, t.c, t.alpha, t.beta, t.gamma);
        // Rows 0, 1 and 2 are the edges a, b and c. Each angle lies between the other two edges,
        // so alpha is measured from B to C.
        const double* A = cell.cartesian[0];
        const double* B = cell.cartesian[1];
        const double* C = cell.cartesian[2];
        EXPECT_NEAR(std::sqrt(Dot(A, A)), t.a, 1e-9) << t.what;
        EXPECT_NEAR(std::sqrt(Dot(B, B)), t.b, 1e-9) << t.what;
        EXPECT_NEAR(std::sqrt(Dot(C, C)), t.c, 1e-9) << t.what;
        EXPECT_NEAR(AngleDegrees(B, C), t.alpha, 1e-7) << t.what;
        EXPECT_NEAR(AngleDegrees(A, C), t.beta, 1e-7) << t.what;
        EXPECT_NEAR(AngleDegrees(A, B), t.gamma, 1e-7) << t.what;
        // The metric tensor agrees with the frame: G = M M^T.
        const double* rows[3] = {A, B, C};
        // Diagonal terms are squared lengths and the others are dot products: the hexagonal G01 is
        // 3.189 * 3.189 * cos 120 = -5.085.
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                EXPECT_NEAR(cell.metric[i][j], Dot(rows[i], rows[j]), 1e-9) << t.what << " G" << i << j;
    }
    // The case that was stretched: b = (-0.43578, 4.98097), not (-0.43578, 5.0).
    TCellGeometry cell;
    cell.SetCell(5, 5, 5, 90, 90, 95);
    EXPECT_NEAR(cell.cartesian[1][0], 5 * std::cos(95 * kDegree), 1e-12);
    // This is 5 sin 95; together with x = -0.43578 it keeps the length of b at 5.
    EXPECT_NEAR(cell.cartesian[1][1], 4.980973490458728, 1e-9);
}

TEST(CellFrame, ExactRightAnglesStayExact)
{
    TCellGeometry cell;
    cell.SetCell(4, 5, 6, 90, 90, 90);
    // The comparison is exact, while the cosine of 90 degrees computed in radians is about 6e-17,
    // so a right angle needs more than plain trigonometry to pass.
    EXPECT_EQ(cell.cartesian[1][0], 0.0);
    EXPECT_EQ(cell.cartesian[2][0], 0.0);
    EXPECT_EQ(cell.cartesian[2][1], 0.0);
    EXPECT_EQ(cell.metric[0][1], 0.0);
    EXPECT_EQ(cell.cartesian[2][2], 6.0);
}

TEST(CellFrame, AtCellLineWithMissingValuesIsRefused)
{
    const QByteArray head = "Si\n227\n";
    const QByteArray tail = "2.0 0\n0 0 1\n1 1 0\n1 1\n1 Si 0 0 0 0.5 1.0\nCM300 0.6 20 0.2\n300\n0 0\n100\nNO\n-600\n"
                            "2.0 0\n 0 0 0 0\nx,y,z\n";
    // These give 2, 5 and 1 of the six values. The tail starts with a number, so a reader that ran
    // past the line end would take 2.0 for a missing value.
    const char* shortLines[] = {"5.430700 5.430700\n", "5.43 5.43 5.43 90 90\n", "5.43\n"};
    for (const char* line : shortLines) {
        testsupport::AlertRecorder alerts;
        TStructureFileRecord rec(false);
        EXPECT_FALSE(rec.ReadAtFile(head + line + tail)) << line;
        // Fatal, because first() needs a list that is not empty.
        ASSERT_EQ(alerts.Alerts().size(), 1) << line;
        const QString alert = alerts.Alerts().first();
        EXPECT_TRUE(alert.contains(QLatin1String("a,b,c,alpha,beta,gamma"))) << alert.toStdString();
        EXPECT_TRUE(alert.endsWith(QLatin1String("(line 3)"))) << alert.toStdString();
    }
    // The complete line still reads.
    testsupport::AlertRecorder alerts;
    TStructureFileRecord rec(false);
    // The same head and tail pass here, so the refusals above come from the cell line alone.
    EXPECT_TRUE(rec.ReadAtFile(head + "5.4307 5.4307 5.4307 90 90 90\n" + tail));
    EXPECT_TRUE(alerts.Alerts().isEmpty());
    EXPECT_FLOAT_EQ(rec.c, 5.4307f);
}
