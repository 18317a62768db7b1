create function f(n number) return number is x number; begin select f(n - 1) into x from dual; return x; end;
