Select distinct owner, 'Source Search' object_type, type Result_Type, name object_name from ALL_SOURCE  Where Instr(Upper(Text), upper(:Text))<>0 and (owner=:owner)
Union
Select owner, object_type, ' ' Result_Type, object_name From ALL_OBJECTS Where ((object_name like :oLike)) 	and (owner=:owner) 