// The application's default error handling: what an event handler that
// fails shows, for every layer's errors.
#pragma once

#include <QString>
#include <exception>
#include <functional>

namespace qm {

// Runs `body`; an error is shown in the application's error box instead of
// leaving the event handler.
void RunGuarded(const std::function<void()>& body);
// The message of an error of any layer.
QString ErrorMessage(const std::exception& e);

}  // namespace qm
