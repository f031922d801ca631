f(number &a) { a = 5; }
g(number a) { a = 6; }
main() { number x = 1; f(x); print(x); g(x); print(x); }