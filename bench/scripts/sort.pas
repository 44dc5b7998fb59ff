{ quick sort over an array of Integer written in the script }
program Sort;
var a: array of Integer; i, seed: Integer;

procedure QuickSort(var a: array of Integer; lo, hi: Integer);
var i, j, pivot, t: Integer;
begin
  i := lo; j := hi; pivot := a[(lo + hi) div 2];
  repeat
    while a[i] < pivot do i := i + 1;
    while a[j] > pivot do j := j - 1;
    if i <= j then
    begin
      t := a[i]; a[i] := a[j]; a[j] := t;
      i := i + 1; j := j - 1;
    end;
  until i > j;
  if lo < j then QuickSort(a, lo, j);
  if i < hi then QuickSort(a, i, hi);
end;

begin
  SetLength(a, 200000);
  seed := 12345;
  for i := 0 to High(a) do
  begin
    seed := (seed * 1103515245 + 12345) and $7FFFFFFF;
    a[i] := seed mod 1000000;
  end;
  QuickSort(a, 0, High(a));
  for i := 1 to High(a) do
    if a[i - 1] > a[i] then Writeln('not sorted');
  Writeln(IntToStr(a[0]) + ' ' + IntToStr(a[High(a)]));
end.
