#include "dictionary/DictQuery.h"

#include "platform/oda/OraSession.h"
#include "services/frmThread.h"

namespace qm::dict {

QString errorText(const std::exception& e) {
  if (const auto* db = dynamic_cast<const oda::EDatabaseError*>(&e)) return db->Message();
  return QString::fromLocal8Bit(e.what());
}

DictQuery::DictQuery(oda::TOraSession& session) {
  q_.setSession(&session);
  q_.setFetchAll(true);
}

void DictQuery::setUp(const QString& sql, const QList<Bind>& binds) {
  // The parameters are known from the text; preparing is left to the run,
  // so that with the worker a statement the server rejects is reported
  // like any other failure.
  q_.setSQL(sql);
  for (const Bind& b : binds) q_.ParamByName(b.first).setAsString(b.second);
}

void DictQuery::run(const QString& sql, const QList<Bind>& binds) {
  setUp(sql, binds);
  if (ExecuteQuery(&q_) != QueryRun::Ran) throw QueryAlreadyReported{};
}

void DictQuery::open(const QString& sql, const QList<Bind>& binds) {
  setUp(sql, binds);
  q_.Open();
}

QString DictQuery::text(int field) const {
  const oda::TOraField* f = q_.Fields(field);
  return f ? f->AsString() : QString();
}

QString DictQuery::text(const QString& fieldName) const { return q_.FieldByName(fieldName)->AsString(); }

QString DictQuery::fieldName(int field) const {
  const oda::TOraField* f = q_.Fields(field);
  return f ? f->FieldName() : QString();
}

}  // namespace qm::dict
