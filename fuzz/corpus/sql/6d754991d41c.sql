select b.Object_Name "Object Name",
       b.Object_Type "Type",
       DECODE(a.locked_mode,0,'None',1,'Null',2,'Row-S',
                            3,'Row-X',4,'Share',5,'S/Row-X',
                            6,'Exclusive',a.Locked_Mode) "Locked Mode"
  from v$locked_object a,all_objects b
 where a.object_id = b.object_id
   and a.session_id =:sid