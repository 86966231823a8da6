#include "cli/output.h"

#include "platform/stdio.h"
#include "text/json_indent.h"

namespace marvolin {

void output(const globalOpts& opts, std::string_view body) {
  if (opts.json) {
    if (body.empty()) return;
    writeOut(body);
    if (body.back() != '\n') writeOut("\n");
    return;
  }
  // The whole re-indented text is built before anything is written, so a body
  // that turns out not to be JSON is still shown exactly as it came.
  if (std::optional<std::string> indented = reindentJSON(body)) {
    indented->push_back('\n');
    writeOut(*indented);
    return;
  }
  writeOut(body);
  writeOut("\n");
}

}  // namespace marvolin
