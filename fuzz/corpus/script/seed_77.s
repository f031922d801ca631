sq(number x) { return x * x; }
main() { number r = sq(3) + sq(4); print(r); }