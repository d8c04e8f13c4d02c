// A recorder interface library for sondrel's tests: the exports sondrel
// binds ("ostrel.dll" to the suite's loader), with an answer queue and a
// vocabulary that makes answers the real library never queues. Built as
// libostrel.so in two forms: whole, and without InitPelioIF.
//
//   answer N    one INFO answer to the id whose body is N characters long
//   three       three CONT answers to the id, "first", "second", "third"
//   inits       INFO "inits=<calls of InitPelioIF so far>"
//   anything else: INFO "Unknown Message"
//
// sondrel calls MessageCONT and MessageRQST on its workers and ReadFullMsg
// on its user-interface thread: one lock guards the queue.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>

#define RECORDERLIB_API extern "C" __attribute__((visibility("default")))

namespace {

struct Answer {
  int id;
  std::string head, body;
};

std::mutex lock;
std::deque<Answer> queue;
int inits = 0;

void Dispatch(int id, const char* text) {
  const std::lock_guard<std::mutex> hold(lock);
  const std::string t = text ? text : "";
  if (t.rfind("answer ", 0) == 0) {
    const long n = std::strtol(t.c_str() + 7, nullptr, 10);
    queue.push_back({id, "INFO", std::string(n > 0 && n < 100000 ? static_cast<std::size_t>(n) : 0, 'x')});
  } else if (t == "three") {
    for (const char* word : {"first", "second", "third"}) queue.push_back({id, "CONT", word});
  } else if (t == "inits") {
    queue.push_back({id, "INFO", "inits=" + std::to_string(inits)});
  } else {
    queue.push_back({id, "INFO", "Unknown Message"});
  }
}

}  // namespace

#ifndef RECORDERLIB_WITHOUT_INIT
RECORDERLIB_API int InitPelioIF() {
  const std::lock_guard<std::mutex> hold(lock);
  ++inits;
  queue.clear();
  return 1;
}
#endif

RECORDERLIB_API int MessageRQST(int id, const char* text) {
  Dispatch(id, text);
  return 0;
}

RECORDERLIB_API int MessageCONT(int id, const char* text) {
  Dispatch(id, text);
  return 0;
}

RECORDERLIB_API int ReadFullMsg(int* id, char* head, char* text) {
  const std::lock_guard<std::mutex> hold(lock);
  if (queue.empty()) return -1;
  const Answer a = queue.front();
  queue.pop_front();
  *id = a.id;
  std::snprintf(head, 20, "%s", a.head.c_str());
  // The caller's text buffer holds 10000 bytes.
  std::snprintf(text, 10000, "%s", a.body.c_str());
  return static_cast<int>(queue.size());
}
