// Switches the C library to a locale with a decimal comma, the way a desktop
// session under such a locale leaves it, and back at the end of a test.
#pragma once

#include <unistd.h>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace qm::engine::testing {

class CommaLocale {
public:
  CommaLocale() : saved_(std::setlocale(LC_ALL, nullptr)) {
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8"})
      if (std::setlocale(LC_ALL, name)) return;
    // None installed: compile one where only the tests look for it.
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / "qm-test-locales";
    const fs::path target = dir / "de_DE.UTF-8";
    std::error_code ec;
    if (!fs::exists(target / "LC_NUMERIC", ec)) {
      fs::create_directories(dir, ec);
      const fs::path mine = dir / ("build-" + std::to_string(::getpid()));
      const std::string cmd = "localedef -i de_DE -f UTF-8 '" + mine.string() + "' >/dev/null 2>&1";
      if (std::system(cmd.c_str()) == 0) fs::rename(mine, target, ec);  // another test may have won
      fs::remove_all(mine, ec);
    }
    ::setenv("LOCPATH", dir.c_str(), 1);
    if (std::setlocale(LC_ALL, "de_DE.UTF-8")) return;
    ::unsetenv("LOCPATH");
    failed_ = true;
  }
  ~CommaLocale() { std::setlocale(LC_ALL, saved_.c_str()); }
  CommaLocale(const CommaLocale&) = delete;
  CommaLocale& operator=(const CommaLocale&) = delete;

  // False when this machine has no such locale and cannot build one.
  bool active() const { return !failed_ && std::localeconv()->decimal_point[0] == ','; }

private:
  std::string saved_;
  bool failed_ = false;
};

}  // namespace qm::engine::testing
