select
 enamex
from emp