#include "commands/list_answer.h"

#include "cli/output.h"
#include "platform/stdio.h"

namespace marvolin {

void showList(const globalOpts& opts, std::string answer, const listTable& table) {
  if (opts.json) return output(opts, answer);
  auto records = decodeRecords(answer, table.fields);
  if (!records) return output(opts, answer);
  std::string().swap(answer);
  if (records->empty() && table.whenEmpty) return writeOut(*table.whenEmpty);

  // Each record is let go as soon as its row is made, and the rows before the
  // table is written, so that large lists never sit in memory twice.
  std::vector<tableRow> rows;
  rows.reserve(records->size());
  for (record& element : *records) {
    rows.push_back(table.row(element));
    record().swap(element);
  }
  const std::size_t count = records->size();
  records.reset();
  std::string text = renderTable(table.columns, rows);
  std::vector<tableRow>().swap(rows);
  writeOut(text);
  writeOut(table.footer(count));
}

}  // namespace marvolin
