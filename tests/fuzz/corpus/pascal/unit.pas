unit UMath;
interface
uses UOther;
function Twice(x: Integer): Integer;
var Calls: Integer;
implementation
function Twice(x: Integer): Integer; begin Calls := Calls + 1; Result := x * 2; end;
initialization
  Calls := 0;
end.
