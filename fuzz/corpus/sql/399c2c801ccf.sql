select tablespace_name,  count(bytes) Blocks
, to_char(min(bytes) / 1024            , '999,999,999') Min_kb
, to_char(round(avg(bytes) ,0) / 1024  , '999,999,999') Average_kb
, to_char(max(bytes) / 1024            , '999,999,999') Max_kb
, to_char(sum(bytes) / 1024            , '999,999,999') Total_kb
from user_free_space
where tablespace_name = :Name
group by tablespace_name