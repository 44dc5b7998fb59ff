{ nested loops with float arithmetic: an escape-time iteration over a grid of points and a
  midpoint-rule integral of 4/(1+x*x) over [0,1] }
program FloatLoops;
var px, py, k, total, i: Integer; cr, ci, zr, zi, t, x, h, sum: Double;
begin
  total := 0;
  for py := 0 to 199 do
    for px := 0 to 299 do
    begin
      cr := -2.0 + px * 0.01;
      ci := -1.0 + py * 0.01;
      zr := 0; zi := 0; k := 0;
      while (k < 100) and (zr * zr + zi * zi <= 4.0) do
      begin
        t := zr * zr - zi * zi + cr;
        zi := 2.0 * zr * zi + ci;
        zr := t;
        k := k + 1;
      end;
      total := total + k;
    end;
  h := 1.0 / 1000000;
  sum := 0;
  for i := 0 to 999999 do
  begin
    x := (i + 0.5) * h;
    sum := sum + 4.0 / (1.0 + x * x);
  end;
  Writeln(IntToStr(total) + ' ' + Format('%.9f', [sum * h]));
end.
