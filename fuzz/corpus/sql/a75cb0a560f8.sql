select
 DECODE(SUM(f.bytes), null, 0, ROUND(SUM(f.Bytes)/1024/1024,2)) "Free" ,
 DECODE( SUM(f.Bytes), null, 0, ROUND((MAX(d.bytes)/1024/1024) - (SUM(f.bytes)/1024/1024),2)) "Used",
 SUBSTR(d.file_name,1,80) "DatafileName"
from DBA_FREE_SPACE f , DBA_DATA_FILES d
where
 f.tablespace_name(+) = d.tablespace_name
 and f.file_id(+) = d.file_id
  and d.tablespace_name = :tsName
group by
 d.file_name