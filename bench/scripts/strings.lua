-- string building: appending, numbers to text, copying out
local s, total = '', 0
for i = 1, 200000 do
  local line = 'item ' .. tostring(i) .. ';'
  s = s .. line
  if #s > 10000 then
    total = total + #string.sub(s, 1, 100)
    s = ''
  end
end
print(tostring(total))
