// Some tests run the program's code inside the test process (the client, the
// update notice), and that code reads this process's environment. What a
// developer's shell or a build service sets (a proxy, a settings folder, CI)
// must not change what those tests see: every variable the program reads is
// removed before any test runs, and the tests set what they need. The
// variables that name the program under test (MARVOLIN_TEST_*) stay.
#include <stdlib.h>

#include <string>
#include <vector>

extern char** environ;

namespace {

bool readByTheProgram(const std::string& name) {
  if (name.rfind("MARVOLIN_", 0) == 0) return name.rfind("MARVOLIN_TEST_", 0) != 0;
  for (const char* variable :
       {"CI", "http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy",
        "NO_PROXY", "SSL_CERT_FILE", "SSL_CERT_DIR"}) {
    if (name == variable) return true;
  }
  return false;
}

const bool cleaned = [] {
  std::vector<std::string> names;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    const std::string name = text.substr(0, text.find('='));
    if (readByTheProgram(name)) names.push_back(name);
  }
  for (const std::string& name : names) ::unsetenv(name.c_str());
  return true;
}();

}  // namespace
