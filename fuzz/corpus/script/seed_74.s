g() { y = 7; }
main() { number y = 1; g(); print(y); }