// The user's SQL library file: a header "[USERSQLS]" with one entry name per
// line below it, and per entry the raw sections "[name\Desc]" and
// "[name\Source]". A section runs to the next line that starts with "[".
// Every change reads the file once, changes the lines in memory and writes
// them back whole (in the file's encoding, CR LF), so a failed read never
// leads to a write.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "platform/syn/TextFile.h"

namespace qm {

class TUserSqlStore {
public:
  explicit TUserSqlStore(QString path) : path_(std::move(path)) {}
  const QString& Path() const { return path_; }

  // Each returns false with `error` set when the file cannot be read or
  // written; a missing file reads as an empty library.
  bool Names(QStringList& names, QString& error) const;  // sorted without regard to case
  // A section's lines as the user typed them; nullopt when the file has no
  // such section.
  bool Section(const QString& header, std::optional<QString>& text, QString& error) const;
  bool Add(const QString& name, QString& error);
  bool Save(const QString& name, const QString& description, const QString& source, QString& error);
  // An absent name writes nothing.
  bool Remove(const QString& name, QString& error);

  // Why a new name cannot be taken (empty when it can): empty, with "[",
  // "]" or a line break, or already there without regard to case.
  static QString CheckName(const QString& name, const QStringList& names);

private:
  struct Text {
    QStringList lines;  // without the final line break
    LineBreak lineBreak = LineBreak::CRLF;
    TextEncoding encoding = TextEncoding::Utf8;
  };
  bool read(Text& t, QString& error) const;
  bool write(const Text& t, QString& error) const;

  QString path_;
};

// Where the library lives: UserSQLs.ini in the user's data folder; one
// shipped beside the program is copied there the first time. A library an
// older version kept in the doubled folder (DoubledDataFolder) is taken in.
QString UserSqlsPath();

// Adds to the library at `toPath` every entry of the one at `fromPath`
// whose name it does not hold yet (names compared without regard to case).
bool JoinUserSqls(const QString& fromPath, const QString& toPath, QString& error);

}  // namespace qm
