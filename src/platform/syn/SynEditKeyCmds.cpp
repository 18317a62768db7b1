/*
 * Gives QScintilla's standard editor commands stable text names and keeps a list of key strokes,
 * each a command name with two key codes, for the settings. A list can be read from an editor's
 * command set, edited with duplicate keys resolved, written to and parsed from comma text, and
 * applied to an editor. Names are matched without regard to case and stored in the table's
 * spelling. Loading or editing the list does not change any editor: AssignTo must be called after
 * FromText, LoadFromSettings or SetShortCut for the keys to take effect.
 */
#include "platform/syn/SynEditKeyCmds.h"

#include "platform/props/CommaText.h"

#include <Qsci/qscicommandset.h>
#include <Qsci/qsciscintilla.h>

#include <QSettings>
#include <utility>

namespace qm {

namespace {

// Built once on first call; both lookups scan it in order and stop at the first match. A command
// missing from this table cannot be named, so FromEditor leaves it out and AssignTo never gives it
// a key.
const QList<std::pair<const char*, QsciCommand::Command>>& CommandNames() {
  static const QList<std::pair<const char*, QsciCommand::Command>> names = {
      {"LineDown", QsciCommand::LineDown},
      {"LineDownExtend", QsciCommand::LineDownExtend},
      {"LineDownRectExtend", QsciCommand::LineDownRectExtend},
      {"LineScrollDown", QsciCommand::LineScrollDown},
      {"LineUp", QsciCommand::LineUp},
      {"LineUpExtend", QsciCommand::LineUpExtend},
      {"LineUpRectExtend", QsciCommand::LineUpRectExtend},
      {"LineScrollUp", QsciCommand::LineScrollUp},
      {"ScrollToStart", QsciCommand::ScrollToStart},
      {"ScrollToEnd", QsciCommand::ScrollToEnd},
      {"VerticalCentreCaret", QsciCommand::VerticalCentreCaret},
      {"ParaDown", QsciCommand::ParaDown},
      {"ParaDownExtend", QsciCommand::ParaDownExtend},
      {"ParaUp", QsciCommand::ParaUp},
      {"ParaUpExtend", QsciCommand::ParaUpExtend},
      {"CharLeft", QsciCommand::CharLeft},
      {"CharLeftExtend", QsciCommand::CharLeftExtend},
      {"CharLeftRectExtend", QsciCommand::CharLeftRectExtend},
      {"CharRight", QsciCommand::CharRight},
      {"CharRightExtend", QsciCommand::CharRightExtend},
      {"CharRightRectExtend", QsciCommand::CharRightRectExtend},
      {"WordLeft", QsciCommand::WordLeft},
      {"WordLeftExtend", QsciCommand::WordLeftExtend},
      {"WordRight", QsciCommand::WordRight},
      {"WordRightExtend", QsciCommand::WordRightExtend},
      {"WordLeftEnd", QsciCommand::WordLeftEnd},
      {"WordLeftEndExtend", QsciCommand::WordLeftEndExtend},
      {"WordRightEnd", QsciCommand::WordRightEnd},
      {"WordRightEndExtend", QsciCommand::WordRightEndExtend},
      {"WordPartLeft", QsciCommand::WordPartLeft},
      {"WordPartLeftExtend", QsciCommand::WordPartLeftExtend},
      {"WordPartRight", QsciCommand::WordPartRight},
      {"WordPartRightExtend", QsciCommand::WordPartRightExtend},
      {"Home", QsciCommand::Home},
      {"HomeExtend", QsciCommand::HomeExtend},
      {"HomeRectExtend", QsciCommand::HomeRectExtend},
      {"HomeDisplay", QsciCommand::HomeDisplay},
      {"HomeDisplayExtend", QsciCommand::HomeDisplayExtend},
      {"HomeWrap", QsciCommand::HomeWrap},
      {"HomeWrapExtend", QsciCommand::HomeWrapExtend},
      {"VCHome", QsciCommand::VCHome},
      {"VCHomeExtend", QsciCommand::VCHomeExtend},
      {"VCHomeRectExtend", QsciCommand::VCHomeRectExtend},
      {"VCHomeWrap", QsciCommand::VCHomeWrap},
      {"VCHomeWrapExtend", QsciCommand::VCHomeWrapExtend},
      {"LineEnd", QsciCommand::LineEnd},
      {"LineEndExtend", QsciCommand::LineEndExtend},
      {"LineEndRectExtend", QsciCommand::LineEndRectExtend},
      {"LineEndDisplay", QsciCommand::LineEndDisplay},
      {"LineEndDisplayExtend", QsciCommand::LineEndDisplayExtend},
      {"LineEndWrap", QsciCommand::LineEndWrap},
      {"LineEndWrapExtend", QsciCommand::LineEndWrapExtend},
      {"DocumentStart", QsciCommand::DocumentStart},
      {"DocumentStartExtend", QsciCommand::DocumentStartExtend},
      {"DocumentEnd", QsciCommand::DocumentEnd},
      {"DocumentEndExtend", QsciCommand::DocumentEndExtend},
      {"PageUp", QsciCommand::PageUp},
      {"PageUpExtend", QsciCommand::PageUpExtend},
      {"PageUpRectExtend", QsciCommand::PageUpRectExtend},
      {"PageDown", QsciCommand::PageDown},
      {"PageDownExtend", QsciCommand::PageDownExtend},
      {"PageDownRectExtend", QsciCommand::PageDownRectExtend},
      {"StutteredPageUp", QsciCommand::StutteredPageUp},
      {"StutteredPageUpExtend", QsciCommand::StutteredPageUpExtend},
      {"StutteredPageDown", QsciCommand::StutteredPageDown},
      {"StutteredPageDownExtend", QsciCommand::StutteredPageDownExtend},
      {"Delete", QsciCommand::Delete},
      {"DeleteBack", QsciCommand::DeleteBack},
      {"DeleteBackNotLine", QsciCommand::DeleteBackNotLine},
      {"DeleteWordLeft", QsciCommand::DeleteWordLeft},
      {"DeleteWordRight", QsciCommand::DeleteWordRight},
      {"DeleteWordRightEnd", QsciCommand::DeleteWordRightEnd},
      {"DeleteLineLeft", QsciCommand::DeleteLineLeft},
      {"DeleteLineRight", QsciCommand::DeleteLineRight},
      {"LineDelete", QsciCommand::LineDelete},
      {"LineCut", QsciCommand::LineCut},
      {"LineCopy", QsciCommand::LineCopy},
      {"LineTranspose", QsciCommand::LineTranspose},
      {"LineDuplicate", QsciCommand::LineDuplicate},
      {"SelectAll", QsciCommand::SelectAll},
      {"MoveSelectedLinesUp", QsciCommand::MoveSelectedLinesUp},
      {"MoveSelectedLinesDown", QsciCommand::MoveSelectedLinesDown},
      {"SelectionDuplicate", QsciCommand::SelectionDuplicate},
      {"SelectionLowerCase", QsciCommand::SelectionLowerCase},
      {"SelectionUpperCase", QsciCommand::SelectionUpperCase},
      {"SelectionCut", QsciCommand::SelectionCut},
      {"SelectionCopy", QsciCommand::SelectionCopy},
      {"Paste", QsciCommand::Paste},
      {"EditToggleOvertype", QsciCommand::EditToggleOvertype},
      {"Newline", QsciCommand::Newline},
      {"Formfeed", QsciCommand::Formfeed},
      {"Tab", QsciCommand::Tab},
      {"Backtab", QsciCommand::Backtab},
      {"Cancel", QsciCommand::Cancel},
      {"Undo", QsciCommand::Undo},
      {"Redo", QsciCommand::Redo},
      {"ZoomIn", QsciCommand::ZoomIn},
      {"ZoomOut", QsciCommand::ZoomOut},
      {"ReverseLines", QsciCommand::ReverseLines},
  };
  return names;
}

}  // namespace

// Answers an empty string for a command the table lacks, which FromEditor uses to skip that
// command.
QString TSynEditKeyStrokes::CommandName(QsciCommand::Command command) {
  for (const auto& [name, cmd] : CommandNames())
    if (cmd == command) return QString::fromLatin1(name);
  return {};
}

// Case-insensitive, so "linedown" from a hand-edited setting finds LineDown; unknown names give
// nullopt.
std::optional<QsciCommand::Command> TSynEditKeyStrokes::CommandFromName(const QString& name) {
  for (const auto& [n, cmd] : CommandNames())
    if (name.compare(QLatin1String(n), Qt::CaseInsensitive) == 0) return cmd;
  return std::nullopt;
}

// Copies both keys as the editor's command set holds them, including 0 for an unset key.
TSynEditKeyStrokes TSynEditKeyStrokes::FromEditor(QsciScintilla* editor) {
  TSynEditKeyStrokes t;
  for (QsciCommand* c : editor->standardCommands()->commands()) {
    const QString name = CommandName(c->command());
    if (!name.isEmpty()) t.items_.append({name, c->key(), c->alternateKey()});
  }
  return t;
}

// Made once from a scratch editor, so the defaults are the library's own bindings; as a widget, it
// needs the QApplication to exist before the first call.
TSynEditKeyStrokes TSynEditKeyStrokes::Defaults() {
  static const TSynEditKeyStrokes defaults = [] {
    QsciScintilla scratch;
    return FromEditor(&scratch);
  }();
  return defaults;
}

void TSynEditKeyStrokes::AssignTo(QsciScintilla* editor) const {
  QsciCommandSet* set = editor->standardCommands();
  // Every command loses its keys first, so a command that is absent from the list, or whose entry
  // is skipped, ends with no key at all.
  set->clearKeys();
  set->clearAlternateKeys();
  for (const TSynEditKeyStroke& k : items_) {
    const auto cmd = CommandFromName(k.Command);
    if (!cmd) continue;
    QsciCommand* c = set->find(*cmd);
    if (!c) continue;
    // A zero or invalid key is not set, so that slot stays cleared rather than keeping its old
    // binding.
    if (k.ShortCut && QsciCommand::validKey(k.ShortCut)) c->setKey(k.ShortCut);
    if (k.ShortCut2 && QsciCommand::validKey(k.ShortCut2)) c->setAlternateKey(k.ShortCut2);
  }
}

// Index of the first entry for the command, compared without case; -1 when none.
int TSynEditKeyStrokes::FindCommand(const QString& command) const {
  for (int i = 0; i < items_.size(); ++i)
    if (items_[i].Command.compare(command, Qt::CaseInsensitive) == 0) return i;
  return -1;
}

int TSynEditKeyStrokes::FindShortCut(int key) const {
  // Zero means no key, and many entries hold it, so it never counts as a match.
  if (key == 0) return -1;
  for (int i = 0; i < items_.size(); ++i)
    if (items_[i].ShortCut == key || items_[i].ShortCut2 == key) return i;
  return -1;
}

// Fails without changing anything when the name is unknown or either key fails ValidKey.
bool TSynEditKeyStrokes::SetShortCut(const QString& command, int shortCut, int shortCut2) {
  if (!CommandFromName(command) || !ValidKey(shortCut) || !ValidKey(shortCut2)) return false;
  // The same key given twice is kept only as the first shortcut.
  if (shortCut != 0 && shortCut == shortCut2) shortCut2 = 0;
  int idx = FindCommand(command);
  // A known command with no entry yet gets one under the table's spelling, and both keys are then
  // filled in below.
  if (idx < 0) {
    items_.append({CommandName(*CommandFromName(command)), 0, 0});
    idx = static_cast<int>(items_.size()) - 1;
  }
  // Takes each key away from every other entry, so one key runs one command. For example, giving
  // Ctrl+Z to Redo clears it from Undo's ShortCut; Undo keeps its ShortCut2, and nothing moves
  // into the emptied slot.
  for (int i = 0; i < items_.size(); ++i) {
    if (i == idx) continue;
    for (int key : {shortCut, shortCut2}) {
      if (key == 0) continue;
      if (items_[i].ShortCut == key) items_[i].ShortCut = 0;
      if (items_[i].ShortCut2 == key) items_[i].ShortCut2 = 0;
    }
  }
  items_[idx].ShortCut = shortCut;
  items_[idx].ShortCut2 = shortCut2;
  return true;
}

// Each entry is written as "<Command=Undo,ShortCut=n,ShortCut2=m>", in quotes and with its keys as
// decimal integers; the entries are then joined with commas.
QString TSynEditKeyStrokes::ToText() const {
  QStringList entries;
  for (const TSynEditKeyStroke& k : items_)
    entries.append(QStringLiteral("\"<Command=%1,ShortCut=%2,ShortCut2=%3>\"")
                       .arg(k.Command)
                       .arg(k.ShortCut)
                       .arg(k.ShortCut2));
  return entries.join(u',');
}

// Parses into a local list and replaces items_ only at the end, so a malformed entry leaves the
// current list whole and answers false.
bool TSynEditKeyStrokes::FromText(const QString& text) {
  QList<TSynEditKeyStroke> items;
  for (const QString& e : SplitCommaText(text)) {
    // An entry not wrapped in angle brackets fails the whole text.
    if (!e.startsWith(u'<') || !e.endsWith(u'>')) return false;
    TSynEditKeyStroke k;
    // The brackets are dropped and the inside is split on commas. A part without '=' fails the
    // text; a field name other than the three is ignored.
    for (const QString& part : e.mid(1, e.size() - 2).split(u',')) {
      const qsizetype eq = part.indexOf(u'=');
      if (eq < 0) return false;
      const QString name = part.left(eq).trimmed();
      const QString value = part.mid(eq + 1).trimmed();
      // Reset for each part, so only a ShortCut or ShortCut2 value that is not an integer fails
      // the text.
      bool ok = true;
      if (name.compare(u"Command", Qt::CaseInsensitive) == 0)
        k.Command = value;
      else if (name.compare(u"ShortCut", Qt::CaseInsensitive) == 0)
        k.ShortCut = value.toInt(&ok);
      else if (name.compare(u"ShortCut2", Qt::CaseInsensitive) == 0)
        k.ShortCut2 = value.toInt(&ok);
      if (!ok) return false;
    }
    const auto cmd = CommandFromName(k.Command);
    // An unknown command is dropped quietly rather than failing, so settings that name commands
    // this table lacks still load.
    if (!cmd) continue;
    k.Command = CommandName(*cmd);
    // Keys that fail ValidKey become 0 (unset) instead of rejecting the entry.
    if (!ValidKey(k.ShortCut)) k.ShortCut = 0;
    if (!ValidKey(k.ShortCut2)) k.ShortCut2 = 0;
    items.append(k);
  }
  items_ = items;
  return true;
}

void TSynEditKeyStrokes::SaveToSettings(QSettings& settings, const QString& key) const {
  settings.setValue(key, ToText());
}

// A missing key, or a value FromText rejects, keeps the current list, since FromText's answer is
// not checked here.
void TSynEditKeyStrokes::LoadFromSettings(QSettings& settings, const QString& key) {
  if (!settings.contains(key)) return;
  FromText(settings.value(key).toString());
}

}  // namespace qm
