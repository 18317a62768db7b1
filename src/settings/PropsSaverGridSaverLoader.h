// The saver of table widgets: their listed properties, then their column
// widths and row heights as two comma texts (Name.ColWidths, Name.RowHeights).
#pragma once

#include <QObject>
#include <QStringList>

class QTableWidget;

namespace qm {

class TCompInfoItem;
class TLoadSavePerformer;

// The widths and heights of a grid as string lists, built on first read;
// writing a list sets the sizes it holds (entries past the grid's columns or
// rows are ignored).
class TColumnComponent : public QObject {
  Q_OBJECT
  Q_PROPERTY(QStringList ColWidths READ ColWidths WRITE SetColWidths)
  Q_PROPERTY(QStringList RowHeights READ RowHeights WRITE SetRowHeights)
public:
  explicit TColumnComponent(QTableWidget* grid) : grid_(grid) {}
  QStringList ColWidths();
  void SetColWidths(const QStringList& widths);
  QStringList RowHeights();
  void SetRowHeights(const QStringList& heights);
  // Gives the lists to the grid.
  void Apply();
  bool Refused = false;  // a stored list was not all integers

private:
  QTableWidget* grid_;
  QStringList widths_, heights_;
  bool widthsBuilt_ = false, heightsBuilt_ = false;
};

void GridSave(TCompInfoItem& item, TLoadSavePerformer& performer);
void GridLoad(TCompInfoItem& item, TLoadSavePerformer& performer);

}  // namespace qm
