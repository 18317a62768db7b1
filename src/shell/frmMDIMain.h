// The main window: one multiple-document area that every other window lives in.
#pragma once

#include <QMainWindow>

class QMdiArea;

namespace qm {

class TforMDIMain : public QMainWindow {
  Q_OBJECT
public:
  explicit TforMDIMain(QWidget* parent = nullptr);
  ~TforMDIMain() override;

  QMdiArea* mdiArea() const { return mdiArea_; }

  // "Quillmoor " + the version text while not connected.
  void UpdateCaption();

private:
  QMdiArea* mdiArea_;
};

}  // namespace qm
