-- quick sort over a table of integers written in the script (indices 1..n: the Pascal
-- script's 0..n-1 shifted by one, so the pivots are the same elements)
local function quicksort(a, lo, hi)
  local i, j = lo, hi
  local pivot = a[(lo + hi) // 2]
  repeat
    while a[i] < pivot do i = i + 1 end
    while a[j] > pivot do j = j - 1 end
    if i <= j then
      a[i], a[j] = a[j], a[i]
      i = i + 1; j = j - 1
    end
  until i > j
  if lo < j then quicksort(a, lo, j) end
  if i < hi then quicksort(a, i, hi) end
end

local n = 200000
local a = {}
local seed = 12345
for i = 1, n do
  seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
  a[i] = seed % 1000000
end
quicksort(a, 1, n)
for i = 2, n do
  if a[i - 1] > a[i] then print('not sorted') end
end
print(tostring(a[1]) .. ' ' .. tostring(a[n]))
