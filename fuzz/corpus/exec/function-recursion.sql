create function f(n number) return number is x number; begin execute immediate 'select f(:n) from dual' into x using n + 1; return x; end;
/
select f(1) from dual
/
create function g(n number) return number is begin return g(n + 1); end;
/
begin if g(1) = 0 then null; end if; end;
/
