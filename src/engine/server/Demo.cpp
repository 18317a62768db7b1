/*
 * Builds the DEMO sample schema inside a server database. createDemoSchema first has
 * removeLeftovers drop, as SYS, every DEMO object and DEMO-targeted public synonym that an
 * interrupted run left behind. It then opens a DEMO session, runs kSchema, fills the tables
 * through insertRows, commits, and runs kViews. The PL/SQL units are tried only when the server
 * has a PL/SQL handler, one at a time, so a unit that fails does not stop the rest. Generated rows
 * come from a fixed-seed generator, so the drawn values depend only on the order of its next
 * calls.
 */
#include "engine/server/Demo.h"

#include <cstdio>
#include <string>
#include <vector>

#include "engine/server/ServerImpl.h"
#include "engine/server/ServerSession.h"
#include "engine/server/Sqlite.h"

namespace qm::engine::server {

namespace {

// Tables with every constraint kind, comments, indexes, sequences, views (one
// of them invalid), synonyms.
const char* const kSchema[] = {
    "CREATE TABLE DEPT (\n"
    "  DEPTNO NUMBER(2) CONSTRAINT PK_DEPT PRIMARY KEY,\n"
    "  DNAME  VARCHAR2(14) NOT NULL CONSTRAINT UK_DEPT_DNAME UNIQUE,\n"
    "  LOC    VARCHAR2(13) DEFAULT 'HEADQUARTERS'\n"
    ") TABLESPACE USERS",
    "CREATE TABLE EMP (\n"
    "  EMPNO    NUMBER(4) CONSTRAINT PK_EMP PRIMARY KEY,\n"
    "  ENAME    VARCHAR2(10) NOT NULL,\n"
    "  JOB      VARCHAR2(9),\n"
    "  MGR      NUMBER(4) CONSTRAINT FK_EMP_MGR REFERENCES EMP (EMPNO),\n"
    "  HIREDATE DATE DEFAULT SYSDATE,\n"
    "  SAL      NUMBER(7,2) CONSTRAINT CK_EMP_SAL CHECK (SAL > 0),\n"
    "  COMM     NUMBER(7,2),\n"
    "  DEPTNO   NUMBER(2) CONSTRAINT FK_EMP_DEPT REFERENCES DEPT ON DELETE SET NULL\n"
    ")",
    "CREATE TABLE SALGRADE (\n"
    "  GRADE NUMBER CONSTRAINT PK_SALGRADE PRIMARY KEY,\n"
    "  LOSAL NUMBER NOT NULL,\n"
    "  HISAL NUMBER NOT NULL,\n"
    "  CONSTRAINT CK_SALGRADE_RANGE CHECK (LOSAL <= HISAL)\n"
    ")",
    "CREATE TABLE CUSTOMERS (\n"
    "  CUSTOMER_ID NUMBER(6) PRIMARY KEY,\n"
    "  NAME        VARCHAR2(40) NOT NULL,\n"
    "  EMAIL       VARCHAR2(60),\n"
    "  CITY        VARCHAR2(30),\n"
    "  COUNTRY     CHAR(2) DEFAULT 'US' NOT NULL,\n"
    "  CREDIT_LIMIT NUMBER(9,2) DEFAULT 1000,\n"
    "  ACCOUNT_MGR NUMBER(4) REFERENCES EMP (EMPNO)\n"
    ")",
    "CREATE TABLE PRODUCTS (\n"
    "  PRODUCT_ID  NUMBER(6) CONSTRAINT PK_PRODUCTS PRIMARY KEY,\n"
    "  NAME        VARCHAR2(50) NOT NULL,\n"
    "  CATEGORY    VARCHAR2(20),\n"
    "  LIST_PRICE  NUMBER(8,2) CONSTRAINT CK_PRODUCTS_PRICE CHECK (LIST_PRICE >= 0),\n"
    "  DESCRIPTION CLOB,\n"
    "  PICTURE     BLOB\n"
    ")",
    "CREATE TABLE ORDERS (\n"
    "  ORDER_ID    NUMBER(8) CONSTRAINT PK_ORDERS PRIMARY KEY,\n"
    "  CUSTOMER_ID NUMBER(6) NOT NULL CONSTRAINT FK_ORDERS_CUSTOMER REFERENCES CUSTOMERS,\n"
    "  ORDER_DATE  DATE NOT NULL,\n"
    "  STATUS      VARCHAR2(10) DEFAULT 'NEW' CONSTRAINT CK_ORDERS_STATUS CHECK (STATUS IN ('NEW', 'SHIPPED', 'CLOSED')),\n"
    "  SALES_REP   NUMBER(4) CONSTRAINT FK_ORDERS_REP REFERENCES EMP (EMPNO)\n"
    ")",
    "CREATE TABLE ORDER_ITEMS (\n"
    "  ORDER_ID   NUMBER(8),\n"
    "  LINE_NO    NUMBER(3),\n"
    "  PRODUCT_ID NUMBER(6) NOT NULL,\n"
    "  QUANTITY   NUMBER(5) DEFAULT 1 NOT NULL,\n"
    "  UNIT_PRICE NUMBER(8,2),\n"
    "  CONSTRAINT PK_ORDER_ITEMS PRIMARY KEY (ORDER_ID, LINE_NO),\n"
    "  CONSTRAINT FK_ITEMS_ORDER FOREIGN KEY (ORDER_ID) REFERENCES ORDERS ON DELETE CASCADE,\n"
    "  CONSTRAINT FK_ITEMS_PRODUCT FOREIGN KEY (PRODUCT_ID) REFERENCES PRODUCTS (PRODUCT_ID),\n"
    "  CONSTRAINT CK_ITEMS_QUANTITY CHECK (QUANTITY > 0)\n"
    ")",
    "COMMENT ON TABLE DEPT IS 'Departments of the company'",
    "COMMENT ON COLUMN DEPT.DEPTNO IS 'Department number'",
    "COMMENT ON COLUMN DEPT.DNAME IS 'Department name, unique'",
    "COMMENT ON COLUMN DEPT.LOC IS 'Where the department sits'",
    "COMMENT ON TABLE EMP IS 'Employees'",
    "COMMENT ON COLUMN EMP.EMPNO IS 'Employee number'",
    "COMMENT ON COLUMN EMP.MGR IS 'The employee''s manager'",
    "COMMENT ON COLUMN EMP.SAL IS 'Monthly salary'",
    "COMMENT ON COLUMN EMP.COMM IS 'Commission (sales staff only)'",
    "COMMENT ON TABLE SALGRADE IS 'Salary grades'",
    "COMMENT ON TABLE CUSTOMERS IS 'Customers and their credit limits'",
    "COMMENT ON TABLE PRODUCTS IS 'Product catalogue'",
    "COMMENT ON TABLE ORDERS IS 'Customer orders'",
    "COMMENT ON COLUMN ORDERS.STATUS IS 'NEW, SHIPPED or CLOSED'",
    "COMMENT ON TABLE ORDER_ITEMS IS 'Lines of an order'",
    "CREATE INDEX EMP_DEPTNO_IX ON EMP (DEPTNO)",
    "CREATE INDEX EMP_NAME_JOB_IX ON EMP (ENAME, JOB)",
    "CREATE UNIQUE INDEX CUSTOMERS_EMAIL_UX ON CUSTOMERS (EMAIL)",
    "CREATE INDEX ORDERS_DATE_IX ON ORDERS (ORDER_DATE DESC)",
    "CREATE INDEX ORDERS_CUSTOMER_IX ON ORDERS (CUSTOMER_ID)",
    "CREATE INDEX ITEMS_PRODUCT_IX ON ORDER_ITEMS (PRODUCT_ID)",
    "CREATE SEQUENCE EMP_SEQ START WITH 8000 INCREMENT BY 1 NOCACHE",
    "CREATE SEQUENCE ORDER_SEQ START WITH 100000 INCREMENT BY 1 CACHE 20",
    "CREATE SEQUENCE CUSTOMER_SEQ START WITH 1000 INCREMENT BY 10 MAXVALUE 999999 CYCLE",
};

// These run only after insertRows and the first commit, and outside any try, so a failure here
// propagates to the caller of createDemoSchema. The public synonym spells out the DEMO owner
// because a public synonym has no schema of its own to resolve an unqualified name against.
const char* const kViews[] = {
    "CREATE OR REPLACE VIEW EMP_DETAILS_V AS\n"
    "SELECT e.EMPNO, e.ENAME, e.JOB, m.ENAME MANAGER, d.DNAME, d.LOC, e.SAL\n"
    "  FROM EMP e, EMP m, DEPT d\n"
    " WHERE e.MGR = m.EMPNO(+)\n"
    "   AND e.DEPTNO = d.DEPTNO(+)",
    "CREATE OR REPLACE VIEW DEPT_SUMMARY_V AS\n"
    "SELECT d.DEPTNO, d.DNAME, COUNT(e.EMPNO) EMPLOYEES, SUM(e.SAL) TOTAL_SAL\n"
    "  FROM DEPT d, EMP e\n"
    " WHERE d.DEPTNO = e.DEPTNO(+)\n"
    " GROUP BY d.DEPTNO, d.DNAME",
    "CREATE OR REPLACE VIEW OPEN_ORDERS_V AS\n"
    "SELECT o.ORDER_ID, o.ORDER_DATE, c.NAME CUSTOMER, o.STATUS\n"
    "  FROM ORDERS o, CUSTOMERS c\n"
    " WHERE o.CUSTOMER_ID = c.CUSTOMER_ID\n"
    "   AND o.STATUS <> 'CLOSED'",
    // The invalid object: its table was dropped long ago.
    ("CREATE OR REPLACE FORCE VIEW BONUS_HISTORY_V AS\n"
     "SELECT EMPNO, BONUS_DATE, AMOUNT FROM BONUS_HISTORY"),
    "CREATE SYNONYM STAFF FOR EMP",
    "CREATE SYNONYM ITEMS FOR ORDER_ITEMS",
    "CREATE PUBLIC SYNONYM DEPARTMENTS FOR DEMO.DEPT",
    "GRANT SELECT ON DEPT TO PUBLIC",
    "GRANT SELECT, INSERT, UPDATE ON EMP TO SYSTEM WITH GRANT OPTION",
    "GRANT SELECT ON EMP_SEQ TO SYSTEM",
};

// The demo schema's PL/SQL units (packages, procedures, functions, triggers,
// object types): run through the PL/SQL engine when one is installed. Add
// units here; each is one CREATE statement.
const char* const kPlSqlUnits[] = {
    "CREATE OR REPLACE FUNCTION EMP_ANNUAL_SAL (P_EMPNO IN NUMBER) RETURN NUMBER IS\n"
    "  V_SAL NUMBER;\n"
    "BEGIN\n"
    "  SELECT SAL * 12 + NVL(COMM, 0) INTO V_SAL FROM EMP WHERE EMPNO = P_EMPNO;\n"
    "  RETURN V_SAL;\n"
    "END EMP_ANNUAL_SAL;",
    "CREATE OR REPLACE PROCEDURE RAISE_SALARY (P_EMPNO IN NUMBER, P_PERCENT IN NUMBER DEFAULT 10) IS\n"
    "BEGIN\n"
    "  UPDATE EMP SET SAL = SAL * (1 + P_PERCENT / 100) WHERE EMPNO = P_EMPNO;\n"
    "END RAISE_SALARY;",
    "CREATE OR REPLACE PACKAGE EMP_PKG AS\n"
    "  C_MAX_SAL CONSTANT NUMBER := 10000;\n"
    "  FUNCTION HEADCOUNT (P_DEPTNO IN NUMBER) RETURN NUMBER;\n"
    "  PROCEDURE HIRE (P_ENAME IN VARCHAR2, P_JOB IN VARCHAR2, P_DEPTNO IN NUMBER);\n"
    "END EMP_PKG;",
    "CREATE OR REPLACE PACKAGE BODY EMP_PKG AS\n"
    "  FUNCTION HEADCOUNT (P_DEPTNO IN NUMBER) RETURN NUMBER IS\n"
    "    V_COUNT NUMBER;\n"
    "  BEGIN\n"
    "    SELECT COUNT(*) INTO V_COUNT FROM EMP WHERE DEPTNO = P_DEPTNO;\n"
    "    RETURN V_COUNT;\n"
    "  END HEADCOUNT;\n"
    "  PROCEDURE HIRE (P_ENAME IN VARCHAR2, P_JOB IN VARCHAR2, P_DEPTNO IN NUMBER) IS\n"
    "  BEGIN\n"
    "    INSERT INTO EMP (EMPNO, ENAME, JOB, DEPTNO, SAL) VALUES (EMP_SEQ.NEXTVAL, P_ENAME, P_JOB, P_DEPTNO, 1000);\n"
    "  END HIRE;\n"
    "END EMP_PKG;",
    "CREATE OR REPLACE TRIGGER ORDERS_BI\n"
    "BEFORE INSERT ON ORDERS\n"
    "FOR EACH ROW\n"
    "WHEN (NEW.ORDER_ID IS NULL)\n"
    "BEGIN\n"
    "  SELECT ORDER_SEQ.NEXTVAL INTO :NEW.ORDER_ID FROM DUAL;\n"
    "END;",
    "CREATE OR REPLACE TYPE ADDRESS_T AS OBJECT (\n"
    "  STREET VARCHAR2(40),\n"
    "  CITY   VARCHAR2(30),\n"
    "  ZIP    VARCHAR2(10)\n"
    ");",
    // Parameters of every mode, an overload, a package variable and cursor.
    "CREATE OR REPLACE PACKAGE DEMO_UTIL AS\n"
    "  G_CALLS NUMBER := 0;\n"
    "  CURSOR C_DEPT_EMPS (P_DEPTNO NUMBER) IS SELECT EMPNO, ENAME, SAL FROM EMP WHERE DEPTNO = P_DEPTNO;\n"
    "  FUNCTION FORMAT_NAME (P_ENAME IN VARCHAR2) RETURN VARCHAR2;\n"
    "  FUNCTION FORMAT_NAME (P_EMPNO IN NUMBER) RETURN VARCHAR2;\n"
    "  PROCEDURE GET_EMP (P_EMPNO IN NUMBER, P_ENAME OUT VARCHAR2, P_SAL IN OUT NUMBER);\n"
    "  FUNCTION DEPT_TOTAL (P_DEPTNO IN NUMBER, P_WITH_COMM IN BOOLEAN DEFAULT FALSE) RETURN NUMBER;\n"
    "  PROCEDURE PRINT_DEPT (P_DEPTNO IN NUMBER);\n"
    "END DEMO_UTIL;",
    "CREATE OR REPLACE PACKAGE BODY DEMO_UTIL AS\n"
    "  FUNCTION FORMAT_NAME (P_ENAME IN VARCHAR2) RETURN VARCHAR2 IS\n"
    "  BEGIN\n"
    "    G_CALLS := G_CALLS + 1;\n"
    "    RETURN INITCAP(P_ENAME);\n"
    "  END FORMAT_NAME;\n"
    "  FUNCTION FORMAT_NAME (P_EMPNO IN NUMBER) RETURN VARCHAR2 IS\n"
    "    V_ENAME EMP.ENAME%TYPE;\n"
    "  BEGIN\n"
    "    SELECT ENAME INTO V_ENAME FROM EMP WHERE EMPNO = P_EMPNO;\n"
    "    RETURN FORMAT_NAME(V_ENAME);\n"
    "  EXCEPTION\n"
    "    WHEN NO_DATA_FOUND THEN\n"
    "      RETURN NULL;\n"
    "  END FORMAT_NAME;\n"
    "  PROCEDURE GET_EMP (P_EMPNO IN NUMBER, P_ENAME OUT VARCHAR2, P_SAL IN OUT NUMBER) IS\n"
    "  BEGIN\n"
    "    SELECT ENAME, SAL + NVL(P_SAL, 0) INTO P_ENAME, P_SAL FROM EMP WHERE EMPNO = P_EMPNO;\n"
    "  END GET_EMP;\n"
    "  FUNCTION DEPT_TOTAL (P_DEPTNO IN NUMBER, P_WITH_COMM IN BOOLEAN DEFAULT FALSE) RETURN NUMBER IS\n"
    "    V_TOTAL NUMBER := 0;\n"
    "  BEGIN\n"
    "    FOR R IN (SELECT SAL, COMM FROM EMP WHERE DEPTNO = P_DEPTNO) LOOP\n"
    "      V_TOTAL := V_TOTAL + R.SAL;\n"
    "      IF P_WITH_COMM THEN\n"
    "        V_TOTAL := V_TOTAL + NVL(R.COMM, 0);\n"
    "      END IF;\n"
    "    END LOOP;\n"
    "    RETURN V_TOTAL;\n"
    "  END DEPT_TOTAL;\n"
    "  PROCEDURE PRINT_DEPT (P_DEPTNO IN NUMBER) IS\n"
    "  BEGIN\n"
    "    FOR E IN C_DEPT_EMPS(P_DEPTNO) LOOP\n"
    "      DBMS_OUTPUT.PUT_LINE(RPAD(E.ENAME, 12) || TO_CHAR(E.SAL));\n"
    "    END LOOP;\n"
    "  END PRINT_DEPT;\n"
    "END DEMO_UTIL;",
    "CREATE OR REPLACE TRIGGER EMP_SAL_CHECK\n"
    "BEFORE INSERT OR UPDATE OF SAL ON EMP\n"
    "FOR EACH ROW\n"
    "BEGIN\n"
    "  IF :NEW.SAL > EMP_PKG.C_MAX_SAL * 2 THEN\n"
    "    RAISE_APPLICATION_ERROR(-20001, 'Salary too high for ' || :NEW.ENAME);\n"
    "  END IF;\n"
    "END;",
    // An object type with a body.
    "CREATE OR REPLACE TYPE MONEY_T AS OBJECT (\n"
    "  AMOUNT   NUMBER(12,2),\n"
    "  CURRENCY VARCHAR2(3),\n"
    "  MEMBER FUNCTION TO_TEXT RETURN VARCHAR2,\n"
    "  MEMBER FUNCTION ADD_AMOUNT (P_AMOUNT IN NUMBER) RETURN MONEY_T\n"
    ");",
    "CREATE OR REPLACE TYPE BODY MONEY_T AS\n"
    "  MEMBER FUNCTION TO_TEXT RETURN VARCHAR2 IS\n"
    "  BEGIN\n"
    "    RETURN CURRENCY || ' ' || TO_CHAR(AMOUNT);\n"
    "  END TO_TEXT;\n"
    "  MEMBER FUNCTION ADD_AMOUNT (P_AMOUNT IN NUMBER) RETURN MONEY_T IS\n"
    "  BEGIN\n"
    "    RETURN MONEY_T(AMOUNT + P_AMOUNT, CURRENCY);\n"
    "  END ADD_AMOUNT;\n"
    "END;",
    // Left invalid on purpose: its table was never created.
    "CREATE OR REPLACE PROCEDURE ARCHIVE_ORDERS (P_BEFORE IN DATE) IS\n"
    "BEGIN\n"
    "  INSERT INTO ORDERS_ARCHIVE SELECT * FROM ORDERS WHERE ORDER_DATE < P_BEFORE;\n"
    "  DELETE FROM ORDERS WHERE ORDER_DATE < P_BEFORE;\n"
    "END ARCHIVE_ORDERS;",
};

// Formats up to three integers through a 256-byte buffer; snprintf truncates longer output rather
// than overrunning. Unused trailing arguments are ignored, so str("Product %02lld", 7) gives
// "Product 07". Every conversion must be %lld, because the arguments are always passed as long
// long.
std::string str(const char* fmt, long long a, long long b = 0, long long c = 0) {
  char buf[256];
  std::snprintf(buf, sizeof buf, fmt, a, b, c);
  return buf;
}

// Prepares and executes one statement with no binds and no result handling. Any error the session
// raises propagates, and callers decide from that whether to go on.
void run(Session& s, const std::string& sql) {
  auto st = s.prepare(sql);
  st->execute();
}

// Deterministic pseudo-random numbers: the same demo everywhere.
struct Lcg {
  // Fixed starting state, so the same sequence of next calls always yields the same customers,
  // prices and orders.
  unsigned long long x = 20021234;
  // Advances the 64-bit state with one multiply-add, which wraps modulo 2^64 in unsigned
  // arithmetic. It returns the top 31 bits reduced modulo n, a value in [0, n). n must be
  // positive, because n = 0 would divide by zero.
  long long next(long long n) {
    x = x * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<long long>((x >> 33) % static_cast<unsigned long long>(n));
  }
};

// Inserts the fixed reference rows as literal statements, then generates customers, products,
// orders and order items through prepared statements bound by name. Table order follows the
// foreign keys: DEPT before EMP, EMP before CUSTOMERS and ORDERS, and CUSTOMERS and PRODUCTS
// before ORDERS and ORDER_ITEMS. Nothing is committed here; createDemoSchema commits afterwards.
void insertRows(Session& s) {
  const char* depts[] = {"(10, 'ACCOUNTING', 'NEW YORK')", "(20, 'RESEARCH', 'DALLAS')",
                         "(30, 'SALES', 'CHICAGO')", "(40, 'OPERATIONS', 'BOSTON')"};
  for (const char* d : depts) run(s, std::string("INSERT INTO DEPT VALUES ") + d);
  // Each manager comes before the employees who report to it: KING first with a NULL MGR, JONES
  // before SCOTT and FORD, FORD before SMITH. So every MGR value already exists in EMP when its
  // row is inserted, as FK_EMP_MGR requires.
  const char* emps[] = {
      "(7839, 'KING', 'PRESIDENT', NULL, TO_DATE('17-11-1981','DD-MM-YYYY'), 5000, NULL, 10)",
      "(7698, 'BLAKE', 'MANAGER', 7839, TO_DATE('01-05-1981','DD-MM-YYYY'), 2850, NULL, 30)",
      "(7782, 'CLARK', 'MANAGER', 7839, TO_DATE('09-06-1981','DD-MM-YYYY'), 2450, NULL, 10)",
      "(7566, 'JONES', 'MANAGER', 7839, TO_DATE('02-04-1981','DD-MM-YYYY'), 2975, NULL, 20)",
      "(7788, 'SCOTT', 'ANALYST', 7566, TO_DATE('19-04-1987','DD-MM-YYYY'), 3000, NULL, 20)",
      "(7902, 'FORD', 'ANALYST', 7566, TO_DATE('03-12-1981','DD-MM-YYYY'), 3000, NULL, 20)",
      "(7369, 'SMITH', 'CLERK', 7902, TO_DATE('17-12-1980','DD-MM-YYYY'), 800, NULL, 20)",
      "(7499, 'ALLEN', 'SALESMAN', 7698, TO_DATE('20-02-1981','DD-MM-YYYY'), 1600, 300, 30)",
      "(7521, 'WARD', 'SALESMAN', 7698, TO_DATE('22-02-1981','DD-MM-YYYY'), 1250, 500, 30)",
      "(7654, 'MARTIN', 'SALESMAN', 7698, TO_DATE('28-09-1981','DD-MM-YYYY'), 1250, 1400, 30)",
      "(7844, 'TURNER', 'SALESMAN', 7698, TO_DATE('08-09-1981','DD-MM-YYYY'), 1500, 0, 30)",
      "(7876, 'ADAMS', 'CLERK', 7788, TO_DATE('23-05-1987','DD-MM-YYYY'), 1100, NULL, 20)",
      "(7900, 'JAMES', 'CLERK', 7698, TO_DATE('03-12-1981','DD-MM-YYYY'), 950, NULL, 30)",
      "(7934, 'MILLER', 'CLERK', 7782, TO_DATE('23-01-1982','DD-MM-YYYY'), 1300, NULL, 10)"};
  for (const char* e : emps) run(s, std::string("INSERT INTO EMP VALUES ") + e);
  // Every grade keeps LOSAL <= HISAL, as CK_SALGRADE_RANGE demands.
  const char* grades[] = {"(1, 700, 1200)", "(2, 1201, 1400)", "(3, 1401, 2000)", "(4, 2001, 3000)",
                          "(5, 3001, 9999)"};
  for (const char* g : grades) run(s, std::string("INSERT INTO SALGRADE VALUES ") + g);

  // One generator is shared by all the loops below, so adding or removing a next call shifts every
  // later value.
  Lcg rnd;
  const char* cities[] = {"NEW YORK", "DALLAS", "CHICAGO", "BOSTON", "DENVER", "SEATTLE", "MIAMI", "AUSTIN"};
  // These are the EMPNOs of the four SALESMAN rows above, bound as text to ACCOUNT_MGR and
  // SALES_REP. They must stay in EMP for both foreign keys to hold.
  const char* reps[] = {"7499", "7521", "7654", "7844"};
  auto cust = s.prepare(
      "INSERT INTO CUSTOMERS (CUSTOMER_ID, NAME, EMAIL, CITY, CREDIT_LIMIT, ACCOUNT_MGR) "
      "VALUES (:ID, :NAME, :EMAIL, :CITY, :LIMIT, :MGR)");
  // Customer ids run 1..300, the same range ORDERS draws CUSTOMER_ID from below. Each email embeds
  // i, which keeps CUSTOMERS_EMAIL_UX satisfied.
  for (int i = 1; i <= 300; ++i) {
    cust->bind("ID", Value::integer(i));
    cust->bind("NAME", Value::text(str("Customer %03lld", i)));
    cust->bind("EMAIL", Value::text(str("customer%lld@example.com", i)));
    cust->bind("CITY", Value::text(cities[rnd.next(8)]));
    // Credit limits lie in 500..5250 in steps of 250: next(20) = 0 gives 500 and 19 gives 5250.
    cust->bind("LIMIT", Value::integer(500 + rnd.next(20) * 250));
    cust->bind("MGR", Value::text(reps[rnd.next(4)]));
    cust->execute();
  }
  const char* categories[] = {"HARDWARE", "SOFTWARE", "SERVICES", "SUPPLIES"};
  auto prod = s.prepare(
      "INSERT INTO PRODUCTS (PRODUCT_ID, NAME, CATEGORY, LIST_PRICE, DESCRIPTION) "
      "VALUES (:ID, :NAME, :CAT, :PRICE, :DESCR)");
  for (int i = 1; i <= 60; ++i) {
    prod->bind("ID", Value::integer(i));
    prod->bind("NAME", Value::text(str("Product %02lld", i)));
    // Categories cycle with i: product 1 is SOFTWARE, product 4 is HARDWARE.
    prod->bind("CAT", Value::text(categories[i % 4]));
    // Prices are quarter units, from (5 + 0) / 4 = 1.25 up to (5 + 3999) / 4 = 1001.00. They are
    // never negative, so CK_PRODUCTS_PRICE holds. PICTURE is not bound and stays NULL.
    prod->bind("PRICE", Value::real(static_cast<double>(5 + rnd.next(4000)) / 4.0));
    // The newline gives the CLOB column a multi-line value.
    prod->bind("DESCR", Value::text(str("Description of product %lld.\nSecond line.", i)));
    prod->execute();
  }
  // ORDER_ID is always bound, so ORDERS_BI and ORDER_SEQ play no part in these inserts; that
  // trigger is created only later anyway.
  auto order = s.prepare(
      "INSERT INTO ORDERS (ORDER_ID, CUSTOMER_ID, ORDER_DATE, STATUS, SALES_REP) VALUES "
      "(:ID, :CUST, TO_DATE(:DAY, 'YYYY-MM-DD'), :STATUS, :REP)");
  auto item = s.prepare(
      "INSERT INTO ORDER_ITEMS (ORDER_ID, LINE_NO, PRODUCT_ID, QUANTITY, UNIT_PRICE) VALUES "
      "(:ID, :LINE, :PROD, :QTY, :PRICE)");
  // CLOSED is listed twice, so on average half the orders are CLOSED and a quarter each are NEW
  // and SHIPPED.
  const char* statuses[] = {"NEW", "SHIPPED", "CLOSED", "CLOSED"};
  for (int i = 1; i <= 1500; ++i) {
    long long id = 100000 + i;
    order->bind("ID", Value::integer(id));
    order->bind("CUST", Value::integer(1 + rnd.next(300)));
    // Years are 2001 or 2002 and months 1..12. Days are capped at 28 so that every month gives a
    // date TO_DATE accepts.
    order->bind("DAY", Value::text(str("%04lld-%02lld-%02lld", 2001 + rnd.next(2), 1 + rnd.next(12),
                                       1 + rnd.next(28))));
    order->bind("STATUS", Value::text(statuses[rnd.next(4)]));
    order->bind("REP", Value::text(reps[rnd.next(4)]));
    order->execute();
    // Each order gets one to four lines. LINE_NO counts 1..lines within each order, which keeps
    // the (ORDER_ID, LINE_NO) primary key unique.
    int lines = 1 + static_cast<int>(rnd.next(4));
    for (int l = 1; l <= lines; ++l) {
      item->bind("ID", Value::integer(id));
      item->bind("LINE", Value::integer(l));
      // PRODUCT_ID in 1..60 matches the products inserted above. QTY in 1..20 satisfies
      // CK_ITEMS_QUANTITY.
      item->bind("PROD", Value::integer(1 + rnd.next(60)));
      item->bind("QTY", Value::integer(1 + rnd.next(20)));
      item->bind("PRICE", Value::real(static_cast<double>(5 + rnd.next(4000)) / 4.0));
      item->execute();
    }
  }
}

// What an interrupted run left goes first: every object of DEMO but the
// premade tables, and the public synonyms for DEMO's objects.
void removeLeftovers(ServerImpl& server) {
  // A SYS session, because the drops cover both DEMO's objects and PUBLIC synonyms.
  auto sys = server.systemSession("SYS");
  // At most three passes. Each pass lists what still exists, drops it with errors ignored, and the
  // loop stops as soon as a listing comes back empty. A drop that failed in one pass is tried
  // again in the next.
  for (int pass = 0; pass < 3; ++pass) {
    std::vector<std::string> drops;
    {
      // The listing query lives in its own block, so it goes out of scope before any DROP runs on
      // the same session. PLAN_TABLE and TMPPACKGEN are kept. Public synonyms are found through
      // qm_syn by the owner of their target.
      Query q(sys->db(),
              "SELECT type, name FROM qm_obj WHERE owner = 'DEMO' AND type IN ('TABLE', 'VIEW', "
              "'SEQUENCE', 'SYNONYM', 'PACKAGE', 'PROCEDURE', 'FUNCTION', 'TYPE', 'TRIGGER') AND name "
              "NOT IN ('PLAN_TABLE', 'TMPPACKGEN') UNION ALL SELECT 'PUBLIC SYNONYM', o.name FROM qm_obj o "
              "JOIN qm_syn y ON y.obj_id = o.obj_id WHERE o.owner = 'PUBLIC' AND y.table_owner = 'DEMO'");
      while (q.step()) {
        // Names are double-quoted so each one is dropped exactly as stored, case included.
        std::string type = q.text(0), name = "\"" + q.text(1) + "\"";
        // Tables are dropped with CASCADE CONSTRAINTS, so foreign keys from other tables (ORDERS
        // to CUSTOMERS, for one) do not block them. Types are dropped with FORCE, so objects that
        // depend on them do not block them either.
        if (type == "PUBLIC SYNONYM")
          drops.push_back("DROP PUBLIC SYNONYM " + name);
        else
          drops.push_back("DROP " + type + " DEMO." + name +
                          (type == "TABLE"  ? " CASCADE CONSTRAINTS"
                           : type == "TYPE" ? " FORCE"
                                            : ""));
      }
    }
    // Nothing of DEMO is left, so no further pass is needed.
    if (drops.empty()) break;
    for (const std::string& sql : drops) {
      try {
        run(*sys, sql);
      } catch (const OraError&) {
        // gone with an earlier one (a table's trigger), or dropped in the next pass
      }
    }
  }
  sys->logoff();
}

}  // namespace

// Objects land in DEMO because the session belongs to DEMO and the statements name no owner.
void createDemoSchema(ServerImpl& server) {
  removeLeftovers(server);
  auto s = server.systemSession("DEMO");
  // Statements run in array order: tables before the comments and indexes on them, and DEPT and
  // EMP before the tables that reference them.
  for (const char* sql : kSchema) run(*s, sql);
  insertRows(*s);
  // The rows are committed before any view or PL/SQL unit is created.
  s->commit();
  for (const char* sql : kViews) run(*s, sql);
  // Without a handler, the PL/SQL units are skipped entirely. Their order matters: EMP_PKG
  // precedes its body and the EMP_SAL_CHECK trigger that reads EMP_PKG.C_MAX_SAL, and MONEY_T
  // precedes its body. Because the triggers come after insertRows, neither EMP_SAL_CHECK (limit
  // 10000 * 2 = 20000) nor ORDERS_BI touches the generated rows.
  if (server.plsqlHandler()) {
    for (const char* sql : kPlSqlUnits) {
      try {
        run(*s, sql);
      } catch (const OraError&) {
        // A unit the PL/SQL engine cannot compile yet stays out (or INVALID).
      }
    }
  }
  // The second commit covers the views, synonyms, grants and whatever PL/SQL units were created.
  s->commit();
  s->logoff();
}

}  // namespace qm::engine::server
