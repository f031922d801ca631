image3d v(6, 5, 4) = icol + 10 * irow + 100 * iplane
image3d w = v[1:3, 2:4, 0:2]
image3d u(3, 3, 3) = 0
u[1, 1, 1] = 5
u[0:1, 0:1, 2:3] = 2
u[2, 2, 0] += 1.5