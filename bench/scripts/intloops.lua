-- nested loops with integer arithmetic: mod, xor and + into an accumulator
local acc = 0
for i = 1, 3000 do
  for j = 1, 3000 do
    acc = (acc + (((i * j) % 7) ~ (i + j))) % 1000000007
  end
end
print(tostring(acc))
