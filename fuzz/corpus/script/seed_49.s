print(pi)
print(true + yes + on + vertical)