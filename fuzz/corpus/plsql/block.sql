declare
  x number := 1;
begin
  for i in 1..3 loop x := x * i; end loop;
  dbms_output.put_line(x);
exception when others then null;
end;
