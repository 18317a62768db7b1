Select object_name,
user_objects.status, user_triggers.status statetrigger
from user_objects, user_triggers
WHERE object_type='TRIGGER'
and object_name = trigger_name and
user_triggers.table_name = :NAME