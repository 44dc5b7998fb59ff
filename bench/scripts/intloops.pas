{ nested loops with integer arithmetic: mod, xor and + into an accumulator }
program IntLoops;
var i, j: Integer; acc: Int64;
begin
  acc := 0;
  for i := 1 to 3000 do
    for j := 1 to 3000 do
      acc := (acc + (((i * j) mod 7) xor (i + j))) mod 1000000007;
  Writeln(IntToStr(acc));
end.
