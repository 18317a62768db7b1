// Routines that reach beyond the dictionary views: DBMS output of a session.
#pragma once

namespace qm::oda {
class TOraSession;
}

namespace qm::dict {

// Enables (with the stored DBMSOutPutBuffer) or disables DBMS output on the
// session; an error is shown in a plain message box.
void SetDbmsOutput(oda::TOraSession* session, bool enable);

}  // namespace qm::dict
