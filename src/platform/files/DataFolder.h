// The user's data folder, ~/.local/share/Quillmoor ($XDG_DATA_HOME/Quillmoor):
// the demo database, the SQL library, the external editor's hand-over file
// and the help files live there. The embedded server uses the same folder.
#pragma once

#include <QString>
#include <QStringList>

namespace qm {

QString DataFolder();
// The data folder and the shared ones below it (/usr/share/Quillmoor, ...),
// the user's first: where shipped files such as help files are looked for.
QStringList DataFolders();
// A file of the data folder, which is made first when missing; false with
// `error` when it cannot be.
bool MakeDataFolder(QString* error = nullptr);

// Older versions kept some files in a doubled folder, DataFolder()/Quillmoor.
// Each entry there whose name is free in the data folder moves up; the
// folder goes once it is empty. Entries whose name is taken stay where they
// are for the caller that knows how to join them (the SQL library).
QString DoubledDataFolder();
void TakeInDoubledDataFolder();

}  // namespace qm
