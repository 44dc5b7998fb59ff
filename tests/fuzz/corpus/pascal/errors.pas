uses UTest;
var l: TIfStringList; k: Integer;
procedure test; begin Writeln('test'); end;
begin
  l := TIfStringList.Create;
  try
    l.Add('b'); l.Add('A'); l.Sort; l.Text := 'x'#10'y';
    k := l.IndexOf('Y');
    Writeln(l.Strings[k]);
    raise Exception.Create('oops');
  except
    on E: Exception do Writeln(E.Message);
  end;
  try k := 0; k := 5 div k; finally l.Free; end;
  MyStringList.Add(Demo);
  Boom('host');
end.
