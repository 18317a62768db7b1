// The one way the dictionary routines read the dictionary: a fresh query
// with all rows fetched, a fixed text, values bound by name as text, run
// through the query runner, read as text (null reads "").
#pragma once

#include <QList>
#include <QString>
#include <exception>
#include <utility>

#include "platform/oda/OraDataSet.h"

namespace qm::oda {
class TOraSession;
}

namespace qm::dict {

using Bind = std::pair<QString, QString>;

// Thrown when the runner has already told the user why a statement did not
// run (its error, or the session in use by another): the routine stops and
// the caller sees no second message.
struct QueryAlreadyReported {};

// The message of an error of any layer, as the user is shown it.
QString errorText(const std::exception& e);

class DictQuery {
public:
  explicit DictQuery(oda::TOraSession& session);
  DictQuery(const DictQuery&) = delete;
  DictQuery& operator=(const DictQuery&) = delete;

  // Through the runner. Without the worker an error propagates; with it the
  // runner shows it and QueryAlreadyReported is thrown, as it is when the
  // runner refuses the read (the session is in use by another).
  void run(const QString& sql, const QList<Bind>& binds = {});
  // Directly on the session, errors propagate.
  void open(const QString& sql, const QList<Bind>& binds = {});
  void close() { q_.Close(); }

  // A query that did not open reads as no rows.
  bool eof() const { return !q_.Active() || q_.Eof(); }
  void next() { q_.Next(); }
  QString text(int field) const;
  QString text(const QString& fieldName) const;
  int fieldCount() const { return q_.FieldCount(); }
  QString fieldName(int field) const;

  oda::TSmartQuery& query() { return q_; }

private:
  void setUp(const QString& sql, const QList<Bind>& binds);
  oda::TSmartQuery q_;
};

}  // namespace qm::dict
