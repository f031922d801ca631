#pragma once
// Least-squares circle (centre and radius) through a set of points,
// iterated on the residuals E_i = |p_i - c|^2 - R^2 from an algebraic or a
// perpendicular-bisector estimate. Used to find the centre of
// the circle that a complex value traces through focus.
#include <QString>

class TArray;

constexpr short kCircleStartAlgebraic = 1;
constexpr short kCircleStartBisectors = 2;

struct TCircleFitResult {
    float residualSum = 0.0f; // sum of E_i^2 at the start of the last iteration
    int iterations = 0;       // iterations performed
};

// points: width n, height 2 (row 0 x, row 1 y; real parts of a complex
// array). The circle (centre x, centre y, radius) holds the caller's start
// on entry (used when estimateKind is neither 1 nor 2) and the fit on return.
// Each iteration moves (x, y, r) by -gamma adj(J) g, J the mean normal matrix
// of the residuals' derivatives and g the mean derivative times residual
// (the adjugate, not the inverse: gamma sets how far a step goes). A move
// that raises the residual sum is shortened, gamma divided by 10 until it
// does not, so a step factor too large for the circle's size (the adjugate
// grows as R^6) shrinks instead of running off. The fit ends when the
// residual sum S at the start of an iteration differs from the last
// iteration's by less than tolerance relative to S, or after maxIterations
// (a sum of exactly 0 never ends it early); residualSum is that last S (0
// with no iteration). With log set, "Fitted Circle after %d iterations\n" is
// logged. False with a
// message, and the circle unchanged, for fewer than three points, points all
// on one line, or a start that is not finite. A gamma that is not a positive
// number is taken as 0.0001.
bool FitCircleToPoints(const TArray* points, float* centreX, float* centreY, float* radius, int maxIterations,
                       float gamma, bool log, float tolerance, short estimateKind, TCircleFitResult* result,
                       QString* message);
// The protocol line of a fit: "Fitted Circle after %d iterations\n". For
// callers that write the protocol to a log of their own.
QString CircleFitProtocol(const TCircleFitResult& result);
