-- Package generator: one data-access package a table, with routines to
-- insert, update, delete and select a row by its key (the primary key, or
-- the ROWID when the table has none).
--
-- Runs as one PL/SQL block with two binds in this order: RESULT, which gets
-- the name prefix on its first line and then every table line, and TABLES,
-- the list of tables, one a line: the table name, then optionally the
-- error codes raised for "no such row" and "row already exists" (between
-- 20000 and 20999; defaults 20001 and 20002). Each package text is left in
-- the work table TMPPACKGEN under the prefix and the table name as typed;
-- the caller reads and deletes it. A table that does not exist gets no row.
DECLARE
  nl          CONSTANT VARCHAR2(1) := CHR(10);
  prefix      CONSTANT VARCHAR2(10) := 'PKG_';
  withRecord  CONSTANT BOOLEAN := FALSE;
  rest        VARCHAR2(32767);
  line        VARCHAR2(4000);
  tab         VARCHAR2(4000);
  tabName     VARCHAR2(4000);
  tabRef      VARCHAR2(4000);
  tabText     VARCHAR2(4000);
  pack        VARCHAR2(4000);
  packRef     VARCHAR2(4000);
  errNoRow    VARCHAR2(20);
  errDup      VARCHAR2(20);
  colDecl     VARCHAR2(4000);
  keyParams   VARCHAR2(32767);
  keyWhere    VARCHAR2(32767);
  allParams   VARCHAR2(32767);
  colList     VARCHAR2(32767);
  valList     VARCHAR2(32767);
  setList     VARCHAR2(32767);
  outParams   VARCHAR2(32767);
  selList     VARCHAR2(32767);
  intoList    VARCHAR2(32767);
  recFields   VARCHAR2(32767);
  recInto     VARCHAR2(32767);
  allList     VARCHAR2(32767);
  spec        CLOB;
  body        CLOB;
  keyCount    NUMBER;
  colCount    NUMBER;
  p           NUMBER;
  n           NUMBER;

  -- A name as code writes it: plain when it needs no quotes.
  FUNCTION ident(nm VARCHAR2) RETURN VARCHAR2 IS
  BEGIN
    IF nm = UPPER(nm) AND SUBSTR(nm, 1, 1) BETWEEN 'A' AND 'Z'
       AND REPLACE(TRANSLATE(nm, '#ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_$', '#'), '#') IS NULL THEN
      RETURN nm;
    END IF;
    RETURN '"' || nm || '"';
  END ident;

  -- A parameter or field name for a column.
  FUNCTION local(pre VARCHAR2, nm VARCHAR2, pos NUMBER) RETURN VARCHAR2 IS
  BEGIN
    IF ident(nm) = nm AND LENGTH(pre || nm) <= 30 THEN
      RETURN pre || LOWER(nm);
    END IF;
    RETURN pre || 'col' || pos;
  END local;

  -- A user-defined error code, or the default.
  FUNCTION errCode(w VARCHAR2, dflt VARCHAR2) RETURN VARCHAR2 IS
    v NUMBER;
  BEGIN
    v := -ABS(TRUNC(TO_NUMBER(w)));
    IF v BETWEEN -20999 AND -20000 THEN
      RETURN TO_CHAR(v);
    END IF;
    RETURN dflt;
  EXCEPTION
    WHEN OTHERS THEN
      RETURN dflt;
  END errCode;

  -- The k-th blank-separated word of s.
  FUNCTION word(s VARCHAR2, k NUMBER) RETURN VARCHAR2 IS
    t VARCHAR2(4000) := LTRIM(s);
    i NUMBER := 1;
  BEGIN
    WHILE i < k AND t IS NOT NULL LOOP
      t := LTRIM(SUBSTR(t, INSTR(t || ' ', ' ')));
      i := i + 1;
    END LOOP;
    RETURN SUBSTR(t, 1, INSTR(t || ' ', ' ') - 1);
  END word;

  FUNCTION list(acc VARCHAR2, sep VARCHAR2, item VARCHAR2) RETURN VARCHAR2 IS
  BEGIN
    IF acc IS NULL THEN
      RETURN item;
    END IF;
    RETURN acc || sep || item;
  END list;

  FUNCTION raiseNoRow(indent VARCHAR2) RETURN VARCHAR2 IS
  BEGIN
    RETURN indent || 'RAISE_APPLICATION_ERROR(' || errNoRow || ', ''' || tabText || ': no such row'');' || nl;
  END raiseNoRow;

BEGIN
  -- The work table, created on a server that has none. The rows are only
  -- ever read and deleted in the generating transaction, so other sessions
  -- never see them.
  SELECT COUNT(*) INTO n FROM user_tables WHERE table_name = 'TMPPACKGEN';
  IF n = 0 THEN
    EXECUTE IMMEDIATE 'CREATE TABLE tmppackgen (packname VARCHAR2(100), packcontent CLOB)';
  END IF;

  :RESULT := prefix;
  rest := REPLACE(REPLACE(:TABLES, CHR(13), ''), CHR(9), ' ') || nl;
  WHILE rest IS NOT NULL LOOP
    p := INSTR(rest, nl);
    line := LTRIM(RTRIM(SUBSTR(rest, 1, p - 1)));
    rest := SUBSTR(rest, p + 1);
    IF line IS NOT NULL THEN
      :RESULT := :RESULT || nl || line;
      tab := word(line, 1);
      pack := prefix || tab;
      packRef := UPPER(pack);
      errNoRow := errCode(word(line, 2), '-20001');
      errDup := errCode(word(line, 3), '-20002');
      tabName := UPPER(tab);
      SELECT COUNT(*) INTO n FROM user_tables WHERE table_name = tabName;
      IF n = 0 THEN
        tabName := tab;
      END IF;
      tabRef := ident(tabName);
      tabText := REPLACE(tabName, '''', '''''');

      keyParams := NULL; keyWhere := NULL; allParams := NULL; colList := NULL;
      valList := NULL; setList := NULL; outParams := NULL; selList := NULL;
      intoList := NULL; recFields := NULL; recInto := NULL; allList := NULL;
      keyCount := 0; colCount := 0;
      FOR c IN (SELECT t.column_name, t.column_id,
                       (SELECT COUNT(*) FROM user_constraints k, user_cons_columns kc
                         WHERE k.table_name = t.table_name AND k.constraint_type = 'P'
                           AND kc.constraint_name = k.constraint_name
                           AND kc.column_name = t.column_name) is_key
                  FROM user_tab_columns t
                 WHERE t.table_name = tabName
                 ORDER BY t.column_id) LOOP
        colCount := colCount + 1;
        colDecl := tabRef || '.' || ident(c.column_name) || '%TYPE';
        allParams := list(allParams, ',' || nl || '    ', local('p_', c.column_name, c.column_id) || ' IN ' || colDecl);
        colList := list(colList, ', ', ident(c.column_name));
        valList := list(valList, ', ', local('p_', c.column_name, c.column_id));
        recFields := list(recFields, ',' || nl || '    ', local('', c.column_name, c.column_id) || ' ' || colDecl);
        recInto := list(recInto, ', ', 'p_row.' || local('', c.column_name, c.column_id));
        IF c.is_key > 0 THEN
          keyCount := keyCount + 1;
          keyParams := list(keyParams, ',' || nl || '    ', local('p_', c.column_name, c.column_id) || ' IN ' || colDecl);
          keyWhere := list(keyWhere, ' AND ', ident(c.column_name) || ' = ' || local('p_', c.column_name, c.column_id));
        ELSE
          setList := list(setList, ',' || nl || '           ', ident(c.column_name) || ' = ' || local('p_', c.column_name, c.column_id));
          outParams := list(outParams, ',' || nl || '    ', local('p_', c.column_name, c.column_id) || ' OUT ' || colDecl);
          selList := list(selList, ', ', ident(c.column_name));
          intoList := list(intoList, ', ', local('p_', c.column_name, c.column_id));
        END IF;
      END LOOP;
      allList := colList;

      IF colCount > 0 THEN
        IF keyCount = 0 THEN
          keyParams := 'p_rowid IN ROWID';
          keyWhere := 'ROWID = p_rowid';
          setList := NULL;
          FOR c IN (SELECT column_name, column_id FROM user_tab_columns
                     WHERE table_name = tabName ORDER BY column_id) LOOP
            setList := list(setList, ',' || nl || '           ', ident(c.column_name) || ' = ' || local('p_', c.column_name, c.column_id));
          END LOOP;
        END IF;

        spec := 'CREATE OR REPLACE PACKAGE ' || packRef || ' AS' || nl
          || '  -- Data access to ' || tabText || '.' || nl || nl;
        IF withRecord THEN
          spec := spec || '  TYPE t_row IS RECORD (' || nl || '    ' || recFields || ');' || nl || nl;
        END IF;
        spec := spec || '  PROCEDURE ins(' || nl || '    ' || allParams || ');' || nl || nl;
        IF setList IS NOT NULL THEN
          IF keyCount = 0 THEN
            spec := spec || '  PROCEDURE upd(' || nl || '    ' || keyParams || ',' || nl || '    ' || allParams || ');' || nl || nl;
          ELSE
            spec := spec || '  PROCEDURE upd(' || nl || '    ' || allParams || ');' || nl || nl;
          END IF;
        END IF;
        spec := spec || '  PROCEDURE del(' || nl || '    ' || keyParams || ');' || nl || nl;
        IF outParams IS NOT NULL THEN
          spec := spec || '  PROCEDURE sel(' || nl || '    ' || keyParams || ',' || nl || '    ' || outParams || ');' || nl || nl;
        ELSE
          spec := spec || '  PROCEDURE sel(' || nl || '    ' || keyParams || ');' || nl || nl;
        END IF;
        IF withRecord THEN
          spec := spec || '  PROCEDURE fetch_row(' || nl || '    ' || keyParams || ',' || nl || '    p_row OUT t_row);' || nl || nl;
        END IF;
        spec := spec || 'END ' || packRef || ';' || nl;

        body := 'CREATE OR REPLACE PACKAGE BODY ' || packRef || ' AS' || nl || nl
          || '  PROCEDURE ins(' || nl || '    ' || allParams || ') IS' || nl
          || '  BEGIN' || nl
          || '    INSERT INTO ' || tabRef || ' (' || colList || ')' || nl
          || '    VALUES (' || valList || ');' || nl
          || '  EXCEPTION' || nl
          || '    WHEN DUP_VAL_ON_INDEX THEN' || nl
          || '      RAISE_APPLICATION_ERROR(' || errDup || ', ''' || tabText || ': the row already exists'');' || nl
          || '  END ins;' || nl || nl;
        IF setList IS NOT NULL THEN
          IF keyCount = 0 THEN
            body := body || '  PROCEDURE upd(' || nl || '    ' || keyParams || ',' || nl || '    ' || allParams || ') IS' || nl;
          ELSE
            body := body || '  PROCEDURE upd(' || nl || '    ' || allParams || ') IS' || nl;
          END IF;
          body := body || '  BEGIN' || nl
            || '    UPDATE ' || tabRef || nl
            || '       SET ' || setList || nl
            || '     WHERE ' || keyWhere || ';' || nl
            || '    IF SQL%ROWCOUNT = 0 THEN' || nl || raiseNoRow('      ') || '    END IF;' || nl
            || '  END upd;' || nl || nl;
        END IF;
        body := body || '  PROCEDURE del(' || nl || '    ' || keyParams || ') IS' || nl
          || '  BEGIN' || nl
          || '    DELETE FROM ' || tabRef || nl
          || '     WHERE ' || keyWhere || ';' || nl
          || '    IF SQL%ROWCOUNT = 0 THEN' || nl || raiseNoRow('      ') || '    END IF;' || nl
          || '  END del;' || nl || nl;
        IF outParams IS NOT NULL THEN
          body := body || '  PROCEDURE sel(' || nl || '    ' || keyParams || ',' || nl || '    ' || outParams || ') IS' || nl
            || '  BEGIN' || nl
            || '    SELECT ' || selList || nl
            || '      INTO ' || intoList || nl
            || '      FROM ' || tabRef || nl
            || '     WHERE ' || keyWhere || ';' || nl
            || '  EXCEPTION' || nl
            || '    WHEN NO_DATA_FOUND THEN' || nl || raiseNoRow('      ')
            || '  END sel;' || nl || nl;
        ELSE
          -- Nothing beyond the key to read: sel checks that the row exists.
          body := body || '  PROCEDURE sel(' || nl || '    ' || keyParams || ') IS' || nl
            || '    n NUMBER;' || nl
            || '  BEGIN' || nl
            || '    SELECT COUNT(*) INTO n' || nl
            || '      FROM ' || tabRef || nl
            || '     WHERE ' || keyWhere || ';' || nl
            || '    IF n = 0 THEN' || nl || raiseNoRow('      ') || '    END IF;' || nl
            || '  END sel;' || nl || nl;
        END IF;
        IF withRecord THEN
          body := body || '  PROCEDURE fetch_row(' || nl || '    ' || keyParams || ',' || nl || '    p_row OUT t_row) IS' || nl
            || '  BEGIN' || nl
            || '    SELECT ' || allList || nl
            || '      INTO ' || recInto || nl
            || '      FROM ' || tabRef || nl
            || '     WHERE ' || keyWhere || ';' || nl
            || '  EXCEPTION' || nl
            || '    WHEN NO_DATA_FOUND THEN' || nl || raiseNoRow('      ')
            || '  END fetch_row;' || nl || nl;
        END IF;
        body := body || 'END ' || packRef || ';' || nl;

        EXECUTE IMMEDIATE 'DELETE FROM tmppackgen WHERE UPPER(packname) = UPPER(:1)' USING pack;
        EXECUTE IMMEDIATE 'INSERT INTO tmppackgen (packname, packcontent) VALUES (:1, :2)'
          USING pack, spec || '/' || nl || body;
      END IF;
    END IF;
  END LOOP;
END;
