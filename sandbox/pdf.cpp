/*
 * Builds a small valid one-page PDF in memory, and gives two rough checks on PDF bytes: a header
 * test and a page count found by scanning for page objects. samplePdf writes its objects one after
 * another, records the byte offset of each, and then writes the cross-reference table and trailer
 * from those offsets.
 */
#include "pdf.h"

#include <cctype>
#include <cstdio>
#include <vector>

namespace sandbox {
namespace {

// Text inside a PDF string literal: "(", ")" and "\" escaped, non-ASCII dropped.
std::string pdfText(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    // For example "a(b)" becomes "a\(b\)". Newlines, tabs and bytes above 0x7e are dropped.
    if (c == '(' || c == ')' || c == '\\') out += '\\';
    if (c >= 0x20 && c < 0x7f) out += static_cast<char>(c);
  }
  return out;
}

}  // namespace

std::string samplePdf(const std::string& title, const std::string& line) {
  const std::string stream = "BT /F1 20 Tf 72 770 Td (" + pdfText(title) +
                             ") Tj ET\nBT /F1 12 Tf 72 740 Td (" + pdfText(line) + ") Tj ET\n";
  // Object numbers come from positions in this vector (1 to 5), and the "2 0 R"-style references
  // rely on them, so reordering the entries breaks the file. The page is 595 by 842 points.
  const std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] "
      "/Resources << /Font << /F1 4 0 R >> >> /Contents 5 0 R >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
      "<< /Length " + std::to_string(stream.size()) + " >>\nstream\n" + stream + "endstream",
  };
  std::string pdf = "%PDF-1.4\n";
  std::vector<size_t> offsets;
  // offsets[i] is the byte position of the header of object i+1, which the xref table below needs.
  for (size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const size_t xref = pdf.size();
  // Entry 0 is the required free-list head, so the table has objects.size()+1 entries, and /Size
  // repeats that count.
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t offset : offsets) {
    char entry[32];
    // Each entry is exactly 20 bytes: a ten-digit offset, the generation, "n", a space and a
    // newline. For example, offset 9 gives "0000000009 00000 n \n".
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
    pdf += entry;
  }
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
         " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

bool isPdf(const std::string& bytes) { return bytes.rfind("%PDF-", 0) == 0; }

int countPages(const std::string& pdf) {
  int pages = 0;
  for (size_t at = pdf.find("/Type"); at != std::string::npos; at = pdf.find("/Type", at + 1)) {
    size_t i = at + 5;
    while (i < pdf.size() && std::isspace(static_cast<unsigned char>(pdf[i]))) ++i;
    if (pdf.compare(i, 5, "/Page") != 0) continue;
    i += 5;
    // "/Type /Pages" is skipped because 's' follows, while "/Type/Page>>" and "/Type /Page " are
    // counted.
    if (i < pdf.size() && std::isalnum(static_cast<unsigned char>(pdf[i]))) continue;  // "/Pages"
    ++pages;
  }
  // A file with no page objects still counts as one page.
  return pages > 0 ? pages : 1;
}

}  // namespace sandbox
