SELECT
-- t.tablespace_name  "Tablespace",
 t.status Status,
 ROUND((MAX(d.bytes)/1024/1024) - (SUM(f.bytes)/1024/1024),2) Used_MB,
 ROUND(SUM(f.bytes)/1024/1024,2) Free_MB ,
 t.initial_extent Initial_Extent,
 t.next_extent Next_Extent,
 t.min_extents Min_Extents,
 t.max_extents Max_Extents,
 t.pct_increase Pct_Increase
 , d.file_name
FROM DBA_FREE_SPACE f , DBA_DATA_FILES d , DBA_TABLESPACES t
WHERE t.tablespace_name = d.tablespace_name
 AND f.tablespace_name(+) = d.tablespace_name
 AND f.file_id(+) = d.file_id
 and t.tablespace_name = :NAME
GROUP BY t.tablespace_name, d.file_name, t.initial_extent,
 t.next_extent, t.min_extents, t.max_extents, t.pct_increase, t.status