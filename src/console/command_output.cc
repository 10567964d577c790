#include "console/command_output.h"

#include <string>

#include "text/visible_text.h"

namespace survey {

void CommandOutput::writeOut(std::string_view bytes) {
  // After a failure the rest would only be a piece cut from its middle,
  // or go on failing; the first failure is the one to tell.
  if (!outputStatus_.ok() || bytes.empty()) return;
  outputStatus_ = writeOutBytes(bytes);
}

void CommandOutput::writeError(std::string_view bytes) {
  if (!errorIsTerminal()) {
    writeErrorBytes(bytes);
    return;
  }
  std::string shown;
  while (!bytes.empty()) {
    const std::size_t end = bytes.find('\n');
    shown += visibleText(bytes.substr(0, end), charset());
    if (end == std::string_view::npos) break;
    shown += '\n';
    bytes.remove_prefix(end + 1);
  }
  writeErrorBytes(shown);
}

}  // namespace survey
