#include "platform/syn/SynEdit.h"

#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QTimer>
#include <QUrl>
#include <algorithm>

#include "platform/files/AtomicFile.h"
#include "platform/syn/SynEditProps.h"
#include "platform/syn/SynHighlighterSQL.h"

namespace qm {

namespace {

// Marker numbers: glyphs 8..11, backgrounds 12..15 (a higher number draws on
// top); text colour indicators 20..23.
constexpr int kGlyphMarker0 = 8;
constexpr int kBackMarker0 = 12;
constexpr int kTextIndicator0 = 20;
constexpr unsigned kGlyphMask = 0xFu << kGlyphMarker0;
constexpr int kLineNumberMargin = 0;
constexpr int kGlyphMargin = 1;
// Between the numbers and the glyphs, beside the right offset.
constexpr int kNumberPadding = 4;

int Utf8Len(QChar c) {
  const char16_t u = c.unicode();
  if (u < 0x80) return 1;
  if (u < 0x800) return 2;
  if (c.isHighSurrogate()) return 4;  // the pair's low half then counts 0
  if (c.isLowSurrogate()) return 0;
  return 3;
}

int BytesOfChars(const QString& s, int chars) {
  int bytes = 0;
  const int n = std::min<int>(chars, s.size());
  for (int i = 0; i < n; ++i) bytes += Utf8Len(s[i]);
  return bytes;
}

int CharsOfBytes(const QString& s, int bytes) {
  int b = 0, i = 0;
  while (i < s.size() && b < bytes) b += Utf8Len(s[i++]);
  while (i < s.size() && s[i].isLowSurrogate()) ++i;
  return i;
}

long BgrOf(const QColor& c) { return c.red() | (c.green() << 8) | (c.blue() << 16); }

}  // namespace

QFont DefaultEditorFont() {
  QFont f(QStringLiteral("Courier New"));
  f.setStyleHint(QFont::Monospace);
  f.setPixelSize(13);
  // Without Courier New the fixed system font stands in.
  if (!QFontDatabase::families().contains(f.family())) {
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // By the family it resolves to ("monospace" is only an alias), so that
    // the name shown and the name stored are the font the editor draws.
    fixed.setFamily(QFontInfo(fixed).family());
    fixed.setPixelSize(13);
    return fixed;
  }
  return f;
}

LineColors DefaultLineColors(LineMark kind) {
  switch (kind) {
    case LineMark::Breakpoint: return {Qt::white, QColor(0xFF, 0, 0)};
    case LineMark::RefusedBreakpoint: return {QColor(0, 0xFF, 0), QColor(0, 0x80, 0)};
    case LineMark::ExecutionPoint: return {Qt::white, QColor(0, 0, 0xFF)};
    case LineMark::ErrorLine: return {Qt::white, QColor(0x80, 0, 0)};
  }
  return {};
}

// ---- plug-ins

TSynEditPlugin::TSynEditPlugin(TSynEdit* editor) : editor_(editor) {
  if (editor_) editor_->plugins_.append(this);
}

TSynEditPlugin::~TSynEditPlugin() {
  if (editor_) editor_->plugins_.removeOne(this);
}

// ---- editor

TSynEdit::TSynEdit(QWidget* parent) : QsciScintilla(parent) {
  setUtf8(true);
  setEolMode(EolUnix);
  setAutoIndent(true);
  options_ = SynOpt::AutoIndent | SynOpt::DropFiles;
  setTabWidth(4);
  font_ = DefaultEditorFont();
  SetEditorFont(font_);
  setMarginType(kLineNumberMargin, NumberMargin);
  setMarginType(kGlyphMargin, SymbolMargin);
  setMarginMarkerMask(kLineNumberMargin, 0);
  setMarginMarkerMask(kGlyphMargin, kGlyphMask);
  setMarginSensitivity(kGlyphMargin, true);
  setMarginSensitivity(kLineNumberMargin, true);
  for (int k = 0; k < kLineMarkKinds; ++k) {
    const auto kind = static_cast<LineMark>(k);
    markColors_[k] = DefaultLineColors(kind);
    const MarkerSymbol sym = kind == LineMark::ExecutionPoint ? RightArrow
                             : kind == LineMark::ErrorLine    ? SmallRectangle
                                                              : Circle;
    markerDefine(sym, kGlyphMarker0 + k);
    markerDefine(Background, kBackMarker0 + k);
    SetLineMarkColors(kind, markColors_[k]);
    SendScintilla(SCI_INDICSETSTYLE, kTextIndicator0 + k, long(INDIC_TEXTFORE));
  }
  updateGutter();
  SetMaxLeftChar(maxLeftChar_);
  setAcceptDrops(true);
  viewport()->setAcceptDrops(true);

  connect(this, &QsciScintillaBase::SCN_MODIFIED, this, &TSynEdit::onModified);
  connect(this, &QsciScintillaBase::SCN_UPDATEUI, this, [this](int) { scheduleStatus(); });
  connect(this, &QsciScintilla::modificationChanged, this, [this](bool) { scheduleStatus(); });
  connect(this, &QsciScintilla::cursorPositionChanged, this, [this](int, int) { scheduleStatus(); });
  connect(this, &QsciScintilla::selectionChanged, this, [this] { scheduleStatus(); });
  connect(this, &QsciScintilla::marginClicked, this,
          [this](int margin, int line, Qt::KeyboardModifiers) { emit GutterClick(line + 1); });
}

TSynEdit::~TSynEdit() {
  // Plug-ins die with their editor; they must not reach back into it.
  const auto plugins = plugins_;
  plugins_.clear();
  for (TSynEditPlugin* p : plugins) {
    p->editor_ = nullptr;
    delete p;
  }
}

QString TSynEdit::lineWithoutBreak(int line) const {
  QString t = text(line);
  while (!t.isEmpty() && (t.endsWith(u'\n') || t.endsWith(u'\r'))) t.chop(1);
  return t;
}

void TSynEdit::SetText(const QString& t) { setText(t); }

QStringList TSynEdit::Lines() const {
  QStringList out;
  const int n = lines();
  out.reserve(n);
  for (int i = 0; i < n; ++i) out.append(lineWithoutBreak(i));
  return out;
}

void TSynEdit::SetLines(const QStringList& ls) { setText(ls.join(LineBreakText(lineBreak_))); }

QString TSynEdit::LineText(int line) const {
  if (line < 0 || line >= lines()) return {};
  return lineWithoutBreak(line);
}

void TSynEdit::Clear() { clear(); }

long TSynEdit::PositionOf(int line, int index) const {
  line = std::clamp(line, 0, std::max(0, lines() - 1));
  const long start = const_cast<TSynEdit*>(this)->SendScintilla(SCI_POSITIONFROMLINE, line);
  const QString t = lineWithoutBreak(line);
  return start + BytesOfChars(t, std::max(0, index));
}

void TSynEdit::LineIndexOf(long position, int* line, int* index) const {
  auto* self = const_cast<TSynEdit*>(this);
  const int l = static_cast<int>(self->SendScintilla(SCI_LINEFROMPOSITION, position));
  const long start = self->SendScintilla(SCI_POSITIONFROMLINE, l);
  if (line) *line = l;
  if (index) *index = CharsOfBytes(lineWithoutBreak(l), static_cast<int>(position - start));
}

RowCol TSynEdit::CaretXY() const {
  int l = 0, i = 0;
  LineIndexOf(const_cast<TSynEdit*>(this)->SendScintilla(SCI_GETCURRENTPOS), &l, &i);
  return {i + 1, l + 1};
}

void TSynEdit::SetCaretXY(RowCol pos) {
  const long p = PositionOf(pos.Row - 1, pos.Column - 1);
  SendScintilla(SCI_GOTOPOS, p);
  scheduleStatus();
}

void TSynEdit::SetModified(bool m) {
  forcedModified_ = m;
  if (!m) setModified(false);
  scheduleStatus();
}

void TSynEdit::SetReadOnly(bool r) {
  setReadOnly(r);
  scheduleStatus();
}

void TSynEdit::SetInsertMode(bool insert) {
  setOverwriteMode(!insert);
  updateCaret();
  scheduleStatus();
}

void TSynEdit::scheduleStatus() {
  if (statusPending_) return;
  statusPending_ = true;
  QTimer::singleShot(0, this, [this] { checkStatus(); });
}

void TSynEdit::checkStatus() {
  statusPending_ = false;
  const RowCol caret = CaretXY();
  int changes = 0;
  if (caret.Column != lastCaret_.Column) changes |= SynStatus::CaretX;
  if (caret.Row != lastCaret_.Row) changes |= SynStatus::CaretY;
  if (InsertMode() != lastInsert_) {
    changes |= SynStatus::InsertMode;
    updateCaret();
  }
  if (ReadOnly() != lastReadOnly_) changes |= SynStatus::ReadOnly;
  if (Modified() != lastModified_) changes |= SynStatus::Modified;
  if (SelAvail() != lastSel_ || (SelAvail() && (changes & (SynStatus::CaretX | SynStatus::CaretY))))
    changes |= SynStatus::Selection;
  lastCaret_ = caret;
  lastInsert_ = InsertMode();
  lastReadOnly_ = ReadOnly();
  lastModified_ = Modified();
  lastSel_ = SelAvail();
  if (changes) emit StatusChange(changes);
}

void TSynEdit::StatusAll() {
  checkStatus();
  emit StatusChange(SynStatus::All);
}

RowCol TSynEdit::BlockBegin() const {
  int l = 0, i = 0;
  LineIndexOf(const_cast<TSynEdit*>(this)->SendScintilla(SCI_GETSELECTIONSTART), &l, &i);
  return {i + 1, l + 1};
}

RowCol TSynEdit::BlockEnd() const {
  int l = 0, i = 0;
  LineIndexOf(const_cast<TSynEdit*>(this)->SendScintilla(SCI_GETSELECTIONEND), &l, &i);
  return {i + 1, l + 1};
}

void TSynEdit::SetSelection(RowCol anchor, RowCol caret) {
  SendScintilla(SCI_SETSEL, PositionOf(anchor.Row - 1, anchor.Column - 1),
                PositionOf(caret.Row - 1, caret.Column - 1));
  scheduleStatus();
}

void TSynEdit::SetSelText(const QString& t) {
  if (hasSelectedText()) {
    replaceSelectedText(t);
    return;
  }
  const long at = SendScintilla(SCI_GETCURRENTPOS);
  insert(t);
  SendScintilla(SCI_GOTOPOS, at + long(t.toUtf8().size()));
}

void TSynEdit::ClearUndo() { SendScintilla(SCI_EMPTYUNDOBUFFER); }

void TSynEdit::BeginUpdate() {
  if (updateCount_++ == 0) {
    setUpdatesEnabled(false);
    SendScintilla(SCI_BEGINUNDOACTION);
  }
}

void TSynEdit::EndUpdate() {
  if (updateCount_ == 0) return;
  if (--updateCount_ == 0) {
    SendScintilla(SCI_ENDUNDOACTION);
    setUpdatesEnabled(true);
  }
}

QString TSynEdit::WordAtCursor() const { return WordAtRowCol(CaretXY()); }

bool TSynEdit::IsCodeAt(RowCol pos) const {
  const int line = pos.Row - 1;
  if (line < 0 || line >= LineCount()) return true;
  int state = SqlLineState::Normal;
  if (line > 0) {
    if (lexer_) {
      // The lexer keeps each line's end state once it has styled the line.
      SendScintilla(SCI_COLOURISE, 0L, PositionOf(line, 0));
      state = static_cast<int>(SendScintilla(SCI_GETLINESTATE, long(line - 1)));
    } else {
      static const SqlWordLists none;
      for (int l = 0; l < line; ++l) TokenizeSqlLine(LineText(l), state, none);
    }
  }
  return IsSqlCodeAt(LineText(line), state, pos.Column - 1);
}

QString TSynEdit::WordAtRowCol(RowCol pos) const { return WordAt(LineText(pos.Row - 1), pos.Column - 1); }

QPoint TSynEdit::RowColumnToPixels(RowCol pos) const {
  auto* self = const_cast<TSynEdit*>(this);
  const long p = PositionOf(pos.Row - 1, pos.Column - 1);
  return {static_cast<int>(self->SendScintilla(SCI_POINTXFROMPOSITION, 0, p)),
          static_cast<int>(self->SendScintilla(SCI_POINTYFROMPOSITION, 0, p))};
}

int TSynEdit::LineHeight() const {
  return static_cast<int>(const_cast<TSynEdit*>(this)->SendScintilla(SCI_TEXTHEIGHT, 0));
}

void TSynEdit::SetOptions(SynEditorOptions o) {
  options_ = o & SynOpt::All;
  setAutoIndent(o & SynOpt::AutoIndent);
  setIndentationsUseTabs(!(o & SynOpt::TabsToSpaces));
  SetMaxLeftChar(maxLeftChar_);
}

void TSynEdit::SetMaxLeftChar(int chars) {
  maxLeftChar_ = std::clamp(chars, 1, 16384);
  // Past the end of lines: scroll as wide as the longest allowed line.
  const int width = QFontMetrics(font_).horizontalAdvance(QLatin1Char('M'));
  SendScintilla(SCI_SETSCROLLWIDTHTRACKING, (options_ & SynOpt::ScrollPastEol) ? 0L : 1L);
  SendScintilla(SCI_SETSCROLLWIDTH, (options_ & SynOpt::ScrollPastEol) ? long(maxLeftChar_) * width : 1L);
}

// Scintilla sizes its styles in points; a pixel-sized font reaches it as
// size -1 and paints unreadably small.
QFont TSynEdit::styleFont() const {
  QFont f = font_;
  if (f.pixelSize() > 0) f.setPointSizeF(f.pixelSize() * 72.0 / std::max(1, logicalDpiY()));
  return f;
}

void TSynEdit::SetEditorFont(const QFont& f) {
  font_ = f;
  setFont(styleFont());
  if (lexer_) lexer_->SetBaseFont(styleFont());
  updateGutter();
}

// Held to the ranges the Editor Options dialog allows, also for values
// edited by hand in the settings.
void TSynEdit::SetTabWidth(int w) { setTabWidth(std::clamp(w, 1, 32)); }

void TSynEdit::SetMaxUndo(int n) { maxUndo_ = std::clamp(n, 0, 65535); }

void TSynEdit::SetRightEdge(int column) {
  column = std::clamp(column, 0, 1024);
  setEdgeColumn(column);
  setEdgeMode(column > 0 ? EdgeLine : EdgeNone);
}

void TSynEdit::SetSelectedColor(const QColor& foreground, const QColor& background) {
  selFore_ = foreground;
  selBack_ = background;
  // "None" is the system's highlight: Scintilla's own reset leaves the
  // selection without any colour, so it would not show at all.
  const QPalette pal = palette();
  setSelectionForegroundColor(foreground.isValid() ? foreground : pal.color(QPalette::HighlightedText));
  setSelectionBackgroundColor(background.isValid() ? background : pal.color(QPalette::Highlight));
}

void TSynEdit::SetExtraLineSpacing(int pixels) {
  extraSpacing_ = std::clamp(pixels, 0, 40);
  // Split between above and below, as the text keeps its middle.
  SendScintilla(SCI_SETEXTRAASCENT, long(extraSpacing_ / 2));
  SendScintilla(SCI_SETEXTRADESCENT, long(extraSpacing_ - extraSpacing_ / 2));
}

void TSynEdit::SetGutterVisible(bool v) {
  gutterVisible_ = v;
  updateGutter();
}

void TSynEdit::SetShowLineNumbers(bool v) {
  showLineNumbers_ = v;
  updateGutter();
}

void TSynEdit::SetGlyphWidth(int pixels) {
  glyphWidth_ = std::max(0, pixels);
  updateGutter();
}

int TSynEdit::GutterWidth() const { return marginWidth(kLineNumberMargin) + marginWidth(kGlyphMargin); }

int TSynEdit::gutterDigits() const {
  const auto* g = static_cast<const TSynGutter*>(GutterObject());
  int digits = g->DigitCount();
  if (g->AutoSize()) digits = std::max(digits, int(QString::number(std::max(1, lines())).size()));
  return digits;
}

void TSynEdit::updateGutter() {
  const auto* g = static_cast<const TSynGutter*>(GutterObject());
  QFont numbers = styleFont();
  if (!g->UseFontStyle()) {
    numbers.setBold(false);
    numbers.setItalic(false);
    numbers.setUnderline(false);
    numbers.setStrikeOut(false);
  }
  setMarginsFont(numbers);
  gutterDigits_ = gutterDigits();
  if (!gutterVisible_) {
    setMarginWidth(kLineNumberMargin, 0);
    setMarginWidth(kGlyphMargin, 0);
    return;
  }
  // The glyphs (breakpoints, the execution point) sit in the left offset.
  const int glyphs = std::max(glyphWidth_, g->LeftOffset());
  int numberWidth = 0;
  if (showLineNumbers_)
    numberWidth = QFontMetrics(numbers).horizontalAdvance(QString(gutterDigits_, QLatin1Char('0'))) +
                  g->RightOffset() + kNumberPadding;
  numberWidth = std::max(numberWidth, g->Width() - glyphs);
  setMarginLineNumbers(kLineNumberMargin, showLineNumbers_);
  setMarginWidth(kLineNumberMargin, numberWidth);
  setMarginWidth(kGlyphMargin, glyphs);
  // Scintilla has two margin cursors: its own (crDefault) and the arrow.
  const long cursor = g->Cursor().value == 0 ? SC_CURSORREVERSEARROW : SC_CURSORARROW;
  for (int margin : {kLineNumberMargin, kGlyphMargin})
    SendScintilla(SCI_SETMARGINCURSORN, long(margin), cursor);
}

void TSynEdit::SetInsertCaret(TSynEditCaretType c) {
  insertCaret_ = c;
  updateCaret();
}

void TSynEdit::SetOverwriteCaret(TSynEditCaretType c) {
  overwriteCaret_ = c;
  updateCaret();
}

void TSynEdit::updateCaret() {
  // Scintilla draws a line or a block: the half block and the horizontal
  // line come out as the nearest of the two.
  const TSynEditCaretType type = InsertMode() ? insertCaret_ : overwriteCaret_;
  const bool block = type == ctBlock || type == ctHalfBlock;
  SendScintilla(SCI_SETCARETSTYLE, long(block ? CARETSTYLE_BLOCK : CARETSTYLE_LINE));
}

TSynSQLSyn* TSynEdit::Highlighter() const { return highlighter_.data(); }

void TSynEdit::SetHighlighter(TSynSQLSyn* h) {
  if (h == highlighter_) return;
  highlighter_ = h;
  TSynSQLLexer* old = lexer_;
  lexer_ = nullptr;
  if (h) {
    lexer_ = new TSynSQLLexer(h, this);
    lexer_->SetBaseFont(styleFont());
    setLexer(lexer_);
  } else {
    setLexer(nullptr);
    setFont(styleFont());
  }
  delete old;
}

// ---- line marks

int TSynEdit::AddLineMark(int line, LineMark kind) {
  if (line < 1 || line > lines()) return -1;
  const int k = static_cast<int>(kind);
  const int glyph = markerAdd(line - 1, kGlyphMarker0 + k);
  const int back = markerAdd(line - 1, kBackMarker0 + k);
  if (glyph < 0) return -1;
  markPairs_.insert(glyph, back);
  refreshLineColors();
  return glyph;
}

void TSynEdit::RemoveLineMark(int handle) {
  auto it = markPairs_.find(handle);
  if (it == markPairs_.end()) return;
  markerDeleteHandle(it.value());
  markerDeleteHandle(handle);
  markPairs_.erase(it);
  refreshLineColors();
}

int TSynEdit::LineOfMark(int handle) const {
  if (!markPairs_.contains(handle)) return -1;
  const int l = markerLine(handle);
  return l < 0 ? -1 : l + 1;
}

void TSynEdit::ClearLineMarks(LineMark kind) {
  const int k = static_cast<int>(kind);
  markerDeleteAll(kGlyphMarker0 + k);
  markerDeleteAll(kBackMarker0 + k);
  for (auto it = markPairs_.begin(); it != markPairs_.end();) {
    if (markerLine(it.key()) < 0)
      it = markPairs_.erase(it);
    else
      ++it;
  }
  refreshLineColors();
}

void TSynEdit::ClearAllLineMarks() {
  // line marks are the only markers: one pass over the lines
  markerDeleteAll(-1);
  markPairs_.clear();
  refreshLineColors();
}

QList<LineMark> TSynEdit::LineMarksAt(int line) const {
  QList<LineMark> out;
  if (line < 1 || line > lines()) return out;
  const unsigned mask = markersAtLine(line - 1);
  for (int k = 0; k < kLineMarkKinds; ++k)
    if (mask & (1u << (kGlyphMarker0 + k))) out.append(static_cast<LineMark>(k));
  return out;
}

std::optional<LineColors> TSynEdit::SpecialLineColors(int line) const {
  const auto marks = LineMarksAt(line);
  if (marks.isEmpty()) return std::nullopt;
  return markColors_[static_cast<int>(marks.last())];
}

void TSynEdit::SetLineMarkColors(LineMark kind, const LineColors& c) {
  const int k = static_cast<int>(kind);
  markColors_[k] = c;
  setMarkerBackgroundColor(c.background, kBackMarker0 + k);
  setMarkerBackgroundColor(c.background, kGlyphMarker0 + k);
  setMarkerForegroundColor(c.foreground, kGlyphMarker0 + k);
  SendScintilla(SCI_INDICSETFORE, kTextIndicator0 + k, BgrOf(c.foreground));
}

void TSynEdit::SetLineMarkGlyph(LineMark kind, const QPixmap& glyph) {
  markerDefine(glyph, kGlyphMarker0 + static_cast<int>(kind));
}

void TSynEdit::scheduleLineColors() {
  if (lineColorsPending_ || markPairs_.isEmpty()) return;
  lineColorsPending_ = true;
  QTimer::singleShot(0, this, [this] { refreshLineColors(); });
}

void TSynEdit::refreshLineColors() {
  // Markers cannot colour text: the winning mark of each line sets a text
  // colour indicator over it. Rebuilt from the markers, which follow edits.
  lineColorsPending_ = false;
  // clearing walks the whole text: only when something was coloured
  if (lineColorsFilled_) {
    const long length = SendScintilla(SCI_GETLENGTH);
    for (int k = 0; k < kLineMarkKinds; ++k) {
      SendScintilla(SCI_SETINDICATORCURRENT, kTextIndicator0 + k);
      SendScintilla(SCI_INDICATORCLEARRANGE, 0L, length);
    }
    lineColorsFilled_ = false;
  }
  int line = markerFindNext(0, kGlyphMask);
  while (line >= 0) {
    const auto marks = LineMarksAt(line + 1);
    if (!marks.isEmpty()) {
      const long from = SendScintilla(SCI_POSITIONFROMLINE, line);
      const long to = SendScintilla(SCI_GETLINEENDPOSITION, line);
      SendScintilla(SCI_SETINDICATORCURRENT, kTextIndicator0 + static_cast<int>(marks.last()));
      if (to > from) {
        SendScintilla(SCI_INDICATORFILLRANGE, from, to - from);
        lineColorsFilled_ = true;
      }
    }
    line = markerFindNext(line + 1, kGlyphMask);
  }
}

// ---- notifications

void TSynEdit::onModified(int position, int type, const char*, int, int linesAdded, int, int, int, int, int) {
  if (!(type & (SC_MOD_INSERTTEXT | SC_MOD_DELETETEXT))) return;
  scheduleLineColors();
  scheduleStatus();
  if (linesAdded == 0) return;
  if (gutterDigits_ != gutterDigits()) updateGutter();
  const int line = static_cast<int>(SendScintilla(SCI_LINEFROMPOSITION, long(position)));
  const bool atLineStart = SendScintilla(SCI_POSITIONFROMLINE, long(line)) == position;
  if (linesAdded > 0) {
    const int first = atLineStart ? line + 1 : line + 2;
    for (TSynEditPlugin* p : QList<TSynEditPlugin*>(plugins_)) p->LinesInserted(first, linesAdded);
    emit LinesInserted(first, linesAdded);
  } else {
    const int first = atLineStart ? line : line + 1;
    for (TSynEditPlugin* p : QList<TSynEditPlugin*>(plugins_)) p->LinesDeleted(first, -linesAdded);
    emit LinesDeleted(first, -linesAdded);
  }
}

// Scintilla styles what it paints in the middle of its paint, after it has
// made its margin's pixmaps and before it checks them: a view setting
// changed by whatever styling runs (a style's look, an indicator's kind, a
// marker's definition) drops them there, and Scintilla aborts the program.
// Styled first, the lines shown leave its paint nothing to style.
void TSynEdit::styleShownLines() {
  if (!lexer_) return;
  const long styled = SendScintilla(SCI_GETENDSTYLED);
  const long length = SendScintilla(SCI_GETLENGTH);
  if (styled >= length) return;
  const long lastShown = SendScintilla(SCI_GETFIRSTVISIBLELINE) + SendScintilla(SCI_LINESONSCREEN) + 1;
  const long lineAfter = SendScintilla(SCI_DOCLINEFROMVISIBLE, lastShown) + 1;
  const long end = lineAfter < lines() ? SendScintilla(SCI_POSITIONFROMLINE, lineAfter) : length;
  if (styled < end) SendScintilla(SCI_COLOURISE, styled, end);
}

void TSynEdit::paintEvent(QPaintEvent* e) {
  styleShownLines();
  QsciScintilla::paintEvent(e);
  if (plugins_.isEmpty()) return;
  QPainter painter(viewport());
  const int first = firstVisibleLine() + 1;
  const int last = std::min(lines(), first + static_cast<int>(SendScintilla(SCI_LINESONSCREEN)));
  for (TSynEditPlugin* p : QList<TSynEditPlugin*>(plugins_)) p->AfterPaint(painter, e->rect(), first, last);
}

void TSynEdit::resizeEvent(QResizeEvent* e) {
  // A pane that shrinks (an error list opening below it) keeps the caret
  // in view when it was in view: a caret just placed on an error stays
  // visible after the list took its room.
  const int lineHeight = LineHeight();
  const int frame = height() - viewport()->height();
  const int oldRows =
      lineHeight > 0 && e->oldSize().height() > frame ? (e->oldSize().height() - frame) / lineHeight : 0;
  const int first = firstVisibleLine();
  const int caret = CaretY() - 1;
  const bool caretShown = caret >= first && caret < first + oldRows;
  QsciScintilla::resizeEvent(e);
  if (caretShown) ensureCursorVisible();
}

// The first action of the editor's window or the windows around it (the
// main window) that carries the key; null when none does.
QAction* TSynEdit::windowActionFor(const QKeyEvent* key) const {
  const QKeySequence pressed(QKeyCombination(key->modifiers() & ~Qt::KeypadModifier, Qt::Key(key->key())));
  for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
    for (QAction* a : w->actions())
      if (a->shortcuts().contains(pressed)) return a;
    if (w->isWindow()) break;
  }
  return nullptr;
}

bool TSynEdit::event(QEvent* e) {
  if (e->type() == QEvent::ShortcutOverride) {
    if (windowActionFor(static_cast<QKeyEvent*>(e))) {
      e->ignore();  // the shortcut map then gives the key to the action
      return true;
    }
  }
  return QsciScintilla::event(e);
}

void TSynEdit::keyPressEvent(QKeyEvent* e) {
  // A key of a window action arrives here only while that action is
  // disabled: it then does nothing, rather than the editor's own command.
  if (windowActionFor(e)) {
    e->accept();
    return;
  }
  if (!wantTabs_ && (e->key() == Qt::Key_Tab || e->key() == Qt::Key_Backtab) &&
      !(e->modifiers() & Qt::ControlModifier)) {
    focusNextPrevChild(e->key() == Qt::Key_Tab);
    return;
  }
  QsciScintilla::keyPressEvent(e);
  // Keys such as Insert change the state without touching text or caret.
  scheduleStatus();
}

void TSynEdit::dragEnterEvent(QDragEnterEvent* e) {
  if ((options_ & SynOpt::DropFiles) && e->mimeData()->hasUrls()) {
    e->acceptProposedAction();
    return;
  }
  QsciScintilla::dragEnterEvent(e);
}

void TSynEdit::dragMoveEvent(QDragMoveEvent* e) {
  if ((options_ & SynOpt::DropFiles) && e->mimeData()->hasUrls()) {
    e->acceptProposedAction();
    return;
  }
  QsciScintilla::dragMoveEvent(e);
}

void TSynEdit::dropEvent(QDropEvent* e) {
  if ((options_ & SynOpt::DropFiles) && e->mimeData()->hasUrls()) {
    QStringList paths;
    for (const QUrl& u : e->mimeData()->urls())
      if (u.isLocalFile()) paths.append(u.toLocalFile());
    e->acceptProposedAction();
    if (!paths.isEmpty()) emit DropFiles(paths);
    return;
  }
  QsciScintilla::dropEvent(e);
}

// ---- search

int TSynEdit::SearchReplace(const QString& search, const QString& replace, SearchOptions options) {
  // The text as the editor holds it, every line break one LF.
  // Read in place: a copy of a long text costs as much as the search.
  const auto* utf8 = reinterpret_cast<const char*>(SendScintilla(SCI_GETCHARACTERPOINTER));
  QString shown = QString::fromUtf8(utf8, SendScintilla(SCI_GETLENGTH));
  if (shown.contains(u'\r')) {
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shown.replace(u'\r', u'\n');
  }
  LineTable table = LineTable::OfText(shown);
  auto flatOf = [&](RowCol rc) { return table.offsetOf(rc.Row - 1, rc.Column - 1); };

  SearchDocument doc;
  doc.text = shown;
  doc.selStart = flatOf(BlockBegin());
  doc.selEnd = flatOf(BlockEnd());
  doc.caret = flatOf(CaretXY());

  const bool backwards = options & SearchOpt::Backwards;
  const bool breaks = search.contains(u'\n') || replace.contains(u'\n');
  auto positionOf = [&](int flat) {
    const int l = table.lineOf(flat);
    return PositionOf(l, flat - table.lineStart(l));
  };

  // Replacements the editor does not show yet, as the run handed them out:
  // forward, each position counts the replacements before it; backwards,
  // they lie after it. The editor gets them when it must show the text (a
  // question, the run's end), last first, so every position still holds.
  std::vector<std::pair<TextMatch, QString>> pending;
  auto flush = [&](const QString* result) {
    if (pending.empty()) return;
    struct Span {
      int start, end;
      const QString* with;
    };
    std::vector<Span> spans;
    spans.reserve(pending.size());
    int shift = 0;
    for (const auto& [m, with] : pending) {
      const int start = backwards ? m.start : m.start - shift;
      spans.push_back({start, start + m.length, &with});
      shift += static_cast<int>(with.size()) - m.length;
    }
    if (backwards) std::reverse(spans.begin(), spans.end());
    auto bytePosition = [&](int flat) {
      const int l = table.lineOf(flat);
      const int from = table.lineStart(l);
      int bytes = 0;
      for (QChar c : QStringView(shown).mid(from, flat - from)) bytes += Utf8Len(c);
      return SendScintilla(SCI_POSITIONFROMLINE, long(l)) + bytes;
    };
    // Without line breaks the lines stay the lines they were, and nobody
    // needs a notice of each change (every notice counts the characters
    // from the document's start): one notice follows for them all.
    const long mask = SendScintilla(SCI_GETMODEVENTMASK);
    if (!breaks) SendScintilla(SCI_SETMODEVENTMASK, 0L);
    const QString* lastWith = nullptr;
    QByteArray bytes;
    auto bytesOf = [&](const Span& sp) -> const QByteArray& {
      if (sp.with != lastWith && (!lastWith || *sp.with != *lastWith)) {
        QString with = *sp.with;
        if (breaks) with.replace(u'\n', LineBreakText(lineBreak_));
        bytes = with.toUtf8();
      }
      lastWith = sp.with;
      return bytes;
    };
    auto replaceAt = [&](long from, long to, const QByteArray& with) {
      SendScintilla(SCI_SETTARGETRANGE, from, to);
      SendScintilla(SCI_REPLACETARGET, long(with.size()), with.constData());
    };
    if (!breaks) {
      // In order; a line's earlier replacements shift the later ones.
      int line = -1;
      long shiftInLine = 0;
      for (const Span& sp : spans) {
        const int l = table.lineOf(sp.start);
        if (l != line) line = l, shiftInLine = 0;
        const long from = bytePosition(sp.start) + shiftInLine;
        const long to = bytePosition(sp.end) + shiftInLine;
        const QByteArray& with = bytesOf(sp);
        replaceAt(from, to, with);
        shiftInLine += with.size() - (to - from);
      }
    } else {
      // Last first: lines come and go after each position only.
      for (auto sp = spans.crbegin(); sp != spans.crend(); ++sp)
        replaceAt(bytePosition(sp->start), bytePosition(sp->end), bytesOf(*sp));
    }
    if (!breaks) {
      SendScintilla(SCI_SETMODEVENTMASK, mask);
      scheduleLineColors();
      scheduleStatus();
      emit textChanged();
    }
    // The text the editor now holds: the run's own at its end.
    if (result) {
      pending.clear();
      shown = *result;
      table = LineTable::OfText(shown);
      return;
    }
    QString next;
    next.reserve(shown.size() + std::max(0, backwards ? -shift : shift));
    int copied = 0;
    for (const Span& sp : spans) {
      next.append(QStringView(shown).mid(copied, sp.start - copied));
      next.append(*sp.with);
      copied = sp.end;
    }
    next.append(QStringView(shown).mid(copied));
    shown = std::move(next);
    table = LineTable::OfText(shown);
    pending.clear();
  };

  ConfirmReplaceFn confirm = [&](const TextMatch& m) {
    flush(nullptr);
    SendScintilla(SCI_SETSEL, positionOf(m.start), positionOf(m.end()));
    const int l = table.lineOf(m.start);
    ReplaceAction action = ReplaceAction::Replace;
    if (OnReplaceText) OnReplaceText(this, search, replace, l + 1, m.start - table.lineStart(l) + 1, action);
    return action;
  };
  ReplacedFn replaced = [&](const TextMatch& m, const QString& with) { pending.emplace_back(m, with); };

  SendScintilla(SCI_BEGINUNDOACTION);
  const int found = qm::SearchReplace(doc, search, replace, options, confirm, replaced);
  flush(&doc.text);
  SendScintilla(SCI_ENDUNDOACTION);
  if (found > 0) {
    const long anchor = positionOf(doc.caret == doc.selStart ? doc.selEnd : doc.selStart);
    SendScintilla(SCI_SETSEL, anchor, positionOf(doc.caret));
    scheduleStatus();
  }
  return found;
}

// ---- line store

void TSynEdit::SetDocumentLineBreak(LineBreak lb) {
  lineBreak_ = lb;
  setEolMode(lb == LineBreak::CRLF ? EolWindows : lb == LineBreak::CR ? EolMac : EolUnix);
}

void TSynEdit::UseLfUnlessLoaded() {
  if (!loaded_) SetDocumentLineBreak(LineBreak::LF);
}

namespace {
// One name for a file however the path reaches it.
QString fileKey(const QString& path) {
  const QFileInfo fi(path);
  const QString canonical = fi.canonicalFilePath();
  return canonical.isEmpty() ? fi.absoluteFilePath() : canonical;
}
}  // namespace

bool TSynEdit::LoadFromFile(const QString& path, QString* error) {
  DecodedText d;
  if (!ReadTextFile(path, d, error)) return false;
  encoding_ = d.encoding;
  SetDocumentLineBreak(d.lineBreak);
  loaded_ = true;
  // Filling a read-only editor needs it writable for a moment.
  const bool wasReadOnly = isReadOnly();
  setReadOnly(false);
  setText(d.lines.join(LineBreakText(d.lineBreak)));
  // A text that is not the file's whole content can only be looked at.
  loadProblem_ = d.problem;
  loadedPath_ = fileKey(path);
  if (!loadProblem_.isEmpty()) {
    readOnlyForLoad_ = readOnlyForLoad_ || !wasReadOnly;
    setReadOnly(true);
  } else {
    setReadOnly(wasReadOnly && !readOnlyForLoad_);
    readOnlyForLoad_ = false;
  }
  // A freshly read file is unchanged and its reading is not an edit to undo.
  ClearUndo();
  forcedModified_ = false;
  setModified(false);
  scheduleStatus();
  return true;
}

bool TSynEdit::SaveToFile(const QString& path, QString* error) {
  if (!loadProblem_.isEmpty() && fileKey(path) == loadedPath_) {
    if (error)
      *error = QStringLiteral("The text shown is not the file's whole content: ") + loadProblem_ + u'.';
    return false;
  }
  QStringList ls = Lines();
  if (options_ & SynOpt::TrimTrailingSpaces) {
    for (QString& l : ls) {
      qsizetype n = l.size();
      while (n > 0 && (l[n - 1] == u' ' || l[n - 1] == u'\t')) --n;
      l.truncate(n);
    }
  }
  // Written whole or not at all: a failed save leaves the old file intact.
  return WriteFileAtomically(path, EncodeText(ls, lineBreak_, encoding_), error);
}

// ---- memo

void TSynMemo::SetSelStart(int index) { SetSelStartAt(CharIndexToRowCol(index)); }

void TSynMemo::SetSelStartAt(RowCol rc) {
  // Let the editor clamp the position, then collapse the selection there.
  const int row = std::clamp(rc.Row, 1, std::max(1, LineCount()));
  const int len = static_cast<int>(LineText(row - 1).size());
  const int col = rc.Row > LineCount() ? len + 1 : std::clamp(rc.Column, 1, len + 1);
  SetCaretXY({col, row});
}

}  // namespace qm
