create function h(n number) return number is x number; begin if n > 3 then return n; end if; select h(n + 1) into x from dual; return x; end;
/
select h(1) from dual
/
select h(1) from dual
/
