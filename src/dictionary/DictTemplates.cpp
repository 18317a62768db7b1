#include "dictionary/DictTemplates.h"

#include "platform/dialogs/DialogService.h"
#include "platform/oda/OraSession.h"
#include "shell/uniRegistry.h"

namespace qm::dict {

void SetDbmsOutput(oda::TOraSession* session, bool enable) {
  if (!session) return;
  try {
    if (enable)
      session->ExecSQL(QStringLiteral(" begin  sys.dbms_output.enable(:buffer);  end;"),
                       {ReadRegString(QStringLiteral("DBMSOutPutBuffer"), QStringLiteral("20000"))});
    else
      session->ExecSQL(QStringLiteral(" begin  sys.dbms_output.disable;  end;"));
  } catch (const std::exception& e) {
    const auto* db = dynamic_cast<const oda::EDatabaseError*>(&e);
    ShowMessage(db ? db->Message() : QString::fromLocal8Bit(e.what()));
  }
}

}  // namespace qm::dict
