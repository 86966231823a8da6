#include "commands/helpers/list_answer.h"

#include "cli/output.h"
#include "platform/stdio.h"

namespace marvolin {

void showList(const globalOpts& opts, std::string answer, const listTable& table) {
  if (opts.json) return output(opts, answer);
  // Each element becomes its row as soon as it is decoded, and the answer is
  // let go before the table is written, so that a large list never sits in
  // memory twice.
  std::optional<tableBuilder> rows(std::in_place, table.columns);
  if (!forEachRecord(answer, table.fields,
                     [&rows, &table](const record& element) { rows->add(table.row(element)); })) {
    rows.reset();
    return output(opts, answer);
  }
  std::string().swap(answer);
  if (rows->rows() == 0 && table.whenEmpty) return writeOut(*table.whenEmpty);
  rows->write([](std::string_view piece) { writeOut(piece); });
  writeOut(table.footer(rows->rows()));
}

}  // namespace marvolin
