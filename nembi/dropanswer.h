#pragma once
// A drop's DATA answer as the Drop mode reads it: the lower-cased answer,
// "data" and one data line read by the profile library's data-line reader
// (line number, depth in metres, converted value, the two last taken in
// single precision), and the data line it shows for it.
//
// Pure functions, called by the view on the user-interface thread.
#include <QString>

namespace nembi {

struct DataAnswer {
  int line = 0;
  float depth = 0;
  float value = 0;
};
// False unless the answer is "data" and a whole data line.
bool readDataAnswer(const QString& lowered, DataAnswer* answer);
// "%4d   %6.1f metres   %6.3f degrees".
QString dataLineText(const DataAnswer& answer);

}  // namespace nembi
