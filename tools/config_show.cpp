/*
 * Turns a configuration image into one block of text for a terminal. showConfig writes the heading
 * lines from the settings, then walks the used slots from the top down and passes each stored text
 * through addRow, which splits it with textLines and escapes it byte by byte with printable. It
 * keeps no state and changes nothing in the image; broken rules are only counted at the end.
 */
#include "config_show.h"

#include <cstdio>
#include <vector>

#include "config_faults.h"
#include "factor_text.h"
#include "method_fields.h"
#include "model/latin1_text.h"
#include "model/message_text.h"

namespace tavelor {
namespace {

constexpr std::size_t kLabelWidth = 21;

// One byte's character for the terminal: printable Latin-1 as UTF-8, the rest escaped.
std::string printable(unsigned char byte) {
  // Bytes 0x7F to 0x9F fall through both tests and are escaped, since they are control characters
  // in Latin-1 too; 0xE9 becomes the two UTF-8 bytes of é.
  if (byte == '\t' || (byte >= 0x20 && byte < 0x7F))
    return std::string(1, static_cast<char>(byte));
  if (byte >= 0xA0)
    return latin1ToUtf8(std::string_view(reinterpret_cast<const char *>(&byte), 1));
  return hexEscape(byte);
}

// The lines of a text; the description keeps its line breaks as CR LF.
std::vector<std::string> textLines(std::string_view text) {
  // Starting with one empty line means that an empty text still gives a row with its label.
  // "ab\r\ncd" gives two lines; a CR without an LF after it is escaped like other control bytes.
  std::vector<std::string> lines(1);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
      continue;
    if (byte == '\n')
      lines.emplace_back();
    else
      lines.back() += printable(byte);
  }
  return lines;
}

void addRow(std::string &out, std::string_view label, std::string_view text) {
  const std::vector<std::string> lines = textLines(text);
  std::string padded = "  " + std::string(label);
  padded.resize(kLabelWidth + 2, ' ');
  for (std::size_t i = 0; i < lines.size(); ++i) {
    out += i == 0 ? padded : std::string(kLabelWidth + 2, ' ');
    out += lines[i];
    out += '\n';
  }
}

std::string directionText(int code) {
  const char *name = code == kLeft ? "left" : code == kRight ? "right" : "unknown";
  return std::string(name) + " (" + std::to_string(code) + ")";
}

std::string outputModeText(int code) {
  const char *name = code == kModeVoltage     ? "output voltage"
                     : code == kModePumpSpeed ? "pump speed"
                     : code == kModeVolume    ? "volume per minute"
                                              : "unknown";
  return std::string(name) + " (" + std::to_string(code) + ")";
}

std::string portText(std::uint16_t port) {
  // The longest result, "$FFFF (65535)", is 13 characters and its zero, so 16 are enough; port 570
  // gives "$23A (570)".
  char text[16];
  std::snprintf(text, sizeof text, "$%X (%u)", port, port);
  return text;
}

} // namespace

std::string showConfig(const ConfigImage &image, std::string_view title) {
  const MethodTable &table = image.table;
  const UsedIndexes used = usedIndexes(table);
  // The title is the caller's own path, in the terminal's own encoding.
  std::string out(title);
  out += '\n';
  out += "Methods: " + std::to_string(used.lastIndex + 1) + ", current method " +
         std::to_string(used.lastIndex - used.currentIndex) + "\n";
  out += "Interface address: " + portText(image.settings.port.get()) + "\n";
  out += "Calibration factor [/V]: Rotates [/min] " + exactFactorText(image.settings.speedFactor) +
         ", Volume [ml/min] " + exactFactorText(image.settings.volumeFactor) + "\n";

  // The menu lists the top slot first, as number 0.
  for (int slot = used.lastIndex; slot >= 0; --slot) {
    const auto index = static_cast<std::size_t>(slot);
    const MethodRecord &method = table.methods[index];
    // With lastIndex 4, slot 4 prints as method 0 and slot 0 as method 4, by the same subtraction
    // as in the current method's line above.
    out += "\nMethod " + std::to_string(used.lastIndex - slot) + " - ";
    // The lines are joined without a break so that the heading stays on one line.
    for (const std::string &line : textLines(table.names[index].view()))
      out += line;
    out += slot == used.currentIndex ? "  (current)\n" : "\n";
    addRow(out, "Direction", directionText(method.direction.get()));
    addRow(out, "Output mode", outputModeText(method.outputMode.get()));
    for (const MethodTextField &field : kMethodTextFields)
      addRow(out, field.label, (method.*field.member).view());
  }

  const std::size_t faults = imageFaults(image).size();
  if (faults > 0)
    out += "\nThis file breaks the rules in " + std::to_string(faults) +
           (faults == 1 ? " place" : " places") + "; \"tavelor-config check\" lists them.\n";
  return out;
}

} // namespace tavelor
