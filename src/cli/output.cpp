#include "cli/output.h"

#include "json/json_indent.h"
#include "platform/stdio.h"

namespace marvolin {

void output(const globalOpts& opts, std::string_view body) {
  if (opts.json) {
    if (body.empty()) return;
    writeOut(body);
    if (body.back() != '\n') writeOut("\n");
    return;
  }
  // The body is checked whole before anything is written, so a body that
  // turns out not to be JSON is still shown exactly as it came.
  if (writeReindentedJSON(body, [](std::string_view piece) { writeOut(piece); })) {
    writeOut("\n");
    return;
  }
  writeOut(body);
  writeOut("\n");
}

}  // namespace marvolin
