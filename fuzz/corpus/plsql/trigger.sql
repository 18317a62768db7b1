trigger t before insert on emp for each row when (new.sal > 0)
begin
  :new.ename := upper(:new.ename);
end;
