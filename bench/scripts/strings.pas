{ string building: appending, numbers to text, copying out }
program Strings;
var i, total: Integer; s, line: string;
begin
  s := ''; total := 0;
  for i := 1 to 200000 do
  begin
    line := 'item ' + IntToStr(i) + ';';
    s := s + line;
    if Length(s) > 10000 then
    begin
      total := total + Length(Copy(s, 1, 100));
      s := '';
    end;
  end;
  Writeln(IntToStr(total));
end.
