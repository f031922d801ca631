twice(image x) { return x * 2; }
bump(image &x) { x += 1; }
main() { image a(3, 2) = icol; image b(3, 2); b = twice(a); bump(a); image c(3, 2); c := twice(b); }