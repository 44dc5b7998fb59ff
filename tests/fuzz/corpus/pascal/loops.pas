var i: Integer; s: string;
procedure Outer; var n: Integer;
  procedure Inner; begin n := n + 1; if n < 100 then Inner; end;
begin n := 0; Inner; Writeln(IntToStr(n)); end;
begin
  Outer;
  while true do begin s := s + 'x'; if Length(s) > 100 then s := ''; end;
end.
