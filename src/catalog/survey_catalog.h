// The ten-slot survey catalogue and its file, SURVEY.DAT.
#ifndef SURVEY_CATALOG_SURVEY_CATALOG_H_
#define SURVEY_CATALOG_SURVEY_CATALOG_H_

#include <array>
#include <string>
#include <string_view>

#include "files/text_file.h"

namespace survey {

// The catalogue file, in the current directory.
inline constexpr std::string_view kCatalogFileName = "SURVEY.DAT";

// Number of slots in the catalogue, addressed 1 to kSlotCount.
inline constexpr int kSlotCount = 10;

// One survey of the catalogue. Every field is held byte for byte.
struct SurveySlot {
  std::string description;  // "None" for a slot without a description.
  std::string monoPath;     // Path and name of the MONO bulletin.
  std::string colorPath;    // Path and name of the COLOR bulletin.
  std::string baseName;     // "SURVEY" and the two-digit number; not stored.

  bool operator==(const SurveySlot&) const = default;
};

// The ten slots, addressed by slot number 1 to 10.
class SurveyCatalog {
 public:
  // Returns the slot with number `slot`, which must be from 1 to 10.
  SurveySlot& slot(int slot) { return slots_.at(slot - 1); }
  const SurveySlot& slot(int slot) const { return slots_.at(slot - 1); }

  bool operator==(const SurveyCatalog&) const = default;

 private:
  std::array<SurveySlot, kSlotCount> slots_;
};

// Rewrites SURVEY.DAT from slots 1 to 10, one line a slot: the description
// and a comma, a zone advance, the MONO path and a comma, a zone advance,
// the COLOR path, CR LF. The old file is replaced only once the new one is
// complete. On failure the old file stays as it was. When `written` is
// given, it is set on success to the bytes the file now holds.
Status saveCatalog(FileSystem& fileSystem, const SurveyCatalog& catalog,
                   KnownContent* written = nullptr);

// Writes the ten lines above to `file`, as saveCatalog does.
void writeCatalog(TextFile& file, const SurveyCatalog& catalog);

// Reads the records of SURVEY.DAT into `catalog`, three items a record, into
// slots 1 to 10; slots beyond the last record keep what they held. Records
// after the tenth are not read, and reading ends where only blanks and line
// ends are left. On failure `catalog` is left as it was. When `read` is
// given, it is set on success to the bytes read from the file (on failure
// it holds those read before it).
Status readCatalog(FileSystem& fileSystem, SurveyCatalog& catalog,
                   KnownContent* read = nullptr);

}  // namespace survey

#endif  // SURVEY_CATALOG_SURVEY_CATALOG_H_
