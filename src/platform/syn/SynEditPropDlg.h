// "Editor Properties": colours and font styles of the SQL highlighter's token
// kinds. Works on its own copy of the highlighter, shown live in a sample
// editor; the caller takes the copy on OK.
#pragma once

#include <QDialog>
#include <QFrame>
#include <QString>
#include <array>

#include "platform/syn/SynHighlighterSQL.h"

class QCheckBox;
class QComboBox;
class QListWidget;

namespace qm {

class TSynEdit;

// One cell of the colour grid; its tag is its index into the colour table.
class TColorCell : public QFrame {
  Q_OBJECT
public:
  TColorCell(int tag, const QColor& color, QWidget* parent);
  int Tag() const { return tag_; }
  QColor Color() const { return color_; }
  QString Caption() const { return caption_; }
  void SetCaption(const QString& c);

signals:
  void mouseDown(Qt::MouseButton button, int tag);

protected:
  void mousePressEvent(QMouseEvent* e) override;
  void paintEvent(QPaintEvent* e) override;

private:
  int tag_;
  QColor color_;
  QString caption_;
};

class TSynEditParamsForm : public QDialog {
  Q_OBJECT
public:
  explicit TSynEditParamsForm(QWidget* parent = nullptr);

  // The 16 standard colours, by cell tag.
  static QColor TableColor(int tag);
  static QStringList SampleText();

  // Takes a copy of the source's attributes and shows the first one.
  void SetHighlighter(const TSynSQLSyn& source);
  // The edited copy; the caller assigns it on OK.
  TSynSQLSyn* Highlighter() const { return FHighlighter; }

  // The user's operations.
  void ColorChanged();
  void CellMouseDown(Qt::MouseButton button, int tag);
  void DefClick();
  void cbBoldClick();
  void SynEditorStatusChange();

  QListWidget* lbAttributes;
  std::array<TColorCell*, 16> Cells{};
  QCheckBox* cbBold;
  QCheckBox* cbItalic;
  QCheckBox* cbUnderline;
  QCheckBox* cbStrikeOut;
  QCheckBox* cbDefForeground;
  QCheckBox* cbDefBackground;
  QComboBox* cbSpeedSettings;
  TSynEdit* SynEditor;

private:
  int selectedIndex() const;
  void markForeground(int cell);
  void markBackground(int cell);
  int cellOf(const QColor& c) const;

  TSynSQLSyn* FHighlighter = nullptr;
  bool updating_ = false;
};

}  // namespace qm
