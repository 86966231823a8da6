#pragma once

#include <string>

namespace sandbox {

// A valid one-page PDF file that shows the given lines of ASCII text.
std::string samplePdf(const std::string& title, const std::string& line);

// Whether the bytes look like a PDF file (they begin with "%PDF-").
bool isPdf(const std::string& bytes);

// The number of pages objects in a PDF file ("/Type /Page"), at least 1.
int countPages(const std::string& pdf);

}  // namespace sandbox
