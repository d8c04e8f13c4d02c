#include "corvane/txport.h"

#include <algorithm>

void TxPort::ReadText(int max, char* buffer) {
  buffer[0] = '\0';
  std::string raw(static_cast<std::size_t>(std::clamp(max, 0, kMaxRead)), '\0');
  int n = 0;
  if (!Read(static_cast<int>(raw.size()), raw.data(), &n)) return;
  int k = 0;
  while (k < n && raw[k] != '\0' && static_cast<unsigned char>(raw[k]) < 128) {
    buffer[k] = raw[k];
    ++k;
  }
  buffer[k] = '\0';
}
