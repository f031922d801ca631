int i
for (i = 0; i < 3; i++) { try { break; } catch { print(i); } }