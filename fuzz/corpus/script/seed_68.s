// only a comment
print(1) // and a trailing one
;print(2)