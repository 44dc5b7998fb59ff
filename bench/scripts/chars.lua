-- string building one character at a time into one growing string
local s = ''
for i = 0, 29999 do
  s = s .. string.char(65 + i % 26)
end
local check = 0
local i = 1
while i <= #s do
  check = check + string.byte(s, i)
  i = i + 1000
end
print(tostring(#s) .. ' ' .. tostring(check))
