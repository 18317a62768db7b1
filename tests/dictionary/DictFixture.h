// A fresh database per test with the connected user DEMO, a second schema
// SCOTT on request, a log of the statements sent and a way to make one of
// them fail.
#pragma once

#include <QStringList>
#include <initializer_list>
#include <memory>
#include "platform/syn/SynTestPrint.h"

#include "platform/oda/OdaFixture.h"
#include "services/frmThread.h"
#include "support/ScriptedDialogs.h"

namespace dicttest {

// Records every statement any session sends while it lives.
class StatementLog {
public:
  StatementLog() {
    monitor_.OnSQL = [this](const QString&, const QString& text, const QString& bindText) {
      texts << text;
      binds << bindText;
    };
    monitor_.setActive(true);
  }
  QStringList texts;
  QStringList binds;  // ":NAME = 'value'" lines per statement

private:
  qm::oda::TOraSQLMonitor monitor_;
};

// Makes every statement whose text contains `fragment` fail as a missing
// view would.
class FailingStatement {
public:
  explicit FailingStatement(const QString& fragment) {
    monitor_.OnSQL = [fragment](const QString&, const QString& text, const QString&) {
      if (text.contains(fragment, Qt::CaseInsensitive))
        throw qm::oda::EOraError(942, QStringLiteral("table or view does not exist"));
    };
    monitor_.setActive(true);
  }

private:
  qm::oda::TOraSQLMonitor monitor_;
};

class DictTest : public odatest::OdaServerTest {
protected:
  void TearDown() override { qm::SetExecThreadSwitch(false); }
  void run(std::initializer_list<const char*> statements) {
    for (const char* sql : statements) session_.ExecSQL(QString::fromUtf8(sql));
    session_.Commit();
  }

  // SCOTT, created by SYSTEM, connected; its statements run through run(scott, ...).
  // SYSTEM, who may read every schema's source.
  qm::oda::TOraSession& system() {
    if (!system_) {
      system_ = std::make_unique<qm::oda::TOraSession>();
      system_->setConnectString("system/manager@" + path_);
      system_->Connect();
    }
    return *system_;
  }
  qm::oda::TOraSession& scott() {
    if (!scott_) {
      system().ExecSQL("create user scott identified by tiger");
      scott_ = std::make_unique<qm::oda::TOraSession>();
      scott_->setConnectString("scott/tiger@" + path_);
      scott_->Connect();
    }
    return *scott_;
  }
  void run(qm::oda::TOraSession& s, std::initializer_list<const char*> statements) {
    for (const char* sql : statements) s.ExecSQL(QString::fromUtf8(sql));
    s.Commit();
  }

  qm::test::ScriptedDialogs dialogs;
  std::unique_ptr<qm::oda::TOraSession> system_, scott_;
};

}  // namespace dicttest
