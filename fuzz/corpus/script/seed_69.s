fact(int n) { if (n <= 1) { return 1; } return n * fact(n - 1); }
main() { print(fact(10)); }