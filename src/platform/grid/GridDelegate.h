// Painting and editing of the grid's cells by column kind: memo (multi-line,
// Enter as a new line when the column wants returns), date, mask, large
// object (a marker text and a viewer), group footers and the incremental
// search highlight.
#pragma once

#include <QDialog>
#include <QStyledItemDelegate>

class QLabel;
class QPlainTextEdit;
class QStackedWidget;

namespace qm::grid {

class DataGrid;

class GridDelegate : public QStyledItemDelegate {
  Q_OBJECT

public:
  explicit GridDelegate(DataGrid* grid);

  // The text a cell paints for its value: memo line breaks become blanks
  // unless rows grow to fit, memo text is cut to the column's display length,
  // large objects show "(BLOB)" or "(Picture)".
  QString cellText(const QModelIndex& index) const;

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override;
  void setEditorData(QWidget* editor, const QModelIndex& index) const override;
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
  void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const override;

protected:
  bool eventFilter(QObject* editor, QEvent* event) override;

private:
  DataGrid* grid_;
};

// Shows a large object: as a picture when its bytes are one, else as text
// when they read as text, else as hex. Load, Save, Copy and Clear; file
// choosers go through the dialog service.
class BlobViewer : public QDialog {
  Q_OBJECT

public:
  BlobViewer(const QByteArray& data, bool readOnly, QWidget* parent = nullptr);
  QByteArray data() const { return data_; }
  bool isPicture() const { return picture_; }
  QString shownText() const;
  bool changed() const { return changed_; }

  bool load();  // asks for a file
  bool save();  // asks for a file
  void copy();
  void clear();

  static bool looksLikePicture(const QByteArray& data);
  static QString hexDump(const QByteArray& data);

private:
  void display(const QByteArray& data);

  QByteArray data_;
  bool picture_ = false;
  bool changed_ = false;
  QStackedWidget* pages_;
  QLabel* image_;
  QPlainTextEdit* text_;
};

}  // namespace qm::grid
