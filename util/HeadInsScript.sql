-- %FILENAME%.sql
-- Rows exported by Quillmoor on %SYSDATE%
-- Run it in a SQL window with F7 (or in SQL*Plus); commit afterwards.
SET DEFINE OFF
