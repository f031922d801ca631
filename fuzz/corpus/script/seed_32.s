image r(7, 5) = iradius
image t(7, 5) = itheta
image s(4, 4) = iradius
image w(9, 3) = iwidth + 10 * iheight + 100 * ipixels
image3d v(8, 8, 4) = iplane
image3d q(5, 4, 3) = iradius
image small(2, 2)
image big(6, 3)
big = irow
small = irow