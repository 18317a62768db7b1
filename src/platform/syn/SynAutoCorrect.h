// Auto-correction: when a word is ended (blank, punctuation, Enter, Tab),
// a word found in the replace list is replaced by its pair.
//
// The word list file is an INI file; its pairs are one value, a comma
// separated list of wrong=right items (blanks around items are ignored, an
// item may be in double quotes):
//   [AutoCorrect]
//   ReplaceItems=slect=select,fomr=from,whree=where
#pragma once

#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <optional>

namespace qm {

class TSynEdit;

class TAsSynAutoCorrect : public QObject {
  Q_OBJECT
public:
  explicit TAsSynAutoCorrect(QObject* parent = nullptr);

  TSynEdit* Editor() const { return editor_; }
  void SetEditor(TSynEdit* editor);

  bool Enabled = true;
  bool IgnoreCase = true;
  bool MaintainCase = false;  // give the replacement the typed word's case pattern

  QList<QPair<QString, QString>> ReplaceItems;
  void Add(const QString& original, const QString& replacement);

  // Replaces ReplaceItems from the file; a missing file or value leaves the
  // list empty and answers false.
  bool LoadFromIni(const QString& path, const QString& section = QStringLiteral("AutoCorrect"),
                   const QString& key = QStringLiteral("ReplaceItems"));
  static QList<QPair<QString, QString>> ParseReplaceItems(const QString& value);

  // The replacement for a word, the first pair winning.
  std::optional<QString> CorrectionFor(const QString& word) const;
  // Corrects the word that ends at the caret; true when it changed.
  bool CorrectWordBeforeCaret();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  QPointer<TSynEdit> editor_;
};

}  // namespace qm
