// Rapid test mode time-scaled (0.01): the 3.5 minutes take 2.1 s.
#include "corvane/tests/rapid.h"

namespace corvanetest {

TEST_F(RapidTestMode, TimesEveryRecordFor210Seconds) { oneRecordLasts210Seconds(0.01); }

}  // namespace corvanetest
