number pi = 3
main() { print(pi > 3.1); number pi = 4; print(pi); }