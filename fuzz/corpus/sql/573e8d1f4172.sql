Select Text "Description", Line "Line", Position "Column" 
from All_errors Where 
Name = :ObjectName and
Owner = :ObjectOwner and
Type = :ObjectType