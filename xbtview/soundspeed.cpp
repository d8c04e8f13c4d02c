#include "xbtview/soundspeed.h"

namespace xbtview {

double soundSpeed(double t, double d) {
  // The salinity terms, 1.340 (S - 35) and -1.025e-2 T (S - 35), vanish at S = 35.
  return 1448.96 + 4.591 * t - 5.304e-2 * t * t + 2.374e-4 * t * t * t + 1.630e-2 * d + 1.675e-7 * d * d -
         7.139e-13 * t * d * d * d;
}

}  // namespace xbtview
