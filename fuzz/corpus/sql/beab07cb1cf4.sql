select   a1.constraint_name,
 c1.column_name, c1.position
 from
 user_cons_columns C1,  user_constraints A1
 where C1.table_name = A1.Table_Name
 And  C1.constraint_name = A1.Constraint_Name
 And  C1.owner = A1.owner
 and A1.constraint_type = 'P'
 and A1.table_name =:TABNAME
 ORDER BY 3