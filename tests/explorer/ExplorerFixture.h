// An explorer window on a fresh database as DEMO, with helpers to find,
// expand and list its nodes.
#pragma once

#include <QComboBox>
#include <QTreeView>

#include "dictionary/DictFixture.h"
#include "explorer/Explorer.h"
#include "explorer/ExplorerModel.h"
#include "explorer/ExplorerNodes.h"

namespace explorertest {

using qm::explorer::TExplorerNode;

// An explorer whose server may claim another version.
class TestExplorer : public qm::TQuillmoorBeta {
public:
  QString version;

protected:
  QString ServerVersionText() const override {
    return version.isNull() ? qm::TQuillmoorBeta::ServerVersionText() : version;
  }
};

class ExplorerTest : public dicttest::DictTest {
protected:
  void SetUp() override {
    dicttest::DictTest::SetUp();
    if (HasFatalFailure()) return;
    w = std::make_unique<TestExplorer>();
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    w->Session = &session_;
  }
  void TearDown() override {
    w.reset();
    dicttest::DictTest::TearDown();
  }

  TExplorerNode* root() const { return w->ObjectsModel->root()->child(0); }

  // The view's index of a node, its focus and its expansion.
  QModelIndex index(const TExplorerNode* node) const { return w->ObjectsModel->indexOf(node); }
  TExplorerNode* current() const { return w->ObjectsModel->nodeOf(w->trviObjects->currentIndex()); }
  bool isExpanded(const TExplorerNode* node) const {
    return index(node).isValid() && w->trviObjects->isExpanded(index(node));
  }
  void collapse(const TExplorerNode* node) { w->trviObjects->collapse(index(node)); }

  // The child of `parent` with this text; fails the test when absent.
  static TExplorerNode* child(TExplorerNode* parent, const QString& text) {
    for (int i = 0; parent && i < parent->childCount(); ++i)
      if (parent->child(i)->text(0) == text) return parent->child(i);
    ADD_FAILURE() << "no node " << text.toStdString();
    return nullptr;
  }
  TExplorerNode* folder(const QString& caption) { return child(root(), caption); }

  static QStringList texts(TExplorerNode* parent) {
    QStringList out;
    for (int i = 0; parent && i < parent->childCount(); ++i) out << parent->child(i)->text(0);
    return out;
  }

  // Expands `node` as a click on its arrow does, and answers its children.
  QStringList expand(TExplorerNode* node) {
    if (!node) return {};
    w->trviObjects->expand(index(node));
    return texts(node);
  }
  TExplorerNode* focus(TExplorerNode* node) {
    w->trviObjects->setCurrentIndex(index(node));
    w->UpdateActions();
    return node;
  }
  TExplorerNode* expandedChild(const QString& folderCaption, const QString& text) {
    expand(folder(folderCaption));
    return child(folder(folderCaption), text);
  }

  void setFilter(const QString& text) { w->ediFilter->setEditText(text); }

  // Statements that may leave a unit compiled with errors.
  void ddl(std::initializer_list<const char*> statements) {
    for (const char* sql : statements) {
      try {
        session_.ExecSQL(QString::fromUtf8(sql));
      } catch (const qm::oda::EOraError& e) {
        if (e.ErrorCode() != 24344) throw;
      }
    }
  }

  std::unique_ptr<TestExplorer> w;
};

}  // namespace explorertest
