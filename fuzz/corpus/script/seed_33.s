image a(6, 6) = 1
image b(6, 6) = 1
a[2:5, 0:3] = 0
b[0, 2, 3, 5] = 0
image p(6, 4) = icol + 10 * irow
image c = p[-5:3, 0:2]
image g = p[1:3, 1:3]
p[4:4, 1:1] = 7
p[0, 3] = -1
p[5, 0] += 2
p[5, 1] *= 3
p[5, 2]++
print(p[2, 3])
print(p[4, 1])