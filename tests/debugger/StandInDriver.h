// A driver that answers the debugger's blocks as the test sets them up, for
// servers the embedded one cannot be: one without DBMS_DEBUG, an old
// protocol or server version, a chosen status.
#pragma once

#include <QString>
#include <QStringList>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/oda/OdaTypes.h"
#include "platform/oda/OraDriver.h"
#include "platform/oda/SqlText.h"

namespace debugtest {

// Shared by the driver, its connections and every command they prepare: the test fills answers,
// failures and serverVersion first, then reads sent and inputs after the run.
struct StandInScript {
  // Each connection's serverVersion() returns this field, so a test sets it before connecting to
  // present another server version.
  QString serverVersion = QStringLiteral("9.2.0.1.0");
  // A block whose text contains the key answers these outputs.
  std::map<QString, std::map<std::string, qm::oda::TOraValue>> answers;
  // A block whose text contains the key fails with this error, this many
  // times (-1: always).
  struct Failure {
    int code = 0;
    QString text;
    // Decremented on each failing execute; at 0 the entry stops failing, and -1 never reaches 0,
    // so it fails every time.
    int times = -1;
  };
  // Checked in key order, and the first key contained in the text whose times is not 0 throws, so
  // later matching keys are not reached in that call.
  std::map<QString, Failure> failures;
  // A debugged statement runs on a worker while the debug session's blocks run.
  std::mutex mu;
  QStringList sent;                                               // every block, in order
  // Parallel to sent: inputs[i] holds the values bound for sent[i], keyed by upper-cased name
  // without a leading colon.
  std::vector<std::map<std::string, qm::oda::TOraValue>> inputs;  // its bound values

  // Counts blocks whose text contains the fragment; for example, two executions of the same block
  // count 2.
  int count(const QString& fragment) const {
    int n = 0;
    for (const auto& t : sent)
      if (t.contains(fragment)) ++n;
    return n;
  }
  // Walks from the newest block back and stops at the first one containing the fragment, returning
  // its binding of name or an empty value, without looking at older blocks.
  qm::oda::TOraValue lastInput(const QString& fragment, const std::string& name) const {
    for (int i = static_cast<int>(sent.size()) - 1; i >= 0; --i) {
      if (!sent[i].contains(fragment)) continue;
      auto it = inputs[static_cast<std::size_t>(i)].find(name);
      return it == inputs[static_cast<std::size_t>(i)].end() ? qm::oda::TOraValue() : it->second;
    }
    return {};
  }
};

// Every prepared text acts as a PL/SQL block: execute records it and picks its outputs from the
// script; it yields no rows or cursors.
class StandInCommand : public qm::oda::TOraDriverCommand {
public:
  StandInCommand(StandInScript& script, QString text) : script_(script), text_(std::move(text)) {
    for (const auto& n : qm::oda::sqltext::bindNames(text_)) names_.push_back(n.toUpper().toStdString());
  }
  qm::engine::StatementKind kind() const override { return qm::engine::StatementKind::PlSqlBlock; }
  const std::vector<std::string>& bindNames() const override { return names_; }
  // The direction is ignored; ":x" and "X" land on the same key through upper().
  void bind(const std::string& name, const qm::oda::TOraValue& value, qm::engine::ParamDirection) override {
    in_[upper(name)] = value;
  }
  void bindCursor(const std::string&) override {}
  void execute() override {
    std::lock_guard<std::mutex> lock(script_.mu);
    // Recorded before the failure check, so a failing block still appears in sent and inputs with
    // its binds.
    script_.sent << text_;
    script_.inputs.push_back(in_);
    for (auto& [key, failure] : script_.failures) {
      if (!text_.contains(key) || failure.times == 0) continue;
      if (failure.times > 0) --failure.times;
      throw qm::oda::EOraError(failure.code, failure.text);
    }
    // Cleared so a re-executed command drops earlier answers; when several keys match, later keys
    // in map order overwrite outputs of the same name.
    out_.clear();
    for (const auto& [key, outs] : script_.answers)
      if (text_.contains(key))
        for (const auto& [n, v] : outs) out_[upper(n)] = v;
  }
  const std::vector<qm::engine::ColumnDesc>& columns() const override { return columns_; }
  bool fetch(std::vector<qm::oda::TOraValue>&) override { return false; }
  std::int64_t rowsProcessed() const override { return 1; }
  // An answered output wins; otherwise the bound input comes back, so an unanswered IN OUT
  // parameter reads its own input, and an unknown name gives an empty value.
  qm::oda::TOraValue outValue(const std::string& name) const override {
    auto it = out_.find(upper(name));
    if (it != out_.end()) return it->second;
    auto in = in_.find(upper(name));
    return in == in_.end() ? qm::oda::TOraValue() : in->second;
  }
  std::unique_ptr<qm::oda::TOraDriverCommand> outCursor(const std::string&) override { return nullptr; }

private:
  // Upper-cases through unsigned char so non-ASCII bytes stay valid for toupper, then drops one
  // leading colon: ":abc" becomes "ABC".
  static std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (!s.empty() && s[0] == ':') s.erase(0, 1);
    return s;
  }
  // Held by reference, so the script must outlive the command; the connection keeps it alive
  // through its shared_ptr.
  StandInScript& script_;
  QString text_;
  std::vector<std::string> names_;
  std::map<std::string, qm::oda::TOraValue> in_, out_;
  std::vector<qm::engine::ColumnDesc> columns_;
};

class StandInConnection : public qm::oda::TOraDriverConnection {
public:
  explicit StandInConnection(std::shared_ptr<StandInScript> script) : script_(std::move(script)) {}
  std::unique_ptr<qm::oda::TOraDriverCommand> prepare(const QString& text) override {
    return std::make_unique<StandInCommand>(*script_, text);
  }
  void commit() override {}
  void rollback() override {}
  void breakExecution() override {}
  // Only clears the flag; nothing else is released.
  void disconnect() override { open_ = false; }
  bool isOpen() const override { return open_; }
  QString serverVersion() const override { return script_->serverVersion; }
  QString currentSchema() const override { return QStringLiteral("DEMO"); }
  int sid() const override { return 1; }

private:
  std::shared_ptr<StandInScript> script_;
  bool open_ = true;
};

class StandInDriver : public qm::oda::TOraDriver {
public:
  explicit StandInDriver(std::shared_ptr<StandInScript> script) : script_(std::move(script)) {}
  QString name() const override { return QStringLiteral("debug-stand-in"); }
  std::unique_ptr<qm::oda::TOraDriverConnection> connect(const qm::oda::TOraConnectParams&) override {
    // Counts every connect call, so a test can check how many sessions were opened.
    ++connects;
    return std::make_unique<StandInConnection>(script_);
  }
  QString clientVersion() const override { return QStringLiteral("0"); }
  QString libraryName() const override { return QString(); }
  int ociCallStyle(bool) const override { return 3; }
  QStringList serverAliases() const override { return {}; }
  int connects = 0;

private:
  std::shared_ptr<StandInScript> script_;
};

}  // namespace debugtest
