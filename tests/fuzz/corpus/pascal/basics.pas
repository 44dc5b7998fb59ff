program Basics;
const N = 10; S = 'a'#13#10'b';
type TColor = (Red, Green, Blue); TP = record X, Y: Integer; Name: string; end;
var i, j: Integer; b: Byte; d: Double; s1: string; c: TColor; p: TP; a: array[1..5] of Integer;
  dyn: array of string; cs: set of Char; w: Word;
function Fib(n: Integer): Integer; begin if n < 2 then Result := n else Result := Fib(n - 1) + Fib(n - 2); end;
procedure Swap(var x, y: Integer); var t: Integer; begin t := x; x := y; y := t; end;
begin
  for i := 1 to 5 do a[i] := i * i;
  i := 1; j := 2; Swap(i, j);
  b := 300; w := b * 1000; d := i / 3;
  s1 := ImportTest('x', 7, 8, 9, s1);
  for c := Red to Blue do s1 := s1 + IntToStr(Ord(c));
  p.X := 3; with p do Y := X * 2;
  SetLength(dyn, 3); dyn[2] := Copy(S, 1, 1);
  cs := ['a'..'z'];
  if ('q' in cs) and (Fib(10) = 55) then Writeln(Format('%d %s %5.2f', [i, s1, d]));
  case i of 1..3: Writeln('low'); else Writeln('high'); end;
  repeat Inc(i) until i > 10;
  while i > 0 do begin Dec(i, 2); if i = 3 then Break; end;
  Writeln(FloatToStr(Round(2.5) + Trunc(-1.5) + Sqrt(2)));
end.
