#include "cli/output.h"

#include "json/json_indent.h"
#include "json/json_reader.h"
#include "platform/stdio.h"
#include "platform/terminal.h"
#include "text/shown_text.h"

namespace marvolin {

void output(const globalOpts& opts, std::string_view body) {
  if (opts.json && body.empty()) return;
  // The body is checked whole before anything is written, so a body that
  // turns out not to be JSON is still shown exactly as it came.
  if (!opts.json && writeReindentedJSON(body, [](std::string_view piece) { writeOut(piece); })) {
    writeOut("\n");
    return;
  }
  // A body that is not JSON may hold anything, such as an escape sequence
  // that retitles the window or rewrites the screen: a terminal gets its
  // shown form, in which a line feed is "^J" too, so a line end follows.
  // JSON, and whatever goes to a pipe or a file, stays byte for byte.
  if (standardOutputIsTerminal() && (!opts.json || !isJSONDocument(body))) {
    writeOut(shownText(body));
    writeOut("\n");
    return;
  }
  writeOut(body);
  if (!opts.json || body.back() != '\n') writeOut("\n");
}

}  // namespace marvolin
