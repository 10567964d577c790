#include "catalog/survey_catalog.h"

#include "files/failure_line.h"
#include "files/text_reader.h"
#include "files/text_replacement.h"

namespace survey {
namespace {

// How many times saveSlotChange finds the file changed before it gives up:
// a program that rewrites it faster than a save takes.
constexpr int kSaveAttempts = 5;

}  // namespace

void writeCatalog(TextReplacement& file, const SurveyCatalog& catalog) {
  std::string item;  // A field and its comma, in one buffer for them all.
  auto withComma = [&item](const std::string& field) -> const std::string& {
    item.assign(field).push_back(',');
    return item;
  };
  for (int n = 1; n <= kSlotCount; ++n) {
    const SurveySlot& slot = catalog.slot(n);
    file.writeZoned(withComma(slot.description));
    file.writeZoned(withComma(slot.monoPath));
    file.writeLine(slot.colorPath);
  }
}

Status saveCatalog(FileSystem& fileSystem, const SurveyCatalog& catalog,
                   KnownContent* written) {
  TextReplacement file =
      TextReplacement::openForReplacing(fileSystem, kCatalogFileName);
  // The copy goes to `written` only once the file holds it.
  KnownContent copy;
  if (written != nullptr) file.keepCopy(copy);
  writeCatalog(file, catalog);
  Status status = file.close();
  if (status.ok() && written != nullptr) std::swap(*written, copy);
  return status;
}

namespace {

// Reads the records of `file`, three items a record, into `records`, up to
// the tenth or to where only blanks and line ends are left; returns how
// many there were.
int readRecords(TextReader& file, std::array<SurveySlot, kSlotCount>& records) {
  int count = 0;
  while (count < kSlotCount && !file.onlyBlankLeft()) {
    SurveySlot& record = records[static_cast<std::size_t>(count++)];
    record.description = file.readItem();
    record.monoPath = file.readItem();
    record.colorPath = file.readItem();
  }
  return count;
}

}  // namespace

Status readCatalog(FileSystem& fileSystem, SurveyCatalog& catalog,
                   KnownContent* read, IfMissing ifMissing) {
  TextReader file =
      ifMissing == IfMissing::kCreate
          ? TextReader::openMadeSure(fileSystem, kCatalogFileName)
          : TextReader::openForReading(fileSystem, kCatalogFileName);
  // A failed read leaves `read` holding part of the file; the caller then
  // knows the catalogue as not read.
  if (read != nullptr) file.keepCopy(*read);
  // The records go into the catalogue only once the whole read succeeded;
  // they are moved, not copied, as their items may be long.
  std::array<SurveySlot, kSlotCount> records;
  int count = readRecords(file, records);
  if (Status status = file.close(); !status.ok()) return status;
  for (int n = 1; n <= count; ++n) {
    SurveySlot& slot = catalog.slot(n);
    SurveySlot& record = records[static_cast<std::size_t>(n - 1)];
    slot.description = std::move(record.description);
    slot.monoPath = std::move(record.monoPath);
    slot.colorPath = std::move(record.colorPath);
  }
  return Status();
}

Status saveSlotChange(FileSystem& fileSystem, SurveyCatalog& catalog,
                      KnownContent& known, int slot, bool& reread) {
  reread = false;
  for (int attempt = 1; attempt <= kSaveAttempts; ++attempt) {
    // Changed, or unreadable: the read that follows tells which.
    if (!TextReader::stillHolds(fileSystem, kCatalogFileName, known).ok()) {
      SurveySlot mine = catalog.slot(slot);
      if (Status status = readCatalog(fileSystem, catalog, &known);
          !status.ok()) {
        reread = false;
        return Status::failure(StatusCode::kStale, status.message());
      }
      SurveySlot& merged = catalog.slot(slot);
      merged.description = std::move(mine.description);
      merged.monoPath = std::move(mine.monoPath);
      merged.colorPath = std::move(mine.colorPath);
      reread = true;
    }
    TextReplacement file =
        TextReplacement::openForReplacing(fileSystem, kCatalogFileName);
    KnownContent written;
    file.keepCopy(written);
    file.replaceOnlyIfStill(known);
    writeCatalog(file, catalog);
    Status status = file.close();
    if (status.ok()) {
      known = std::move(written);
      return status;
    }
    if (status.code() != StatusCode::kChangedElsewhere) {
      reread = false;
      return status;
    }
  }
  reread = false;
  return fileFailure("write", kCatalogFileName,
                     Status::failure(StatusCode::kChangedElsewhere,
                                     "it keeps being changed elsewhere"));
}

std::string savedIntoNewVersionLine(int slot) {
  return std::string(kCatalogFileName) + " was changed elsewhere: survey " +
         std::to_string(slot) + " is saved into the new version";
}

}  // namespace survey
