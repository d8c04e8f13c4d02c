#include "colpex/typedline.h"

#include "platform/framing.h"

namespace colpex {

std::string normalText(std::string text) {
  if (text.size() == 4) text += ' ';
  else if (text.size() < 4) text += "     ";
  for (;;) {
    const std::size_t at = text.find(kEscapedLineEnd);
    if (at == std::string::npos || at == 0) break;
    text.replace(at, kEscapedLineEnd.size(), "\r\n");
  }
  return text;
}

std::string testText(std::string text, int number) {
  if (text.size() < 5) text = "INFO1";
  return text + ": message number <" + std::to_string(number) + ">";
}

std::string frameOf(const std::string& text) {
  const std::size_t split = text.size() < 4 ? text.size() : 4;
  return frame::Build(std::string_view(text).substr(0, split), std::string_view(text).substr(split));
}

std::string typedLineFrame(const std::string& line, bool normalMode, int* sentCount) {
  ++*sentCount;
  return frameOf(normalMode ? normalText(line) : testText(line, *sentCount));
}

std::string loadLine(std::string_view fileText) {
  std::string line = "CONT Load\\r\\n2\\r\\nmessage\\r\\n";
  line.append(frame::cText(fileText));
  return line;
}

}  // namespace colpex
