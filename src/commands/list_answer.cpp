#include "commands/list_answer.h"

#include "cli/output.h"
#include "platform/stdio.h"

namespace marvolin {

void showList(const globalOpts& opts, std::string_view answer, const listTable& table) {
  if (opts.json) return output(opts, answer);
  const auto records = decodeRecords(answer, table.fields);
  if (!records) return output(opts, answer);
  if (records->empty() && table.whenEmpty) return writeOut(*table.whenEmpty);

  std::vector<tableRow> rows;
  rows.reserve(records->size());
  for (const record& element : *records) rows.push_back(table.row(element));
  writeOut(renderTable(table.columns, rows) + table.footer(records->size()));
}

}  // namespace marvolin
