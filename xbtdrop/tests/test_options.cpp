// The command line's whole numbers and addresses: ports, HOST[:PORT], the
// recorder code and the time-outs, taken within their ranges and refused
// outside them.
#include <gtest/gtest.h>

#include "xbtdrop/options.h"

namespace {

using namespace xbtdrop;

TEST(XbtdropOptions, NumbersAndAddressesWithinTheirRanges) {
  struct Case {
    QStringList args;
    bool accepted;
  };
  const Case cases[] = {
      {{"--port", "1"}, true},           {{"--port", "65535"}, true},      {{"--port", "0"}, false},
      {{"--port", "65536"}, false},      {{"--port", "x"}, false},         {{"--gpsd", "ship"}, true},
      {{"--gpsd", "ship:2948"}, true},   {{"--gpsd", "ship:0"}, false},    {{"--gpsd", ":2948"}, false},
      {{"--corvane", "relay"}, true},    {{"--corvane", "relay:1"}, true}, {{"--corvane", "relay:65536"}, false},
      {{"--corvane", ":58296"}, false},  {{"--recorder-code", "0"}, true}, {{"--recorder-code", "99"}, true},
      {{"--recorder-code", "-1"}, false}, {{"--timeout", "86400"}, true},  {{"--timeout", "0"}, false},
      {{"--insert-timeout", "86401"}, false},
  };
  for (const Case& c : cases) {
    Options o;
    bool help = false;
    QString error;
    EXPECT_EQ(Parse(c.args, &o, &help, &error), c.accepted) << c.args.join(' ').toStdString() << ": " << error.toStdString();
  }
  Options o;
  bool help = false;
  QString error;
  ASSERT_TRUE(Parse({"--port", "4001", "--gpsd", "ship:2948", "--corvane", "relay", "--recorder-code", "7", "--timeout", "30"},
                    &o, &help, &error));
  EXPECT_EQ(o.port, 4001);
  EXPECT_EQ(o.gpsdHost, QLatin1String("ship"));
  EXPECT_EQ(o.gpsdPort, QLatin1String("2948"));
  EXPECT_EQ(o.corvaneHost, QLatin1String("relay"));
  EXPECT_EQ(o.corvanePort, 58296);
  EXPECT_EQ(o.recorderCode, 7);
  EXPECT_EQ(o.timeoutS, 30);
  ASSERT_TRUE(Parse({"--corvane", "relay:4002"}, &o, &help, &error));
  EXPECT_EQ(o.corvanePort, 4002);
}

}  // namespace
