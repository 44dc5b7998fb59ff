-- nested loops with float arithmetic: an escape-time iteration over a grid of points and a
-- midpoint-rule integral of 4/(1+x*x) over [0,1]
local total = 0
for py = 0, 199 do
  for px = 0, 299 do
    local cr = -2.0 + px * 0.01
    local ci = -1.0 + py * 0.01
    local zr, zi, k = 0.0, 0.0, 0
    while k < 100 and zr * zr + zi * zi <= 4.0 do
      local t = zr * zr - zi * zi + cr
      zi = 2.0 * zr * zi + ci
      zr = t
      k = k + 1
    end
    total = total + k
  end
end
local h = 1.0 / 1000000
local sum = 0.0
for i = 0, 999999 do
  local x = (i + 0.5) * h
  sum = sum + 4.0 / (1.0 + x * x)
end
print(tostring(total) .. ' ' .. string.format('%.9f', sum * h))
