declare c clob := 'x'; begin loop c := c || c; end loop; end;
/
declare v varchar2(32767); begin v := lpad('x', 2000000000); end;
/
declare type t is table of varchar2(32767) index by pls_integer; a t; begin for i in 1..100000000 loop a(i) := rpad('x', 32767); end loop; end;
/
declare type t is table of number; a t := t(); begin a.extend(2000000000); end;
/
select 1 from dual
/
