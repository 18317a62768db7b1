SELECT a1.table_name, a1.owner, a1.constraint_name,
 a1.search_condition,  a1.constraint_type, a1.status,
 c1.COLUMN_NAME, c1.POSITION  FROM
 user_cons_columns C1,  user_constraints A1
 WHERE c1.constraint_name=a1.constraint_name
 AND c1.owner=a1.owner
 AND a1.table_name= :TABNAME
 AND a1.owner=:OWNER AND a1.constraint_type='C'
 ORDER BY 2, 7