// Rapid test mode at real time: one record, three and a half minutes of
// transmitting through the simulated WildCat at its own pace.
#include "corvane/tests/rapid.h"

namespace corvanetest {

TEST_F(RapidTestMode, ARecordAtRealTimeLasts210Seconds) { oneRecordLasts210Seconds(1.0); }

}  // namespace corvanetest
