create table t (n number)
/
create trigger t_bi before insert on t for each row begin insert into t values (:new.n + 1); end;
/
insert into t values (1)
/
select count(*) from t
/
