/*
 * Turns the parameter hint's tagged text into rich text for a floating label and keeps the
 * parameter under the caret in bold. BoldParameter strips the old bold marks and bolds parameter n
 * of each "(...)" group through boldGroup; HintRichText escapes the text and turns the marks into
 * styled spans; HintInsertText and HintGeometry serve Enter and placement. THintFormat keeps the
 * tagged text in text_ and the "(" column in startCol_: ShowHint sets both, so it must come before
 * SetActualParam, and each of them restarts the single-shot timer that hides the window.
 */
#include "editors/HintFormatWindow.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <QToolTip>
#include <algorithm>
#include <cmath>

#include "dictionary/DictText.h"
#include "platform/syn/SynCompletionProposal.h"
#include "platform/syn/SynEdit.h"

namespace qm {

namespace {

// A colour name from the text goes into a style attribute: letters, digits
// and "#" only, so that no text of the server's can add style or markup.
QString safeColour(const QString& name) {
  // "red;x:y" gives "redxy".
  QString out;
  for (QChar c : name)
    if (c.isLetterOrNumber() || c == u'#') out += c;
  return out;
}

// One group "(...)" with parameter n in bold.
QString boldGroup(QString group, int n) {
  // For "(a, b)" and n = 1 the first comma is at 2, so from = 3 and to is the ")" at 5, giving
  // "(a,<b> b</b>)"; n = 0 bolds from the group's start to the first comma, "<b>(a</b>, b)".
  int from = -1, to = -1;  // the bold range, `to` exclusive
  if (n == 0) {
    from = 0;
    to = static_cast<int>(group.indexOf(u','));
    if (to < 0) to = static_cast<int>(group.indexOf(u')'));
  } else {
    int comma = -1;
    for (int i = 0; i < n; ++i) {
      comma = static_cast<int>(group.indexOf(u',', comma + 1));
      if (comma < 0) return group;  // fewer parameters than commas typed
    }
    from = comma + 1;
    to = static_cast<int>(group.indexOf(u',', from));
    if (to < 0) to = static_cast<int>(group.indexOf(u')', from));
  }
  // Reached when n = 0 and the group holds neither a comma nor a ")", so `to` is -1.
  if (to < from) return group;
  group.insert(to, QStringLiteral("</b>"));
  group.insert(from, QStringLiteral("<b>"));
  // Bold starts on the line the parameter is on, never at a line end.
  for (const char* br : {"\r\n", "\n"}) {
    const QString lineBreak = QString::fromLatin1(br);
    // "<b> \nx" becomes "\n<b>x": the blank before the break is dropped with it.
    group.replace(QStringLiteral("<b> ") + lineBreak, lineBreak + QStringLiteral("<b>"));
    group.replace(QStringLiteral("<b>") + lineBreak, lineBreak + QStringLiteral("<b>"));
  }
  return group;
}

}  // namespace

// Only "<b>", "</b>" and "<c:...>" are read as marks, without regard to case; any other "<...>",
// or a "<" with no ">" after it, stays as literal, escaped text. "<c:>" clears the colour.
QString HintRichText(const QString& text) {
  // The last line's break ends the text; it adds no empty line.
  QString tagged = text;
  while (tagged.endsWith(u'\n') || tagged.endsWith(u'\r')) tagged.chop(1);
  QString html = QStringLiteral("<div style=\"white-space:pre-wrap\">");
  bool bold = false;
  QString colour;
  QString run;
  auto flush = [&] {
    if (run.isEmpty()) return;
    QString style;
    if (bold) style += QStringLiteral("font-weight:bold;");
    if (!colour.isEmpty()) style += QStringLiteral("color:") + colour + u';';
    QString escaped = run.toHtmlEscaped();
    // The pair is replaced first so that CR LF gives one "<br>", not two.
    escaped.replace(QStringLiteral("\r\n"), QStringLiteral("<br>"));
    escaped.replace(u'\n', QStringLiteral("<br>"));
    escaped.replace(u'\r', QStringLiteral("<br>"));
    html += style.isEmpty() ? escaped
                            : QStringLiteral("<span style=\"") + style + QStringLiteral("\">") + escaped +
                                  QStringLiteral("</span>");
    run.clear();
  };
  for (qsizetype i = 0; i < tagged.size();) {
    if (tagged[i] == u'<') {
      const qsizetype close = tagged.indexOf(u'>', i);
      if (close > i) {
        const QString tag = tagged.mid(i + 1, close - i - 1);
        const bool isBold = tag.compare(QLatin1String("b"), Qt::CaseInsensitive) == 0;
        const bool isEnd = tag.compare(QLatin1String("/b"), Qt::CaseInsensitive) == 0;
        const bool isColour = tag.startsWith(QLatin1String("c:"), Qt::CaseInsensitive);
        if (isBold || isEnd || isColour) {
          flush();
          if (isColour)
            colour = safeColour(tag.mid(2));
          else
            bold = isBold;
          i = close + 1;
          continue;
        }
      }
    }
    run += tagged[i++];
  }
  flush();
  return html + QStringLiteral("</div>");
}

QString BoldParameter(const QString& tagged, int n) {
  QString w = tagged;
  w.remove(QStringLiteral("<b>"), Qt::CaseInsensitive);
  w.remove(QStringLiteral("</b>"), Qt::CaseInsensitive);
  if (n < 0) return w;
  // The number of ")" bounds the number of groups; the loop also stops when no further "(" or ")"
  // is found.
  const qsizetype rounds = w.count(u')');
  qsizetype start = 0;
  for (qsizetype round = 0; round < rounds; ++round) {
    const qsizetype close = w.indexOf(u')', start);
    if (close < 0) break;
    // The first group runs from the text's start, so any routine name before its "(" is part of
    // it; for n = 0 the bold then starts at that name.
    const QString group = w.mid(start, close - start + 1);
    const QString bolded = boldGroup(group, n);
    w.replace(start, group.size(), bolded);
    // The next group: the next "(" after this one and its ")"; none ends
    // the work (starting over would bold the first groups twice).
    start = w.indexOf(u'(', start + bolded.size());
    if (start < 0) break;
  }
  return w;
}

QString HintInsertText(const QString& plain) {
  const qsizetype close = plain.indexOf(u')');
  // "(a IN NUMBER, b)\n(c)" gives "(a IN NUMBER, b)"; without any ")" the whole first line is
  // taken.
  QString list = close >= 0 ? plain.left(close + 1) : plain.section(u'\n', 0, 0);
  if (list.contains(QLatin1String("*not parameters*"), Qt::CaseInsensitive)) return QStringLiteral(")");
  list.remove(u'\r');
  list.remove(u'\n');
  // Breaks are removed with no blank put in their place.
  return list.startsWith(u'(') ? list.mid(1) : list;
}

QRect HintGeometry(QSize textSize, QPoint point, const QRect& screen) {
  // A 300-pixel text becomes 330 wide; on a screen from x 0 and 1920 wide, a point at x 1700 would
  // reach 2030, so the hint starts at 1590 instead. The height is kept.
  const int width = std::min(static_cast<int>(std::lround(textSize.width() * 1.1)), screen.width());
  const int right = screen.x() + screen.width();
  const int left = point.x() + width <= right ? point.x() : right - width;
  return {left, point.y(), width, textSize.height()};
}

THintFormat::THintFormat(QWidget* owner) : QLabel(owner, Qt::ToolTip | Qt::FramelessWindowHint) {
  setObjectName(QStringLiteral("HintWindow"));
  // A tool-tip window that neither activates nor takes the focus, so typing stays in the editor.
  setAttribute(Qt::WA_ShowWithoutActivating);
  setFocusPolicy(Qt::NoFocus);
  setPalette(QToolTip::palette());
  setFont(QToolTip::font());
  setAutoFillBackground(true);
  setFrameStyle(QFrame::Box | QFrame::Plain);
  setMargin(2);
  setTextFormat(Qt::RichText);
  setWordWrap(true);
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
  timer_ = new QTimer(this);
  timer_->setSingleShot(true);
  // The default idle time: one minute without an update hides the hint.
  timer_->setInterval(60000);
  connect(timer_, &QTimer::timeout, this, &THintFormat::Hide);
}

QString THintFormat::Text() const { return dict::StripTags(text_); }

void THintFormat::SetText(const QString& tagged) {
  text_ = tagged;
  QLabel::setText(HintRichText(text_));
}

int THintFormat::Interval() const { return timer_->interval(); }
void THintFormat::SetInterval(int ms) { timer_->setInterval(ms); }

bool THintFormat::Enabled() const { return isVisible(); }

// True shows the last text at its last place and restarts the idle timer.
void THintFormat::SetEnabled(bool on) {
  if (!on) {
    Hide();
    return;
  }
  show();
  timer_->start();
}

void THintFormat::Hide() {
  timer_->stop();
  hide();
}

void THintFormat::ShowHint(const QString& text, const QPoint& screenPoint, int startCol) {
  startCol_ = startCol;
  SetText(text);
  // The screen under the point, else the owner's screen, else the primary one; 800 x 600 only when
  // no screen is found at all.
  QScreen* screen = QGuiApplication::screenAt(screenPoint);
  if (!screen && parentWidget()) screen = parentWidget()->screen();
  if (!screen) screen = QGuiApplication::primaryScreen();
  const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 800, 600);
  // Margin and frame on both sides: a 2-pixel margin and a 1-pixel frame give 6.
  const int frame = 2 * (margin() + frameWidth());
  // Measured all bold, as the bold parameter may be any of them.
  QFont bold = font();
  bold.setBold(true);
  QString plain = Text();
  while (plain.endsWith(u'\n') || plain.endsWith(u'\r')) plain.chop(1);
  // The width is capped to the screen less the frame so long lines wrap; the very tall height
  // leaves the wrapped height unlimited.
  const QRect textRect =
      QFontMetrics(bold).boundingRect(QRect(0, 0, std::max(1, area.width() - frame), 1 << 20),
                                      Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, plain);
  const QRect at =
      HintGeometry(QSize(textRect.width() + frame, textRect.height() + frame), screenPoint, area);
  // Rich text may need a little more height than the plain text measured.
  const int height = std::max(at.height(), heightForWidth(at.width()));
  setGeometry(at.x(), at.y(), at.width(), height);
  show();
  timer_->start();
}

void THintFormat::SetActualParam(const QString& lineText, int col) {
  // Stopping and restarting makes each caret update begin a new idle period.
  timer_->stop();
  // The "(" stands at 0-based startCol_ - 1; commas inside quotes or inner
  // calls do not count.
  const int n = CurrentParameterIndex(lineText, startCol_ - 1, col);
  // BoldParameter drops the previous bold first, so only the current parameter stays bold, and the
  // result becomes text_.
  SetText(BoldParameter(text_, n));
  timer_->start();
}

void THintFormat::mousePressEvent(QMouseEvent* event) {
  Hide();
  // Accepted, so the click is not passed on beneath the hint.
  event->accept();
}

}  // namespace qm
