merge into dept d using (select 1 deptno from dual) s on (d.deptno = s.deptno) when matched then update set dname = 'x' when not matched then insert values (s.deptno, 'y', null)
