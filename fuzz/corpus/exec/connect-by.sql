select count(*) from dual connect by level <= 100000
/
select level, sys_connect_by_path(level, '/') from dual connect by level <= 50
