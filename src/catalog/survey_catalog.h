// The ten-slot survey catalogue and its file, SURVEY.DAT.
#ifndef SURVEY_CATALOG_SURVEY_CATALOG_H_
#define SURVEY_CATALOG_SURVEY_CATALOG_H_

#include <array>
#include <string>
#include <string_view>

#include "files/known_content.h"
#include "files/text_replacement.h"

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
void writeCatalog(TextReplacement& file, const SurveyCatalog& catalog);


// Whether readCatalog first makes sure that SURVEY.DAT exists, creating it
// empty when it does not (a failure reads "Cannot create SURVEY.DAT: ...").
enum class IfMissing { kFail, kCreate };

// Reads the records of SURVEY.DAT into `catalog`, three items a record, into
// slots 1 to 10; slots beyond the last record keep what they held. Records
// after the tenth are not read, and reading ends where only blanks and line
// ends are left. On failure `catalog` is left as it was. When `read` is
// given, it is set on success to the bytes read from the file (on failure
// it holds those read before it).
Status readCatalog(FileSystem& fileSystem, SurveyCatalog& catalog,
                   KnownContent* read = nullptr,
                   IfMissing ifMissing = IfMissing::kFail);

// Saves `catalog` after slot `slot` was changed (an edit, a deletion, a
// restore), without losing what another program wrote meanwhile.
//
// SURVEY.DAT is replaced only if it still holds `known`, what was last read
// from it or written to it, looked at once more right before the new file
// takes its place. If it holds anything else, it is read into the catalogue
// as a load reads it (slots beyond its last record keep what they held;
// nothing is completed), the description and both paths of slot `slot`
// are put back on top, and the save is tried again. The other slots keep
// what the other program wrote; in slot `slot` the change wins. On success
// `known` is what the file now holds.
//
// Returns success, with `reread` true when the file had been changed
// elsewhere and the change went on top of the new version (the operator is
// then told savedIntoNewVersionLine). On failure `reread` is false, the
// file stays as it was and the change in memory only; the line tells why:
// it could not be written, or it keeps being changed elsewhere
// (kChangedElsewhere), or it had to be read again and could not be
// (kStale: the catalogue is then no longer known as read).
Status saveSlotChange(FileSystem& fileSystem, SurveyCatalog& catalog,
                      KnownContent& known, int slot, bool& reread);

// The line that tells the operator that SURVEY.DAT was changed elsewhere
// and survey `slot` saved into the new version.
std::string savedIntoNewVersionLine(int slot);

}  // namespace survey

#endif  // SURVEY_CATALOG_SURVEY_CATALOG_H_
