f(int x) { if (x) { return 1; } return 2; }
main() { print(f(1)); print(f(0)); }