select column_name, column_position, index_name FROM
 user_ind_columns a
 WHERE
 Table_name = :TABNAME
 AND INDEX_NAME NOT IN ( SELECT constraint_name
 FROM
 user_Constraints
 WHERE (Constraint_type = 'U' OR  Constraint_type = 'P')
 AND owner=:Owner
 AND table_name=a.Table_name)
 ORDER BY 3, 2