/*
 * Draws and edits the cells of a DataGrid's view. cellText derives what a cell shows from the
 * model's roles and the column settings, and both paint and sizeHint start from it, so painted
 * text and measured size agree. Editing picks a widget by column kind in createEditor, fills it in
 * setEditorData and writes back in setModelData, with dynamic properties on the editor carrying
 * state between those calls; eventFilter handles Enter in memo editors. BlobViewer is a dialog
 * that shows large-object bytes as a picture, text or hex dump and can load, save, copy or clear
 * them.
 */
#include "platform/grid/GridDelegate.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QFile>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStringDecoder>
#include <QVBoxLayout>

#include "platform/dialogs/DialogService.h"
#include "platform/files/AtomicFile.h"
#include "platform/grid/DataGrid.h"
#include "platform/grid/GridWidgets.h"

namespace qm::grid {

namespace {

bool isNullVariant(const QVariant& v) { return !v.isValid() || v.isNull(); }

RowKind kindOf(const QModelIndex& index) { return static_cast<RowKind>(index.data(RowKindRole).toInt()); }

// CRLF is replaced first so a Windows line break becomes one blank, not two; lone CR and LF
// follow.
QString oneLine(QString text) {
  text.replace(QLatin1String("\r\n"), QLatin1String(" "));
  text.replace(QLatin1Char('\n'), QLatin1Char(' '));
  text.replace(QLatin1Char('\r'), QLatin1Char(' '));
  return text;
}

}  // namespace

// The grid is both the delegate's QObject parent and its source of column settings, appearance,
// background callback and search text.
GridDelegate::GridDelegate(DataGrid* grid) : QStyledItemDelegate(grid), grid_(grid) {}

// Group header rows return no text because the view paints their band, and footer rows show the
// model's display text. Blob cells show only a marker chosen by testing the bytes for a readable
// image format, and nothing when NULL.
QString GridDelegate::cellText(const QModelIndex& index) const {
  if (!index.isValid()) return {};
  const RowKind kind = kindOf(index);
  if (kind == RowKind::GroupHeader) return {};
  if (kind == RowKind::GroupFooter) return index.data(Qt::DisplayRole).toString();
  const GridColumn& col = grid_->column(index.column());
  if (col.kind == ColumnKind::Blob) {
    const QVariant raw = index.data(RawValueRole);
    if (isNullVariant(raw)) return {};
    return BlobViewer::looksLikePicture(raw.toByteArray()) ? QStringLiteral("(Picture)")
                                                           : QStringLiteral("(BLOB)");
  }
  QString text = index.data(Qt::DisplayRole).toString();
  if (col.kind == ColumnKind::Memo) {
    // Truncation comes before line breaks are joined, so maxDisplayLength counts the break
    // characters as well.
    if (col.maxDisplayLength > 0) text.truncate(col.maxDisplayLength);
    if (!grid_->rowAutoHeight()) text = oneLine(text);
  }
  return text;
}

void GridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                         const QModelIndex& index) const {
  const RowKind kind = kindOf(index);
  if (kind == RowKind::GroupHeader) return;  // the view paints the band over the row
  QStyleOptionViewItem opt = option;
  // initStyleOption fills font, alignment, palette and the model's text; the text is then replaced
  // by cellText so blob markers and memo trimming show.
  initStyleOption(&opt, index);
  opt.text = cellText(index);
  // Footer rows take the grid's footer colours and are not drawn as selected.
  if (kind == RowKind::GroupFooter) {
    painter->fillRect(opt.rect, grid_->appearance().rowFooterColor);
    opt.palette.setColor(QPalette::Text, grid_->appearance().rowFooterTextColor);
    opt.backgroundBrush = Qt::NoBrush;
    opt.state &= ~QStyle::State_Selected;
  }
  const GridColumn& col = grid_->column(index.column());
  if (grid_->rowAutoHeight() && col.kind == ColumnKind::Memo) {
    opt.features |= QStyleOptionViewItem::WrapText;
    // Line breaks become Unicode line separators for the wrapped layout; sizeHint does the same,
    // so the measured height matches the painted text.
    opt.text.replace(QLatin1Char('\n'), QChar::LineSeparator);
  }
  if (kind == RowKind::Data && grid_->cellBackground()) {
    // The callback gets the source row, not the view row, so a colour follows its record through
    // sorting and grouping; an invalid colour keeps the default background.
    const QColor color = grid_->cellBackground()(grid_->gridModel()->sourceRow(index.row()), index.column());
    if (color.isValid()) opt.backgroundBrush = color;
  }
  const QWidget* widget = option.widget;
  QStyle* style = widget ? widget->style() : QApplication::style();
  style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

  // The incremental search: the matched start of the focused cell.
  const QString search = grid_->searchText();
  // Highlights only the current cell of a data row, and only when its shown text begins with the
  // search text, ignoring case.
  if (!search.isEmpty() && kind == RowKind::Data && grid_->view() && grid_->view()->currentIndex() == index &&
      opt.text.startsWith(search, Qt::CaseInsensitive)) {
    const QRect textRect =
        style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget).adjusted(2, 0, -2, 0);
    const QString part = opt.text.left(search.size());
    const int w = opt.fontMetrics.horizontalAdvance(part);
    int x = textRect.left();
    if (opt.displayAlignment & Qt::AlignRight)
      x = textRect.right() - opt.fontMetrics.horizontalAdvance(opt.text);
    // The width is capped at the text rectangle so a long match stays inside its cell.
    const QRect hl(x, textRect.top(), std::min(w, textRect.width()), textRect.height());
    // Saved because the pen and font change for the overdraw.
    painter->save();
    painter->fillRect(hl, opt.palette.color(QPalette::ToolTipBase));
    painter->setPen(opt.palette.color(QPalette::ToolTipText));
    painter->setFont(opt.font);
    // The matched part is redrawn in tooltip colours over the filled rectangle.
    painter->drawText(hl, Qt::AlignLeft | Qt::AlignVCenter, part);
    painter->restore();
  }
}

// Measures the same text and wrap settings that paint uses, so auto-height rows fit wrapped memo
// text.
QSize GridDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QStyleOptionViewItem opt = option;
  initStyleOption(&opt, index);
  opt.text = cellText(index);
  const GridColumn& col = grid_->column(index.column());
  if (grid_->rowAutoHeight() && col.kind == ColumnKind::Memo) {
    opt.features |= QStyleOptionViewItem::WrapText;
    opt.text.replace(QLatin1Char('\n'), QChar::LineSeparator);
  }
  const QWidget* widget = option.widget;
  QStyle* style = widget ? widget->style() : QApplication::style();
  return style->sizeFromContents(QStyle::CT_ItemViewItem, &opt, QSize(), widget);
}

QWidget* GridDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const {
  // Only data rows get an editor; a null return means the cell opens no editor.
  if (kindOf(index) != RowKind::Data) return nullptr;
  const GridColumn& col = grid_->column(index.column());
  switch (col.kind) {
    case ColumnKind::Blob: return nullptr;
    case ColumnKind::Memo: {
      auto* edit = new QPlainTextEdit(parent);
      edit->setTabChangesFocus(true);
      // Settings travel as dynamic properties because one delegate serves every column;
      // eventFilter reads qmWantReturns back.
      edit->setProperty("qmWantReturns", col.wantReturns);
      // createEditor is const, but installing the delegate as an event filter needs a non-const
      // object.
      edit->installEventFilter(const_cast<GridDelegate*>(this));
      return edit;
    }
    case ColumnKind::Date: {
      auto* edit = new QDateTimeEdit(parent);
      edit->setCalendarPopup(true);
      edit->setMinimumDateTime(QDateTime(QDate(100, 1, 1), QTime(0, 0)));
      // Only a date the user changed is written back: passing through a
      // NULL cell (shown as today) or one the editor cannot show whole
      // (fractions of a second, a year before 100) leaves the value alone.
      connect(edit, &QDateTimeEdit::dateTimeChanged, edit, [edit] { edit->setProperty("qmTouched", true); });
      // The display format follows the field type: a date alone, a time alone, or both.
      edit->setDisplayFormat(col.fieldType == FieldType::Date   ? QStringLiteral("yyyy-MM-dd")
                             : col.fieldType == FieldType::Time ? QStringLiteral("hh:mm:ss")
                                                                : QStringLiteral("yyyy-MM-dd hh:mm:ss"));
      return edit;
    }
    case ColumnKind::Mask: {
      auto* edit = new QLineEdit(parent);
      edit->setFrame(false);
      // A mask column's editor enforces the column's QLineEdit input mask.
      edit->setInputMask(col.editMask);
      return edit;
    }
    case ColumnKind::Default: break;
  }
  auto* edit = new QLineEdit(parent);
  edit->setFrame(false);
  if (isIntegerType(col.fieldType)) {
    // The validators accept partial input, such as a lone sign or nothing, so setModelData still
    // checks the text with parseValue.
    edit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[-+]?\\d*")), edit));
  } else if (isFloatType(col.fieldType)) {
    // Either '.' or ',' is accepted as the decimal mark, with an optional exponent.
    edit->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[-+]?\\d*[.,]?\\d*([eE][-+]?\\d+)?")), edit));
  } else if (col.fieldType == FieldType::String && col.fieldSize > 0) {
    edit->setMaxLength(col.fieldSize);  // the field's size, not its buffer size
  }
  (void)option;
  return edit;
}

void GridDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
  const QVariant value = index.data(RawValueRole);
  if (auto* memo = qobject_cast<QPlainTextEdit*>(editor)) {
    memo->setPlainText(value.toString());
    // Typing replaces the text, as in a one-line cell, not inserts before it.
    memo->selectAll();
  } else if (auto* date = qobject_cast<QDateTimeEdit*>(editor)) {
    // A NULL date opens as today at midnight.
    date->setDateTime(isNullVariant(value) ? QDateTime(QDate::currentDate(), QTime(0, 0))
                                           : value.toDateTime());
    // Reset after setDateTime, because setting the value emits dateTimeChanged and would otherwise
    // mark the editor as touched.
    date->setProperty("qmTouched", false);
  } else if (auto* line = qobject_cast<QLineEdit*>(editor)) {
    // Line edits start from the display text, not the raw value, and keep it in qmShown so
    // setModelData can tell whether anything was changed.
    line->setText(index.data(Qt::DisplayRole).toString());
    line->setProperty("qmShown", line->text());
    line->selectAll();
  }
}

// Turns the editor's content into a value, with empty text meaning NULL, and writes it only when
// it differs from the stored one.
void GridDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
  const GridColumn& col = grid_->column(index.column());
  QVariant value;
  if (auto* memo = qobject_cast<QPlainTextEdit*>(editor)) {
    const QString text = memo->toPlainText();
    // An empty memo writes NULL.
    if (!text.isEmpty()) value = text;
  } else if (auto* date = qobject_cast<QDateTimeEdit*>(editor)) {
    // A date editor the user did not change writes nothing.
    if (!date->property("qmTouched").toBool()) return;
    value = date->dateTime();
  } else if (auto* line = qobject_cast<QLineEdit*>(editor)) {
    const QString text = line->text();
    // The text shown, left as it was, is not written back: a double shown
    // in 15 digits would lose the rest.
    const QVariant shown = line->property("qmShown");
    if (shown.isValid() && shown.toString() == text) return;
    // Mask and string columns keep the text exactly as typed, with empty text meaning NULL.
    if (col.kind == ColumnKind::Mask || col.fieldType == FieldType::String) {
      if (!text.isEmpty()) value = text;
    } else {
      bool ok = true;
      // Other field types go through parseValue; on failure an error is shown and the cell keeps
      // its value.
      value = parseValue(text, col.fieldType, &ok);
      if (!ok) {
        ShowError(isIntegerType(col.fieldType)
                      ? QStringLiteral("'%1' is not a valid integer value").arg(text)
                      : QStringLiteral("'%1' is not a valid floating point value").arg(text));
        return;
      }
    }
  } else {
    // An editor of any other type writes nothing.
    return;
  }
  const QVariant old = index.data(RawValueRole);
  // Nothing is written when both values are NULL, or when they compare equal and hold the same
  // variant type. A text number equal to a stored double therefore is still written.
  if (isNullVariant(old) && isNullVariant(value)) return;
  if (!isNullVariant(old) && !isNullVariant(value) && compareValues(old, value, col.fieldType) == 0 &&
      old.typeId() == value.typeId())
    return;
  model->setData(index, value, Qt::EditRole);
}

void GridDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                        const QModelIndex& index) const {
  if (qobject_cast<QPlainTextEdit*>(editor)) {
    QRect r = option.rect;
    // Memo editors get at least five text lines plus 8 pixels of height and 240 pixels of width.
    // Example: a 20-pixel cell with a 15-pixel font line grows to 83 pixels.
    r.setHeight(std::max(r.height(), option.fontMetrics.height() * 5 + 8));
    r.setWidth(std::max(r.width(), 240));
    if (QWidget* parent = editor->parentWidget()) {
      const QRect area = parent->rect();
      // The editor is moved up and left to stay inside its parent, then clipped to it.
      if (r.bottom() > area.bottom()) r.moveBottom(area.bottom());
      if (r.right() > area.right()) r.moveRight(area.right());
      r = r.intersected(area);
    }
    editor->setGeometry(r);
    return;
  }
  QStyledItemDelegate::updateEditorGeometry(editor, option, index);
}

// Handles only Return and Enter pressed in memo editors. When the column's wantReturns and the
// Ctrl key differ, the key passes on to the text edit. When both are set, a line break is inserted
// here. When neither is set, the text is committed and the editor closed.
bool GridDelegate::eventFilter(QObject* object, QEvent* event) {
  auto* memo = qobject_cast<QPlainTextEdit*>(object);
  if (memo && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      const bool wantReturns = memo->property("qmWantReturns").toBool();
      const bool ctrl = key->modifiers() & Qt::ControlModifier;
      if (wantReturns != ctrl) return false;  // a new line in the text
      if (ctrl) {                             // Ctrl+Enter: a new line where Enter commits
        memo->insertPlainText(QStringLiteral("\n"));
        return true;
      }
      // commitData comes before closeEditor so the text reaches setModelData before the editor
      // goes away.
      emit commitData(memo);
      emit closeEditor(memo, QAbstractItemDelegate::NoHint);
      return true;
    }
  }
  return QStyledItemDelegate::eventFilter(object, event);
}

// ---------------------------------------------------------------- BlobViewer

BlobViewer::BlobViewer(const QByteArray& data, bool readOnly, QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Large object"));
  auto* layout = new QVBoxLayout(this);
  // Page 0 is the scrolling image label and page 1 the read-only text view; display switches
  // between them.
  pages_ = new QStackedWidget(this);
  auto* scroll = new QScrollArea(pages_);
  image_ = new QLabel(scroll);
  image_->setAlignment(Qt::AlignCenter);
  scroll->setWidget(image_);
  scroll->setWidgetResizable(true);
  text_ = new QPlainTextEdit(pages_);
  text_->setReadOnly(true);
  text_->setLineWrapMode(QPlainTextEdit::NoWrap);
  pages_->addWidget(scroll);
  pages_->addWidget(text_);
  layout->addWidget(pages_);
  auto* buttons = new QDialogButtonBox(this);
  QPushButton* loadButton = buttons->addButton(QStringLiteral("&Load..."), QDialogButtonBox::ActionRole);
  QPushButton* saveButton = buttons->addButton(QStringLiteral("&Save..."), QDialogButtonBox::ActionRole);
  QPushButton* copyButton = buttons->addButton(QStringLiteral("&Copy"), QDialogButtonBox::ActionRole);
  QPushButton* clearButton = buttons->addButton(QStringLiteral("C&lear"), QDialogButtonBox::ActionRole);
  buttons->addButton(QDialogButtonBox::Ok);
  buttons->addButton(QDialogButtonBox::Cancel);
  // A read-only viewer still offers Save and Copy; Load and Clear, the two actions that change the
  // data, are disabled.
  loadButton->setEnabled(!readOnly);
  clearButton->setEnabled(!readOnly);
  connect(loadButton, &QPushButton::clicked, this, [this] { load(); });
  connect(saveButton, &QPushButton::clicked, this, [this] { save(); });
  connect(copyButton, &QPushButton::clicked, this, [this] { copy(); });
  connect(clearButton, &QPushButton::clicked, this, [this] { clear(); });
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  resize(480, 360);
  // Runs last, once both pages exist.
  display(data);
}

// Fewer than 4 bytes never count as a picture. The reader is given no format, so only the content
// decides.
bool BlobViewer::looksLikePicture(const QByteArray& data) {
  if (data.size() < 4) return false;
  QBuffer buffer;
  buffer.setData(data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  return reader.canRead();
}

// Sixteen bytes per line: an 8-digit hex offset, the bytes as uppercase hex pairs, then the
// printable ASCII characters with '.' for any other byte. A short last line is padded with blanks
// so its ASCII part lines up. Example: 20 bytes give lines at offsets 00000000 and 00000010, the
// second with 12 blank slots. Empty data gives an empty string.
QString BlobViewer::hexDump(const QByteArray& data) {
  QString out;
  for (qsizetype i = 0; i < data.size(); i += 16) {
    QString hex, ascii;
    for (qsizetype j = i; j < i + 16; ++j) {
      if (j < data.size()) {
        const auto b = static_cast<unsigned char>(data[j]);
        hex += QStringLiteral("%1 ").arg(b, 2, 16, QLatin1Char('0')).toUpper();
        ascii += (b >= 32 && b < 127) ? QChar(b) : QLatin1Char('.');
      } else {
        hex += QStringLiteral("   ");
      }
    }
    // The offset stays lowercase because toUpper applies only to the byte pairs.
    out += QStringLiteral("%1  %2 %3\n").arg(i, 8, 16, QLatin1Char('0')).arg(hex, ascii);
  }
  return out;
}

// data_ and picture_ set here are what save, copy and shownText read later.
void BlobViewer::display(const QByteArray& data) {
  data_ = data;
  picture_ = looksLikePicture(data);
  if (picture_) {
    QImage img;
    img.loadFromData(data);
    image_->setPixmap(QPixmap::fromImage(img));
    pages_->setCurrentIndex(0);
    return;
  }
  // Text when it decodes cleanly, hex otherwise.
  auto toUtf16 = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString text = toUtf16(data);
  bool plain = !toUtf16.hasError();
  // Control characters other than newline, carriage return and tab also force the hex view, so
  // binary data that happens to be valid UTF-8 is still dumped.
  for (const QChar ch : text)
    if (ch.unicode() < 32 && ch != QLatin1Char('\n') && ch != QLatin1Char('\r') && ch != QLatin1Char('\t')) {
      plain = false;
      break;
    }
  text_->setPlainText(plain ? text : hexDump(data));
  pages_->setCurrentIndex(1);
}

QString BlobViewer::shownText() const { return picture_ ? QString() : text_->toPlainText(); }

// A cancelled chooser returns false with the data untouched, and a file that cannot be opened
// shows an error. Only a successful load sets changed_.
bool BlobViewer::load() {
  const QString path = OpenFileDialog(this, QStringLiteral("Load"), {}, QStringLiteral("All files (*)"));
  if (path.isEmpty()) return false;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    ShowError(QStringLiteral("Cannot open file \"%1\". %2").arg(path, file.errorString()));
    return false;
  }
  display(file.readAll());
  changed_ = true;
  return true;
}

// Writes the stored bytes, not the shown text, through WriteFileAtomically.
bool BlobViewer::save() {
  const QString path = SaveFileDialog(this, QStringLiteral("Save"), {}, QStringLiteral("All files (*)"));
  if (path.isEmpty()) return false;
  QString error;
  if (WriteFileAtomically(path, data_, &error)) return true;
  ShowError(QStringLiteral("Cannot create file \"%1\". %2").arg(path, error));
  return false;
}

// Pictures are decoded again from data_ for the clipboard; other data copies the shown text, which
// is the hex dump when the bytes were not text.
void BlobViewer::copy() {
  if (picture_) {
    QImage img;
    img.loadFromData(data_);
    QApplication::clipboard()->setImage(img);
  } else {
    QApplication::clipboard()->setText(text_->toPlainText());
  }
}

// Leaves data_ empty, shows an empty text page and marks the data as changed.
void BlobViewer::clear() {
  display(QByteArray());
  changed_ = true;
}

}  // namespace qm::grid
