number s = 0
for (int i = 0; i < 10; i++) { if (i == 3) continue; if (i == 7) { break; } s += i; }
print(s)