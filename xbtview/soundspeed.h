#pragma once
// Sound speed in sea water from a temperature at a depth, for showing a
// temperature profile as sound speed. Pure; any thread.
//
// Mackenzie's nine-term equation (K. V. Mackenzie, "Nine-term equation for
// sound speed in the oceans", J. Acoust. Soc. Am. 70(3), 807-812, 1981),
// with the salinity taken as 35 (an XBT measures no salinity), which leaves
//   c = 1448.96 + 4.591 T - 5.304e-2 T^2 + 2.374e-4 T^3
//       + 1.630e-2 D + 1.675e-7 D^2 - 7.139e-13 T D^3
// with T in degrees Celsius, D in metres, c in metres a second. Stated
// range: T -2 to 30 C, D 0 to 8000 m; standard error about 0.07 m/s for
// salinity 35 (a salinity of 34 or 36 moves c by 1.3 m/s).
namespace xbtview {

double soundSpeed(double temperature, double depth);

}  // namespace xbtview
