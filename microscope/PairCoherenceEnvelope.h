#pragma once
// Partial-coherence damping of the interference of two beams g1, g2 (the
// linear term when g2 = 0): focus spread and divergence as Gaussian
// half-widths at half maximum, already folded into the arguments:
//   u = W + K s1^2, t = W + K s2^2, P = g1 . g2 in the image plane,
//   E = exp(tau (s1^2 - s2^2)^2 - (u^2 s1^2 + t^2 s2^2 - 2 u t P))
// with W = pi z alpha', K = pi Cs lambda^2 alpha', tau = -pi^2 lambda^2 Delta'^2 / 2.
// h', k' are the beams' in-plane indices; aa = a*^2, bb = b*^2,
// ab = a* b* cos(gamma*) of the zone-axis cell.
float PairCoherenceEnvelope(float h1, float k1, float h2, float k2, float s1Squared, float s2Squared, float W,
                            float K, float tau, float aa, float bb, float ab);
