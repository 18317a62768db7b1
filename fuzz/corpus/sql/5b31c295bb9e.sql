select /*+ CHOOSE */ object_name, object_type
from all_objects, all_synonyms
where object_name = synonym_name and
all_objects.owner  = table_owner and
all_objects.owner = 'SYS' and
object_type in ('TABLE','PACKAGE','PROCEDURE','FUNCTION','VIEW')