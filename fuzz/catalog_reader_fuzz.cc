// The catalogue reader on arbitrary bytes in SURVEY.DAT, on the in-memory
// file system: reading never fails or misbehaves, every item read is
// clean, and what was read is saved as ten lines that read back into the
// same slots and save again to the same bytes.
#include <cstdint>
#include <string>

#include "catalog/survey_catalog.h"
#include "files/file_system.h"
#include "fuzz_check.h"
#include "test_support.h"

namespace survey::fuzz {
namespace {

// An item ends at a comma or a line end and loses its blanks at both
// ends, so none of these can be in a field read.
void checkField(const std::string& field) {
  FUZZ_CHECK(field.find_first_of(",\r\n") == std::string::npos);
  FUZZ_CHECK(field.empty() || (field.front() != ' ' && field.back() != ' '));
}

void checkLayout(const std::string& saved) {
  std::size_t lines = 0;
  std::size_t start = 0;
  while (start < saved.size()) {
    std::size_t end = saved.find("\r\n", start);
    FUZZ_CHECK(end != std::string::npos);
    std::string line = saved.substr(start, end - start);
    FUZZ_CHECK(line.find_first_of("\r\n") == std::string::npos);
    std::size_t first = line.find(',');
    std::size_t second = line.find(',', first + 1);
    FUZZ_CHECK(first != std::string::npos && second != std::string::npos);
    FUZZ_CHECK(line.find(',', second + 1) == std::string::npos);
    // The MONO and the COLOR item each start at a 14-column zone (an empty
    // MONO item is its comma there; an empty COLOR item leaves only the
    // zone blanks).
    std::size_t mono = line.find_first_not_of(' ', first + 1);
    FUZZ_CHECK(mono % 14 == 0);
    std::size_t color = line.find_first_not_of(' ', second + 1);
    FUZZ_CHECK(color == std::string::npos || color % 14 == 0);
    ++lines;
    start = end + 2;
  }
  FUZZ_CHECK(lines == kSlotCount);
}

}  // namespace
}  // namespace survey::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  using namespace survey;
  using namespace survey::fuzz;
  MemoryFileSystem files;
  files.addFile(kCatalogFileName,
                std::string_view(reinterpret_cast<const char*>(data), size));

  SurveyCatalog catalog;
  FUZZ_CHECK(readCatalog(files, catalog).ok());
  for (int n = 1; n <= kSlotCount; ++n) {
    const SurveySlot& slot = catalog.slot(n);
    checkField(slot.description);
    checkField(slot.monoPath);
    checkField(slot.colorPath);
    FUZZ_CHECK(slot.baseName.empty());
  }

  FUZZ_CHECK(saveCatalog(files, catalog).ok());
  std::string saved = files.content(kCatalogFileName).value_or("");
  checkLayout(saved);
  FUZZ_CHECK(files.names().size() == 1);  // No temporary left.

  SurveyCatalog again;
  FUZZ_CHECK(readCatalog(files, again).ok());
  FUZZ_CHECK(again == catalog);
  FUZZ_CHECK(saveCatalog(files, again).ok());
  FUZZ_CHECK(files.content(kCatalogFileName) == saved);
  return 0;
}
