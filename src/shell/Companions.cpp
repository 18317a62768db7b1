#include "shell/Companions.h"

#include <Qsci/qscilexer.h>
#include <Qsci/qsciscintilla.h>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMenu>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <stdexcept>

#include "platform/desktop/InstanceChannel.h"
#include "platform/dialogs/DialogService.h"
#include "platform/oda/OraSession.h"
#include "platform/syn/TextFile.h"
#include "shell/uniRegistry.h"

namespace qm {

void TMRUManager::Add(const QString& fileName) {
  items_.removeAll(fileName);
  items_.prepend(fileName);
  while (items_.size() > 10) items_.removeLast();
}

TmdMailSlot::TmdMailSlot(QObject* parent) : QObject(parent) {}
TmdMailSlot::~TmdMailSlot() { setActive(false); }

bool TmdMailSlot::Active() const { return server_ && server_->isListening(); }

void TmdMailSlot::setActive(bool on) {
  if (on == Active()) return;
  if (!on) {
    delete server_;
    server_ = nullptr;
    return;
  }
  const QString path = InstanceFolder() + QLatin1Char('/') + slot_;
  // Listening would take the name over even from a live holder: ask first.
  QLocalSocket probe;
  probe.connectToServer(path);
  if (probe.waitForConnected(500)) throw std::runtime_error("Cannot open mail slot " + slot_.toStdString());
  QLocalServer::removeServer(path);  // left by a program that ended
  auto* server = new QLocalServer(this);
  server->setSocketOptions(QLocalServer::UserAccessOption);
  if (!server->listen(path)) {
    delete server;
    throw std::runtime_error("Cannot open mail slot " + slot_.toStdString());
  }
  server_ = server;
}

QString LoadTextFile(const QString& path) {
  DecodedText d;
  QString error;
  if (!ReadTextFile(path, d, &error))
    throw std::runtime_error(QStringLiteral("Cannot open file \"%1\". %2").arg(path, error).toStdString());
  // A text that is not the file's whole content must not end up anywhere.
  if (!d.problem.isEmpty())
    throw std::runtime_error(
        QStringLiteral("Cannot read file \"%1\" as text: %2.").arg(path, d.problem).toStdString());
  return d.lines.join(QLatin1Char('\n'));
}

}  // namespace qm
