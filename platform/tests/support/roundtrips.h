#pragma once
// The client side of the suite's round-trip benchmarks: N connections on
// loopback driven from the calling thread, each sending one frame and
// waiting for its whole answer before sending the next.
#include <cstddef>
#include <string>
#include <vector>

namespace loopclient {

struct RoundTrips {
  bool ok = false;
  std::size_t frames = 0;  // measured round trips
  double medianUs = 0, p99Us = 0, framesPerSecond = 0;
  double connectMs = 0;  // making and proving the connections
};

// Connects `clients` times to 127.0.0.1:port, five at a time, each batch
// proven accepted by one round trip (a listening socket with a small backlog
// would otherwise make a burst wait for the client's SYN retry). Then measures
// `frames` round trips of `frame` after an unmeasured warm-up of
// max(frames / 10, 5 * clients). An answer is whole when its length field
// says so. Fails (ok false) when a connection fails, or nothing arrives for
// ten seconds.
RoundTrips MeasureRoundTrips(int port, int clients, std::size_t frames, const std::string& frame);

struct Burst {
  bool ok = false;
  int answered = 0;
  double ms = 0;  // first connect to last whole answer
};

// Connects `clients` times to 127.0.0.1:port as fast as one thread can,
// sending `frame` on each connection as soon as it is made, then waits until
// every connection has one whole answer. Fails (ok false) when a connection
// fails, an answer is not a frame, or nothing arrives for ten seconds.
Burst MeasureBurst(int port, int clients, const std::string& frame);

// "1,10,100" as numbers.
std::vector<int> ParseCounts(const char* list);

}  // namespace loopclient
