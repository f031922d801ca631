#pragma once
// The incident tilt of a CBED calculation from two angles and back, and the
// rounding of a typed zone axis to whole numbers with the difference kept as
// a tilt. The pane's kinematical pattern is drawn by the reciprocal lattice.
#include "crystal/model/CellGeometry.h"

// Tilt (h, k, l, 0) of length sin(theta)/lambda at phi from the x-axis
// reflection, turning towards zone x gx; angles in degrees. False when the
// x axis or its partner has no length.
bool CBEDTiltDirection(const TCellGeometry& cell, const double zone[4], const double gx[4], double lambda,
                       double thetaDeg, double phiDeg, double tilt[4]);
// The angles of a tilt: theta = asin(|t| lambda), phi in 0..360 from gx
// (below 180 on the side of zone x gx). Zero tilt: both 0.
bool CBEDTiltAngles(const TCellGeometry& cell, const double zone[4], const double gx[4], double lambda,
                    const double tilt[4], double& thetaDeg, double& phiDeg);

// The pattern's x axis from the zone's pair search with xAxis as the preferred
// direction: an x axis whose direction the search finds in the zone is kept as
// given (its order too), any other becomes the zone's shortest vector.
void CBEDZoneXAxis(const TCellGeometry& cell, const double zone[4], double xAxis[4]);

// A zone axis typed with fractions and no tilt: when it lies less than 10
// degrees from its whole-number form z', zone := z' and tilt := the beam's
// component across z' (length sin(angle)/lambda, reciprocal indices); the
// x-axis reflection is then chosen for z' (CBEDZoneXAxis). False, nothing
// changed, for a whole-number zone or one further off.
bool CBEDRoundZoneToTilt(const TCellGeometry& cell, double lambda, double zone[4], double xAxis[4],
                         double tilt[4]);
