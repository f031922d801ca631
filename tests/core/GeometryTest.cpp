/*
 * Checks the vector, matrix, index, plane and segment routines of core against hand-worked numbers
 * and against properties that hold however a routine is written, such as a matrix times its
 * inverse giving the identity. Each test builds its own inputs on the stack and calls free
 * functions that write into an output argument, so the tests share no state and can run in any
 * order. Tolerances appear where cosines, roots or divisions bring rounding. Several calls pass
 * the same variable as input and output, which makes working in place part of what is required.
 */
#include "core/CrystalIndices.h"
#include "core/Matrix4.h"
#include "core/PlaneGeometry.h"
#include "core/VectorMath.h"
#include <gtest/gtest.h>
#include <array>
#include <cmath>

namespace {

// Combines a turn about z with a turn about x. Both factors start as the identity, so only the
// four sine and cosine entries of each need setting and the fourth row and column stay neutral.
// The product of two rotations is orthogonal, a property InverseIgnoresTranslation depends on.
void Rotation(TMatrix4 m, double angleZ, double angleX)
{
    TMatrix4 rz, rx;
    SetIdentityMatrix4(rz);
    SetIdentityMatrix4(rx);
    rz[0][0] = std::cos(angleZ); rz[0][1] = -std::sin(angleZ);
    rz[1][0] = std::sin(angleZ); rz[1][1] = std::cos(angleZ);
    rx[1][1] = std::cos(angleX); rx[1][2] = -std::sin(angleX);
    rx[2][1] = std::sin(angleX); rx[2][2] = std::cos(angleX);
    MultiplyMatrix4(m, rz, rx);
}

// Uses nonfatal checks, so one failing matrix reports each wrong entry with its row and column
// instead of stopping at the first.
void ExpectIdentity(const TMatrix4 m, double tol = 1e-12)
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(m[i][j], i == j ? 1.0 : 0.0, tol) << i << "," << j;
}

using Four = std::array<double, 4>;
// Takes the array by value: the in-place reduction then works on a copy, and the result can be
// compared with == in one expression, which a raw array would not allow.
Four Reduced(Four v)
{
    ReduceIndices(v.data());
    return v;
}

} // namespace

TEST(Vectors, ArithmeticAndCrossProduct)
{
    const TVector a{1, 2, 3, 4}, b{-2, 0.5, 1, 1};
    TVector out;
    // Comparing addresses shows that the call returns a reference to the output argument and not a
    // copy.
    EXPECT_EQ(&AddVectors(a, b, out), &out);
    EXPECT_EQ(out.w, 5.0);
    SubtractVectors(a, b, out);
    EXPECT_EQ(out.x, 3.0);
    MultiplyVectorF(0.5f, a, out);
    EXPECT_EQ(out.w, 2.0);
    DivideVector(a, 2.0, out);
    EXPECT_EQ(out.z, 1.5);
    NegateVector(a, out);
    EXPECT_EQ(out.y, -2.0);
    // Counting w would add 4 * 1 and give 6 instead of 2.
    EXPECT_DOUBLE_EQ(VectorDotProduct(a, b), -2 + 1 + 3); // w ignored

    TVector c;
    // The product is (0.5, -7, 4.5), and its dot product with a is 0.5 - 14 + 13.5 = 0.
    // Perpendicularity alone would also accept the negated vector, so the unit axes further down
    // settle the sign.
    VectorCrossProduct(a, b, c);
    EXPECT_NEAR(VectorDotProduct(c, a), 0.0, 1e-12);
    EXPECT_NEAR(VectorDotProduct(c, b), 0.0, 1e-12);
    EXPECT_EQ(c.w, 0.0);
    VectorCrossProduct(TVector{1, 0, 0, 0}, TVector{0, 1, 0, 0}, c);
    EXPECT_EQ(c.z, 1.0); // right-handed

    TVector n{3, 0, 4, 7};
    // The return value is the length before scaling, sqrt(9 + 16) = 5. The 7 in w neither counts
    // towards it nor gets divided by it.
    EXPECT_DOUBLE_EQ(NormalizeVector(n), 5.0);
    EXPECT_DOUBLE_EQ(VectorNorm(n), 1.0);
    EXPECT_EQ(n.w, 7.0);
    TVector zero;
    // A zero length gives a non-finite result here and no error, so a caller has to rule out zero
    // vectors beforehand or test the result.
    NormalizeVector(zero);
    EXPECT_FALSE(std::isfinite(zero.x));

    // q is off by 0.9e-5 in two coordinates and still counts as equal, while r is off by 2e-5 in
    // one and does not. Together they bracket the tolerance, and the != operator has to follow the
    // same rule as the named function.
    const FPoint3D p{1, 2, 3}, q{1 + 0.9e-5, 2, 3 - 0.9e-5}, r{1, 2 + 2e-5, 3};
    EXPECT_TRUE(EqualFPoint3D(p, q));
    EXPECT_FALSE(p != q);
    EXPECT_TRUE(DifferentFPoint3D(p, r));
    FPoint3D s;
    ScaleFPoint3D(2.0f, p, s);
    EXPECT_EQ(s.z, 6.0);
    // s is an input and the output at once: y becomes 2 + 4 = 6.
    AddFPoint3D(p, s, s);
    EXPECT_EQ(s.y, 6.0);
}

TEST(Matrix4, InverseOfRotationAndScaling)
{
    TMatrix4 rot, scale, m, inv, product;
    Rotation(rot, 0.7, -1.1);
    // Uneven factors on the diagonal make the product non-orthogonal, so an inverse that merely
    // transposed would fail. The fourth diagonal entry keeps its 1.
    SetScaledIdentityMatrix4(scale, 1.0);
    scale[0][0] = 2.0;
    scale[1][1] = 0.5;
    scale[2][2] = 3.0;
    MultiplyMatrix4(m, rot, scale);
    InvertMatrix4(m, inv);
    MultiplyMatrix4(product, inv, m);
    ExpectIdentity(product);
    // Multiplying from the other side as well catches an inverse that only fits one order.
    MultiplyMatrix4(product, m, inv);
    ExpectIdentity(product);
}

TEST(Matrix4, InverseIgnoresTranslation)
{
    TMatrix4 m, inv, t;
    Rotation(m, 0.3, 0.9);
    // The fourth column must have no influence: the inverse is that of the upper-left 3x3 block,
    // bordered by zeros and a 1 in the corner. Code that has to undo a translation must handle it
    // separately.
    m[0][3] = 5.0;
    m[1][3] = -2.0;
    InvertMatrix4(m, inv);
    // For a rotation the transpose is the inverse, which gives an expected value independent of
    // InvertMatrix4. Only the 3x3 block is compared, because transposing carries 5 and -2 into the
    // fourth row.
    TransposeMatrix4(m, t);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(inv[i][j], t[i][j], 1e-12);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(inv[i][3], 0.0);
        EXPECT_EQ(inv[3][i], 0.0);
    }
    EXPECT_EQ(inv[3][3], 1.0);

    TMatrix4 singular;
    // With a zero diagonal there is no inverse. The failure shows up as a non-finite entry, which
    // a caller can detect with isfinite.
    SetDiagonalMatrix4(singular, 0.0);
    InvertMatrix4(singular, inv);
    EXPECT_FALSE(std::isfinite(inv[0][0]));
}

TEST(Matrix4, ProductsTransposeAndVectors)
{
    TMatrix4 a, b, out, diff;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            // The entries run from 0 to 15 by rows, so each position has its own value and swapped
            // indices show up: a[1][2] is 6 but a[2][1] is 9.
            a[i][j] = i * 4 + j;
            b[i][j] = (i == j) ? 2.0 : 0.0;
        }
    MultiplyMatrix4(out, a, b);
    EXPECT_EQ(out[1][2], 2.0 * a[1][2]);
    // Since b is twice the identity, out - a is a again. Entry [3][1] is therefore 13, and halving
    // the matrix in place makes it 6.5.
    SubtractMatrix4(diff, out, a);
    EXPECT_EQ(diff[3][1], a[3][1]);
    ScaleMatrix4(diff, 0.5f);
    EXPECT_EQ(diff[3][1], a[3][1] / 2);

    TMatrix4 t;
    CopyMatrix4(t, a);
    TransposeMatrix4InPlace(t);
    EXPECT_EQ(t[0][3], a[3][0]);
    // Source and destination are the same matrix, so entries must not be overwritten before they
    // are read. The second transpose undoes the first: [0][3] goes from 12 back to 3.
    TransposeMatrix4(t, t);
    EXPECT_EQ(t[0][3], a[0][3]);

    TVector v{1, 2, 3, 4};
    // The expected x is 20 and the expected w is 140. If x were stored before the other rows were
    // computed, row 3 would use 12 * 20 instead of 12 * 1.
    MultiplyMatrix4Vector(v, a, v); // in place
    EXPECT_EQ(v.x, 0 * 1 + 1 * 2 + 2 * 3 + 3 * 4);
    EXPECT_EQ(v.w, 12 * 1 + 13 * 2 + 14 * 3 + 15 * 4);
}

TEST(Indices, Reduction)
{
    EXPECT_EQ(Reduced({2, 4, 0, 6}), (Four{1, 2, 0, 3}));
    // The results in this group fit division by the smallest nonzero magnitude, done only if each
    // quotient is whole: 1.5 / 0.5 = 3 passes, while 1.5 / 1 does not and leaves the values alone,
    // although doubling would give 2 and 3. Using the magnitude keeps the signs, as in -3, 6
    // becoming -1, 2.
    EXPECT_EQ(Reduced({0.5, 1.5, 0, 0}), (Four{1, 3, 0, 0}));
    EXPECT_EQ(Reduced({1, 1.5, 0, 0}), (Four{1, 1.5, 0, 0}));
    EXPECT_EQ(Reduced({1, 1.3, 0, 0}), (Four{1, 1.3, 0, 0}));
    EXPECT_EQ(Reduced({-3, 6, 0, 0}), (Four{-1, 2, 0, 0}));
    // All zeros offer no divisor and have to come back unchanged.
    EXPECT_EQ(Reduced({0, 0, 0, 0}), (Four{0, 0, 0, 0}));

    const double threeIndex[3] = {1, 0, 0};
    double four[4];
    ThreeToFourIndex(threeIndex, four);
    // The redundant index sits in the last slot, not the third: slots 0, 1 and 3 add up to 2 - 1 -
    // 1 = 0, and slot 2 holds the component along the third axis.
    EXPECT_EQ((Four{four[0], four[1], four[2], four[3]}), (Four{2, -1, 0, -1}));
    // The input has three elements, but four are written, the last as 0. With u = 1, v = 0 and t =
    // -(u + v) = -1, u - t is 2 and v - t is 1.
    FourToThreeIndex(threeIndex, four);
    EXPECT_EQ((Four{four[0], four[1], four[2], four[3]}), (Four{2, 1, 0, 0}));

    // Independent check: the four-index form of [U V W] satisfies
    // U = u - t, V = v - t up to a common factor.
    const double uvw[3] = {2, 1, 3};
    ThreeToFourIndex(uvw, four);
    // The factor k is taken from the first component because the result may be scaled. For
    // example, (1, 0, 3, -1) is a valid form of [2 1 3]: k = (1 + 1) / 2 = 1, and the other
    // components then have to agree with it.
    const double k = (four[0] - four[3]) / uvw[0];
    EXPECT_NEAR(four[1] - four[3], k * uvw[1], 1e-12);
    EXPECT_NEAR(four[2], k * uvw[2], 1e-12);
    EXPECT_NEAR(four[0] + four[1] + four[3], 0.0, 1e-12);
}

TEST(Indices, Rounding)
{
    double a[3] = {0.05, 20, 5};
    // The expected 0, 1, 0 fits dividing by the largest value before rounding: 0.0025, 1 and 0.25.
    // Rounding alone would leave 20 and 5.
    RoundIndices3(a);
    EXPECT_EQ(a[0], 0.0);
    EXPECT_EQ(a[1], 1.0);
    EXPECT_EQ(a[2], 0.0);
    double b[3] = {1.4, -2.5, 0};
    // No division by the largest happens here, as it would turn -2.5 into -1. The half is rounded
    // away from zero, to -3, and not to the even -2.
    RoundIndices3(b);
    EXPECT_EQ(b[0], 1.0);
    EXPECT_EQ(b[1], -3.0);
    EXPECT_EQ(b[2], 0.0);

    double zone[4] = {3, -6, 9, 0}; // a cross product: fourth component zero
    ReduceByCommonFactor4(zone);
    EXPECT_EQ(zone[0], 1.0);
    EXPECT_EQ(zone[1], -2.0);
    EXPECT_EQ(zone[2], 3.0);
    double coprime[4] = {2, 3, 4, 0};
    ReduceByCommonFactor4(coprime);
    EXPECT_EQ(coprime[1], 3.0);
    double withFourth[4] = {4, 8, 0, 6};
    // The factor tried is the smallest nonzero magnitude and not the greatest common divisor: 2
    // would divide 4, 8 and 6, yet nothing changes.
    ReduceByCommonFactor4(withFourth); // 6 / 4 is not whole: unchanged
    EXPECT_EQ(withFourth[0], 4.0);
    double halves[4] = {4, 8, 0, 2};
    // The fourth component takes part in choosing the divisor: 4 and 8 alone would allow 4 and
    // turn 8 into 2, but the 2 in the last slot limits the divisor to 2, so 8 becomes 4.
    ReduceByCommonFactor4(halves);
    EXPECT_EQ(halves[1], 4.0);
    EXPECT_EQ(halves[3], 2.0) << "the fourth component is left as it is";
}

TEST(Indices, SmallIndices)
{
    // The cases cover scaling up, scaling down, a leading zero with a negative value, and a
    // component of 1e-7 that has to be taken as zero instead of demanding a huge multiplier.
    struct Case { std::array<double, 3> in, expected; };
    const Case cases[] = {
        {{0.5, 1.0, 1.5}, {1, 2, 3}},
        {{2, 4, 6}, {1, 2, 3}},
        {{0, 0.25, -0.5}, {0, 1, -2}},
        {{1, 1e-7, 0}, {1, 0, 0}},
        {{0.1, 0.2, 0}, {1, 2, 0}},
    };
    for (const Case& c : cases) {
        std::array<double, 3> v = c.in;
        ReduceToSmallIndices(v.data(), 10);
        EXPECT_EQ(v, c.expected) << c.in[0] << " " << c.in[1] << " " << c.in[2];
    }
    // The smallest multiplier that makes all three whole: 0.1 : 0.35 = 2 : 7.
    std::array<double, 3> v{0.1, 0.35, 0};
    // Multiplying by 10 gives 1 and 3.5, which is not whole; 20 gives 2 and 7, and 7 is within the
    // limit of 10.
    ReduceToSmallIndices(v.data(), 10);
    EXPECT_EQ(v, (std::array<double, 3>{2, 7, 0}));
    // Larger than maxIndex: scaled so the largest is 1.
    v = {0.1, 0.35, 0};
    // The whole-number form 2, 7 breaks the limit of 5, so the result is 0.1 / 0.35 = 2/7 beside 1
    // and is no longer made of whole numbers.
    ReduceToSmallIndices(v.data(), 5);
    EXPECT_NEAR(v[0], 2.0 / 7.0, 1e-6);
    EXPECT_EQ(v[1], 1.0);
    // Far apart magnitudes are divided by the largest.
    v = {1, 30, 0};
    ReduceToSmallIndices(v.data(), 10);
    EXPECT_NEAR(v[0], 1.0 / 30.0, 1e-6);
    EXPECT_EQ(v[1], 1.0);
}

TEST(Planes, FromNormalAndPoints)
{
    TPlaneEquation plane;
    // The three components act as coefficients of ax + by + cz = 1, not just as a direction. Here
    // 2z = 1 puts the plane at z = 0.5, so the distance from the origin is one over the length of
    // the vector given.
    PlaneFromNormal(plane, 0, 0, 2);
    EXPECT_DOUBLE_EQ(plane.normal.z, 1.0);
    EXPECT_DOUBLE_EQ(plane.foot.z, 0.5);
    EXPECT_DOUBLE_EQ(plane.D, -0.5);
    EXPECT_TRUE(IsPointOnPlane(FPoint3D{7, -3, 0.5}, plane));

    // The three points satisfy x + y + z = 3, so the distance from the origin is sqrt(3) and D is
    // its negative. The point (10, 10, 10) lies on the far side, at a positive distance.
    const TVector p0{1, 0, 2, 0}, p1{0, 1, 2, 0}, p2{0, 0, 3, 0};
    PlaneFromThreePoints(plane, p0, p1, p2);
    for (const TVector& p : {p0, p1, p2})
        EXPECT_NEAR(SignedDistanceToPlane(FPoint3D{p.x, p.y, p.z}, plane), 0.0, 1e-12);
    EXPECT_LE(plane.D, 0.0);
    EXPECT_NEAR(VectorNorm(plane.normal), 1.0, 1e-12);
    EXPECT_GT(SignedDistanceToPlane(FPoint3D{10, 10, 10}, plane), 0.0) << "normal faces away from the origin";
    // Foot is the nearest point to the origin: on the plane and along the normal.
    EXPECT_TRUE(IsPointOnPlane(plane.foot, plane));
    EXPECT_NEAR(VectorNorm(plane.foot), -plane.D, 1e-12);

    // The same points in the other order give the same plane.
    TPlaneEquation other;
    // Swapping the first two points reverses the raw cross product. Only a sign rule such as D <=
    // 0 brings both orders to the same normal.
    PlaneFromThreePoints3D(other, FPoint3D{0, 1, 2}, FPoint3D{1, 0, 2}, FPoint3D{0, 0, 3});
    EXPECT_NEAR(other.D, plane.D, 1e-12);
    EXPECT_NEAR(other.normal.x, plane.normal.x, 1e-12);

    // The foot has to move together with the distance, or it would no longer lie on its own plane.
    SetPlaneDistance(plane, 4.0);
    EXPECT_NEAR(VectorNorm(plane.foot), 4.0, 1e-12);
    EXPECT_TRUE(IsPointOnPlane(plane.foot, plane));
    EXPECT_FALSE(IsPointOnPlane(FPoint3D{0, 0, 0}, plane));
}

TEST(Segments, Distances)
{
    const TSegment3D s{{0, 0, 0}, {10, 0, 0}};
    // The nearest point is the end (10, 0, 0), with offsets 3 and 4. Without limiting the
    // projection to the segment, the distance to the endless line would be 4.
    EXPECT_DOUBLE_EQ(PointSegmentDistance3D(FPoint3D{13, 4, 0}, s), 5.0) << "beyond the end";
    EXPECT_DOUBLE_EQ(PointSegmentDistance3D(FPoint3D{-3, 0, 4}, s), 5.0);
    EXPECT_DOUBLE_EQ(PointSegmentDistance3D(FPoint3D{5, 0, 2}, s), 2.0);
    // A segment of zero length has no direction to project on, so the distance is simply that to
    // its one point.
    const TSegment3D point{{1, 1, 1}, {1, 1, 1}};
    EXPECT_DOUBLE_EQ(PointSegmentDistance3D(FPoint3D{1, 1, 3}, point), 2.0);

    const TSegment2D s2{0, 0, 10, 0};
    // The two offsets bracket the tolerance for lying on a segment between 0.0009 and 0.0011.
    EXPECT_TRUE(IsPointOnSegment2D(FPoint{5, 0.0009}, s2));
    EXPECT_FALSE(IsPointOnSegment2D(FPoint{5, 0.0011}, s2));
    EXPECT_TRUE(IsPointOnSegment3D(FPoint3D{10, 0, 0}, s));
}

TEST(Segments, SegmentAndPlane)
{
    TPlaneEquation plane;
    PlaneFromNormal(plane, 0, 0, 1); // z = 1
    FPoint3D out;
    // The result is a count: 0 for no contact, 1 for a single point, 2 for a segment lying in the
    // plane. Here z runs from 0 to 2 and meets z = 1 halfway, at (1, 2, 1).
    EXPECT_EQ(IntersectSegmentPlane(TSegment3D{{0, 0, 0}, {2, 4, 2}}, plane, out), 1);
    EXPECT_NEAR(out.x, 1.0, 1e-6);
    EXPECT_NEAR(out.y, 2.0, 1e-6);
    EXPECT_TRUE(IsPointOnPlane(out, plane));
    EXPECT_EQ(IntersectSegmentPlane(TSegment3D{{3, 3, 0}, {3, 3, 1}}, plane, out), 1) << "touching end";
    EXPECT_EQ(out.z, 1.0);
    EXPECT_EQ(out.x, 3.0);
    EXPECT_EQ(IntersectSegmentPlane(TSegment3D{{0, 0, 0}, {0, 0, 0.5}}, plane, out), 0);
    EXPECT_EQ(IntersectSegmentPlane(TSegment3D{{0, 0, 1}, {5, 0, 1}}, plane, out), 2);
    // Also parallel to the plane, but off it, so the answer is 0 and not 2.
    EXPECT_EQ(IntersectSegmentPlane(TSegment3D{{0, 0, 2}, {5, 0, 2}}, plane, out), 0);
}

TEST(Segments, SegmentIntersections)
{
    FPoint p;
    EXPECT_TRUE(IntersectSegments2D(TSegment2D{0, 0, 4, 4}, TSegment2D{0, 4, 4, 0}, p));
    EXPECT_DOUBLE_EQ(p.x, 2.0);
    EXPECT_DOUBLE_EQ(p.y, 2.0);
    // The endless lines do meet, at x = 3.2, but the first segment stops at x = 1.
    EXPECT_FALSE(IntersectSegments2D(TSegment2D{0, 0, 1, 1}, TSegment2D{0, 4, 4, 3}, p));
    EXPECT_FALSE(IntersectSegments2D(TSegment2D{0, 0, 4, 0}, TSegment2D{0, 1, 4, 1}, p)) << "parallel";

    // Independent check on a skew crossing: the point lies on both segments.
    const TSegment2D a{-1, 0.3, 5, 2.1}, b{2, -3, 1, 7};
    // A fatal check, because p carries no meaning for the next two lines unless an intersection
    // was found.
    ASSERT_TRUE(IntersectSegments2D(a, b, p));
    EXPECT_TRUE(IsPointOnSegment2D(p, a));
    EXPECT_TRUE(IsPointOnSegment2D(p, b));

    FPoint3D o1, o2;
    const TSegment3D s1{{0, 0, 0}, {4, 0, 0}}, s2{{2, 0, 0}, {6, 0, 0}};
    // For segments on the same line the result counts the ends of the shared stretch, here x from
    // 2 to 4.
    EXPECT_EQ(IntersectSegments3D(s1, s2, o1, o2), 2);
    EXPECT_EQ(o1.x, 2.0);
    EXPECT_EQ(o2.x, 4.0);
    // The 2D routine has a single output point and reports the same overlap as no intersection,
    // unlike the 3D one.
    EXPECT_FALSE(IntersectSegments2D(TSegment2D{0, 0, 4, 0}, TSegment2D{2, 0, 6, 0}, p));
    EXPECT_EQ(IntersectSegments3D(s1, TSegment3D{{4, 0, 0}, {6, 0, 0}}, o1, o2), 1) << "touching ends";
    EXPECT_EQ(o1.x, 4.0);
    EXPECT_EQ(IntersectSegments3D(s1, TSegment3D{{5, 0, 0}, {6, 0, 0}}, o1, o2), 0);
    // With no extent in x, positions along the line have to come from y. The shared stretch is
    // reported from y = 1 to y = 2, although the first segment runs downwards.
    EXPECT_EQ(IntersectSegments3D(TSegment3D{{0, 5, 0}, {0, 1, 0}}, TSegment3D{{0, 0, 0}, {0, 2, 0}}, o1, o2), 2)
        << "vertical: parameters from y";
    EXPECT_EQ(o1.y, 1.0);
    EXPECT_EQ(o2.y, 2.0);

    // A segment of zero length counts as a point. It must be found on s1 from either argument
    // position, match an identical point, and miss a different one.
    const TSegment3D dot{{1, 0, 0}, {1, 0, 0}};
    EXPECT_EQ(IntersectSegments3D(dot, s1, o1, o2), 1);
    EXPECT_EQ(o1.x, 1.0);
    EXPECT_EQ(IntersectSegments3D(s1, dot, o1, o2), 1);
    EXPECT_EQ(IntersectSegments3D(dot, dot, o1, o2), 1);
    EXPECT_EQ(IntersectSegments3D(dot, TSegment3D{{2, 0, 0}, {2, 0, 0}}, o1, o2), 0);
}
