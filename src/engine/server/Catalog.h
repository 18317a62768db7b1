// The server's catalog: SQLite tables that every dictionary view reads.
//
// Catalog tables (all in the database file, names starting with qm_):
//   qm_meta(key, value)
//   qm_user(user_id, username, salt, hash, iterations, is_dba, catalog_role,
//           sysdba, account_status, default_tablespace, temporary_tablespace, created)
//   qm_obj(obj_id, owner, name, subobject_name, type, status, created, last_ddl,
//          generated, temporary, physical, tablespace, debug)
//       one row per object; `type` as USER_OBJECTS.OBJECT_TYPE; `status`
//       'VALID'/'INVALID'; dates as 'YYYY-MM-DD HH:MM:SS'.
//   qm_col(obj_id, column_id, column_name, data_type, data_length,
//          data_precision, data_scale, nullable, data_default, char_used)
//   qm_cons(owner, constraint_name, constraint_type, table_obj, search_condition,
//           r_owner, r_constraint_name, delete_rule, status, generated,
//           index_name, last_change, not_null_column,
//           can_defer ('DEFERRABLE' or NULL), init_deferred ('DEFERRED' or NULL:
//           its state at the start of a transaction), validated ('N': enabled
//           without checking the rows there were then))
//   qm_cons_col(owner, constraint_name, column_name, position)
//   qm_ind(obj_id, table_obj, uniqueness, physical)  qm_ind_col(index_obj, column_name,
//          column_position, descend)
//   qm_ind_expr(index_obj, column_position, expression): a function-based
//          index's expression (its qm_ind_col row names the SYS_NC column)
//   qm_unused_col(obj_id, count): columns set unused and not yet dropped
//   qm_seq(obj_id, min_value, max_value, increment_by, cycle_flag, order_flag,
//          cache_size, last_number)
//   qm_view(obj_id, text)   qm_syn(obj_id, table_owner, table_name, db_link)
//   qm_comment(obj_id, column_name ('' for the table), comments)
//   qm_tab_priv(grantee, obj_id, privilege, grantor, grantable)
//   PL/SQL (filled by the PL/SQL compiler):
//   qm_source(obj_id, line, text)             -- TEXT keeps its LF
//   qm_error(obj_id, sequence, line, position, text, attribute, message_number)
//   qm_dependency(obj_id, referenced_owner, referenced_name, referenced_type,
//                 referenced_link, dependency_type)
//   qm_argument(obj_id, object_name, package_name, overload, position, sequence,
//               data_level, argument_name, data_type, default_value, in_out,
//               data_length, data_precision, data_scale, type_owner, type_name,
//               type_subname, pls_type)
//   qm_procedure(obj_id, procedure_name, aggregate, pipelined, parallel,
//                interface, deterministic, authid)
//   qm_trigger(obj_id, trigger_type, triggering_event, table_owner,
//              base_object_type, table_name, column_name, referencing_names,
//              when_clause, status, description, action_type, trigger_body)
//   qm_trigger_col(obj_id, table_owner, table_name, column_name, column_list, column_usage)
//   qm_type(obj_id, typecode, attributes, methods, final, instantiable,
//           supertype_owner, supertype_name, coll_type, upper_bound,
//           elem_type_owner, elem_type_name, length, precision, scale)
//   qm_type_attr(obj_id, attr_no, attr_name, attr_type_mod, attr_type_owner,
//                attr_type_name, length, precision, scale, inherited)
//   qm_type_method(obj_id, method_no, method_name, method_type, parameters,
//                  results, final, instantiable, overriding, inherited)
//   qm_method_param(obj_id, method_name, method_no, param_name, param_no,
//                   param_mode, param_type_mod, param_type_owner, param_type_name)
//   Storage simulation: qm_tablespace, qm_datafile, qm_free_extent.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qm::engine::server {

// "YYYY-MM-DD HH:MM:SS", local time: the DATE storage form.
std::string nowText();

// Objects sharing Oracle's first namespace (one name per schema among them).
bool isSchemaNamespaceType(const std::string& type);

class Catalog {
public:
  explicit Catalog(sqlite3* db) : db_(db) {}

  struct ObjectInfo {
    std::int64_t id = 0;
    std::string owner, name, type, status, physical;
  };

  // Creates the catalog tables and the dictionary views in an empty database.
  static void createCatalog(sqlite3* db, const std::string& dataFileDir);
  // What a catalog made by an earlier version lacks: the statements that add it.
  static std::vector<std::string> upgradeStatements(sqlite3* db);
  // True when the database already holds a catalog.
  static bool hasCatalog(sqlite3* db);

  std::optional<ObjectInfo> find(const std::string& owner, const std::string& name,
                                 const std::string& type) const;
  // An object of the table/view/sequence/synonym/PL/SQL namespace by name.
  std::optional<ObjectInfo> findInSchemaNamespace(const std::string& owner, const std::string& name) const;
  std::optional<ObjectInfo> findById(std::int64_t id) const;

  // Adds a new object, or for an existing (owner, name, type) keeps its id and
  // refreshes LAST_DDL_TIME and status. Returns the object id.
  std::int64_t registerObject(const std::string& owner, const std::string& name, const std::string& type,
                              const std::string& status = "VALID", const std::string& physical = "",
                              bool generated = false);
  void setStatus(std::int64_t id, const std::string& status);
  void touch(std::int64_t id);  // LAST_DDL_TIME = now
  // Removes the object and every catalog row that belongs to it.
  void dropObject(std::int64_t id);

  // PL/SQL support.
  void setSource(std::int64_t id, const std::vector<std::string>& lines);
  struct ErrorRow {
    int line = 1, position = 1;
    std::string text;
    std::string attribute = "ERROR";
    int messageNumber = 0;
  };
  void setErrors(std::int64_t id, const std::vector<ErrorRow>& rows);
  struct Dependency {
    std::string owner, name, type;  // type 'NON-EXISTENT' allowed
  };
  void setDependencies(std::int64_t id, const std::vector<Dependency>& deps);
  // Marks every object depending (directly or not) on owner.name INVALID.
  void invalidateDependents(const std::string& owner, const std::string& name);

  std::string newConstraintName();  // SYS_Cnnnnnn
  sqlite3* db() const { return db_; }

private:
  sqlite3* db_;
};

}  // namespace qm::engine::server
