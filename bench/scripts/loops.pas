{ nested loops with integer and float arithmetic }
program Loops;
var i, j, n: Integer; acc: Int64; x: Double;
begin
  acc := 0; x := 0;
  for i := 1 to 1000 do
    for j := 1 to 1000 do
    begin
      n := (i * j) mod 7;
      acc := acc + n - (j and 3);
      x := x + n * 0.5 - j / 1000;
    end;
  Writeln(IntToStr(acc) + ' ' + FloatToStr(x));
end.
