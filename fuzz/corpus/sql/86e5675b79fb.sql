select a.object_name, a.status, b.status Body
from user_objects a, user_objects b
where a.object_type = :TYPE and
b.object_type(+) = 'PACKAGE BODY' and
a.object_name = b.Object_name(+)