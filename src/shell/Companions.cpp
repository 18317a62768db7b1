#include "shell/Companions.h"

#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMenu>
#include <QStringDecoder>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <Qsci/qscilexer.h>
#include <Qsci/qsciscintilla.h>
#include <stdexcept>

#include "platform/desktop/InstanceChannel.h"
#include "platform/dialogs/DialogService.h"
#include "platform/oda/OraSession.h"
#include "shell/uniRegistry.h"

namespace qm {

void ApplyEditorSettings(QsciScintilla* editor) {
  if (!editor) return;
  QFont font(QStringLiteral("Courier New"));
  font.setStyleHint(QFont::TypeWriter);
  font.setFixedPitch(true);
  font.setPixelSize(13);
  editor->setFont(font);
  if (editor->lexer()) editor->lexer()->setDefaultFont(font);
  editor->setTabWidth(4);
  editor->setIndentationsUseTabs(true);
  editor->setAutoIndent(true);
  editor->setUtf8(true);
  // A document that was never loaded saves with LF line breaks.
  if (editor->length() == 0) editor->setEolMode(QsciScintilla::EolUnix);
}

void SetDbmsOutput(oda::TOraSession* session, bool enable) {
  if (!session) return;
  try {
    if (enable)
      session->ExecSQL(QStringLiteral(" begin  sys.dbms_output.enable(:buffer);  end;"),
                       {ReadRegString(QStringLiteral("DBMSOutPutBuffer"), QStringLiteral("20000"))});
    else
      session->ExecSQL(QStringLiteral(" begin  sys.dbms_output.disable;  end;"));
  } catch (const std::exception& e) {
    const auto* db = dynamic_cast<const oda::EDatabaseError*>(&e);
    ShowMessage(db ? db->Message() : QString::fromLocal8Bit(e.what()));
  }
}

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
  if (probe.waitForConnected(500))
    throw std::runtime_error("Cannot open mail slot " + slot_.toStdString());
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
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly))
    throw std::runtime_error(QStringLiteral("Cannot open file \"%1\". %2").arg(path, f.errorString()).toStdString());
  const QByteArray bytes = f.readAll();
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = utf8.decode(bytes);
  if (utf8.hasError()) text = QString::fromLatin1(bytes);  // an older single-byte file
  return text;
}

namespace {
QsciScintilla* makeEditor(QWidget* owner) {
  auto* editor = new QsciScintilla(owner);
  auto* layout = new QVBoxLayout(owner);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(editor);
  ApplyEditorSettings(editor);
  return editor;
}
}  // namespace

TforSQL::TforSQL(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("forSQL"));
  setAttribute(Qt::WA_DeleteOnClose);
  ediSQL = makeEditor(this);
  UpdateCaption();
}

void TforSQL::setPopupMenu(QMenu* menu) {
  if (!menu) return;
  ediSQL->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(ediSQL, &QWidget::customContextMenuRequested, menu,
          [this, menu](const QPoint& p) { menu->popup(ediSQL->mapToGlobal(p)); });
}

void TforSQL::LoadFromFile(const QString& path) { ediSQL->setText(LoadTextFile(path)); }

void TforSQL::UpdateCaption() {
  setWindowTitle(FileName.isEmpty() ? QStringLiteral("SQL") : QStringLiteral("SQL - ") + FileName);
}

TforEditPLSQL::TforEditPLSQL(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("forEditPLSQL"));
  setAttribute(Qt::WA_DeleteOnClose);
  ediPackage = makeEditor(this);
}

void TforEditPLSQL::LoadFromFile(oda::TOraSession* session, const QString& path) {
  Session = session;
  ediPackage->setText(LoadTextFile(path));
  FileName = path;
  setWindowTitle(QStringLiteral("SQL - Package ") + QFileInfo(path).completeBaseName());
}

TQuillmoorBeta::TQuillmoorBeta(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("QuillmoorBeta"));
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral("Quillmoor"));
  tree = new QTreeWidget(this);
  tree->setHeaderHidden(true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(tree);
}

void TQuillmoorBeta::BuildObjectTree() {
  ++BuildCount;
  tree->clear();
  if (!Session || !Session->Connected()) return;
  new QTreeWidgetItem(tree, {Session->DisplayName()});
}

}  // namespace qm
