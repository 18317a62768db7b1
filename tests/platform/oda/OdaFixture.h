// A fresh database file per test, reached by its path as the server name,
// and a connected session as DEMO.
#pragma once

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <memory>

#include "engine/Engine.h"
#include "platform/oda/Oda.h"

namespace odatest {

class OdaServerTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    path_ = dir_.filePath("test.qdb");
    // The server runs in this process: one that does not open is a fault.
    try {
      server_ = qm::engine::Server::openFile(path_.toStdString());
    } catch (const std::exception& e) {
      FAIL() << "the embedded server did not open: " << e.what();
    }
    session_.setConnectString("demo/demo@" + path_);
    session_.Connect();
  }

  // A second, independent session on the same database.
  std::unique_ptr<qm::oda::TOraSession> otherSession() {
    auto s = std::make_unique<qm::oda::TOraSession>();
    s->setConnectString("demo/demo@" + path_);
    s->Connect();
    return s;
  }

  void exec(const QString& sql) { session_.ExecSQL(sql); }

  QString scalar(qm::oda::TOraSession& s, const QString& sql) {
    qm::oda::TOraQuery q;
    q.setSession(&s);
    q.setSQL(sql);
    q.Open();
    return q.Eof() ? QStringLiteral("<no row>") : q.Fields(0)->AsString();
  }

  QTemporaryDir dir_;
  QString path_;
  std::shared_ptr<qm::engine::Server> server_;
  qm::oda::TOraSession session_;
};

}  // namespace odatest
