// The SQL highlighter in its Oracle dialect. TSynSQLSyn is the shared model
// (token attributes with colours and styles, stored in the settings); every
// editor draws it through its own TSynSQLLexer, since a QScintilla lexer
// serves one editor only. The tokenizer is plain and line-based: a line's
// end state (inside a block comment or a string) carries to the next line.
#pragma once

#include <Qsci/qscilexercustom.h>

#include <QColor>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <vector>

class QSettings;

namespace qm {

// Token kinds; their order is the attribute order shown to the user.
enum class SqlTokenKind {
  Comment,
  DataType,
  DefaultPackage,
  Exception,
  Function,
  Identifier,
  Key,
  Number,
  PLSQL,
  Space,
  SQLPlus,
  String,
  Symbol,
  TableName,
  Variable,
};
constexpr int kSqlTokenKinds = 15;

// Font style bits as stored.
namespace FontStyle {
enum : int { Bold = 1, Italic = 2, Underline = 4, StrikeOut = 8 };
}

// Colours are stored as integers: blue in the high byte, red in the low one,
// 0x1FFFFFFF for "none" (the editor's own colour).
constexpr int kColorNone = 0x1FFFFFFF;
int ColorToInt(const QColor& c);
QColor IntToColor(int v);

struct TSynHighlighterAttributes {
  QString Name;       // shown to the user and asked for by other windows
  QString StoreName;  // the settings subkey
  QColor Foreground;  // invalid = none
  QColor Background;  // invalid = none
  int Style = 0;      // FontStyle bits
  friend bool operator==(const TSynHighlighterAttributes&, const TSynHighlighterAttributes&) = default;
};

struct SqlToken {
  int start = 0;  // characters into the line
  int length = 0;
  SqlTokenKind kind = SqlTokenKind::Space;
};

// The Oracle word classes. A word found in several takes the first of:
// data type, key, PL/SQL, function, exception, default package.
struct SqlWordLists {
  QSet<QString> dataTypes, keys, plsql, functions, exceptions, packages, sqlPlus, tableNames;
  static const SqlWordLists& Oracle();
};

// Line states between lines.
namespace SqlLineState {
enum : int { Normal = 0, BlockComment = 1, String = 2, QuotedIdent = 3, QString = 4 };
// QString keeps its closing delimiter in the bits above 8.
}  // namespace SqlLineState

// Tokens of one line, starting in `state`, which gets the line's end state.
std::vector<SqlToken> TokenizeSqlLine(const QString& line, int& state, const SqlWordLists& words);

// Whether the character at `index` (0-based) of a line that starts in
// `state` is program text: not inside a string literal, a comment or a
// quoted name. Only the line up to the index is looked at.
bool IsSqlCodeAt(const QString& line, int state, int index);

class TSynSQLSyn : public QObject {
  Q_OBJECT
public:
  explicit TSynSQLSyn(QObject* parent = nullptr);

  // The program's key for the highlighter.
  static QString RegistryKey() { return QStringLiteral("Highlighter"); }

  const QList<TSynHighlighterAttributes>& Attributes() const { return attrs_; }
  int AttrCount() const { return attrs_.size(); }
  // By name (case-insensitive), or null.
  const TSynHighlighterAttributes* Attribute(const QString& name) const;
  const TSynHighlighterAttributes& Attribute(SqlTokenKind kind) const {
    return attrs_[static_cast<int>(kind)];
  }
  void SetAttribute(SqlTokenKind kind, const TSynHighlighterAttributes& a);
  void SetAttribute(int index, const TSynHighlighterAttributes& a);
  // Copies every attribute and the table names; one change notice.
  void Assign(const TSynSQLSyn& other);
  void ResetDefaults();

  // Table names, shown with the "Table names" attribute.
  void SetTableNames(const QStringList& names);
  const SqlWordLists& Words() const { return words_; }

  // One subkey per attribute under `key` with the integer values Foreground,
  // Background and Style. Loading leaves missing values as they are.
  void SaveToRegistry(QSettings& settings, const QString& key = RegistryKey()) const;
  void LoadFromRegistry(QSettings& settings, const QString& key = RegistryKey());

  // The attribute of the token at a 1-based position of `lines` (the "Space"
  // attribute where there is no token, e.g. past the end of the line);
  // `tokenStart` gets the 1-based column where that token starts.
  const TSynHighlighterAttributes& TokenAttributeAt(const QStringList& lines, int row, int column,
                                                    int* tokenStart = nullptr) const;

  static QString DefaultFilter() { return QStringLiteral("SQL files (*.sql)|*.sql"); }

signals:
  void changed();

private:
  QList<TSynHighlighterAttributes> attrs_;
  SqlWordLists words_;
};

// One editor's view of a TSynSQLSyn. Styles are the token kinds.
class TSynSQLLexer : public QsciLexerCustom {
  Q_OBJECT
public:
  // Draws strike-out; the editor's line colour indicators are 20..23.
  static constexpr int kStrikeIndicator = 24;
  TSynSQLLexer(TSynSQLSyn* model, QObject* parent);
  const char* language() const override { return "SQL"; }
  QString description(int style) const override;
  // Runs inside Scintilla's paint: it may set styles, line states and
  // indicator values, never a view setting (a style's look, an indicator's
  // kind, a marker): those drop the margin's pixmaps mid-paint, and
  // Scintilla aborts on them.
  void styleText(int start, int end) override;
  void setEditor(QsciScintilla* editor) override;
  // The editor's font; styles add bold, italic, underline and strike-out.
  void SetBaseFont(const QFont& f);
  TSynSQLSyn* Model() const { return model_; }
  void Refresh();

private:
  TSynSQLSyn* model_;
  QFont base_;
};

}  // namespace qm
