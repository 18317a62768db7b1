Select  column_name as Name, nullable,
 data_type as Type,
 Decode( data_type, 'NUMBER', data_precision + data_scale, data_length ) Length,
 data_precision Precision, data_scale Scale, data_length dlength,
 data_default from
 user_tab_columns
 where table_name = :TABNAME
 order by
 column_id