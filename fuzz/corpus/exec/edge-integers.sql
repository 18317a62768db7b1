select -9223372036854775808 / -1, mod(-9223372036854775808, -1), abs(-9223372036854775808) from dual
/
select to_char(-(-9223372036854775808)) from dual
/
declare x number := -9223372036854775808; begin x := abs(x) + mod(x, -1) + x / -1; end;
/
declare x pls_integer := 2147483647; begin x := x + 1; end;
/
