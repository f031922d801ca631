matrix m = creatematrix(2, 3)
m.set(1, 2, 5)
number a = m.at(1, 2)
m.transpose()
number r
number c
m.size(r, c)
m.resize(-1, 2)
complexmatrix q = creatematrix(2, 2)
q.set(0, 0, complex(3, 4))
q.angle()
q.at(2, 0)
