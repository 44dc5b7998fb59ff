{ string building one character at a time into one growing string }
program Chars;
var i, check: Integer; s: string;
begin
  s := '';
  for i := 0 to 29999 do
    s := s + Chr(65 + i mod 26);
  check := 0;
  i := 1;
  while i <= Length(s) do
  begin
    check := check + Ord(s[i]);
    i := i + 1000;
  end;
  Writeln(IntToStr(Length(s)) + ' ' + IntToStr(check));
end.
