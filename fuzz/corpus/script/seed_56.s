int i
number s = 0
for (i = 0; i < 100; i++) s = s + i
print(s)