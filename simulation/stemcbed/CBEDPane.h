#pragma once
// The headless side of the CBED dialog's pattern pane: the zone's spots at
// their pane positions, the disk radius that snaps to the spot distances,
// the incident tilt from two angles and back, and a plain drawing of the
// disks and the area rectangle. The kinematical pattern with its HOLZ lines
// is drawn by the reciprocal-lattice view once that exists.
#include <QImage>
#include <vector>

#include "crystal/model/CellGeometry.h"
#include "simulation/stemcbed/TCBEDParameters.h"

struct TCBEDSpot {
    int h = 0, k = 0, l = 0;
    double x = 0, y = 0; // pane pixels
    double g = 0;        // |g|, 1/A
};

// The zero-order spots with |g| <= gMaxDisplay, placed by paneTransform.
std::vector<TCBEDSpot> CBEDZoneSpots(const TCellGeometry& cell, const TCBEDParameters& p);

// Half the shortest distance (1/A) from the central spot to another spot of
// the zero-order zone; 0 when the zone has none within reach.
double CBEDSpotDistanceRadius(const TCellGeometry& cell, const double zone[4]);

// Tilt (h, k, l, 0) of length sin(theta)/lambda at phi from the x-axis
// reflection, turning towards zone x gx; angles in degrees. False when the
// x axis or its partner has no length.
bool CBEDTiltDirection(const TCellGeometry& cell, const double zone[4], const double gx[4], double lambda,
                       double thetaDeg, double phiDeg, double tilt[4]);
// The angles of a tilt: theta = asin(|t| lambda), phi in 0..360 from gx
// (below 180 on the side of zone x gx). Zero tilt: both 0.
bool CBEDTiltAngles(const TCellGeometry& cell, const double zone[4], const double gx[4], double lambda,
                    const double tilt[4], double& thetaDeg, double& phiDeg);

// Black disks of the disk radius on white at the spots, the area rectangle
// in red, and a black frame.
void DrawCBEDDiscs(const std::vector<TCBEDSpot>& spots, const TCBEDParameters& p, QImage& image);
