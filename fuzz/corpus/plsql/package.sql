package body p as
  procedure a(x in out number) is begin x := x + 1; end;
begin
  null;
end p;
