/*
 * Turns an error from any layer into one message. A database error gives its own message, and any
 * other error gives its what() text decoded as local 8-bit. RunGuarded shows that message in the
 * error box.
 */
#include "services/AppErrors.h"

#include "platform/dialogs/DialogService.h"
#include "platform/oda/OdaTypes.h"

namespace qm {

QString ErrorMessage(const std::exception& e) {
  if (const auto* db = dynamic_cast<const oda::EDatabaseError*>(&e)) return db->Message();
  return QString::fromLocal8Bit(e.what());
}

void RunGuarded(const std::function<void()>& body) {
  try {
    body();
  } catch (const std::exception& e) {
    // Only std::exception and its subclasses are caught here; anything else leaves the handler.
    ShowError(ErrorMessage(e));
  }
}

}  // namespace qm
