#pragma once
// The answer queue: every answer of the library leaves through here.
//
// An answer is an id (the addressee), a head ("CONT", "INFO" or "DATA") and
// a text. Answers are read in the order they were queued. The queue is
// reached from the host's thread (exports and the drop timer); a lock keeps
// it sound should a host call from more than one thread.
#include <deque>
#include <mutex>
#include <string>

namespace ostrel {

class CXBTdevices;

struct Answer {
  int id = 0;
  std::string head;
  std::string text;
};

class CPeliodllLink {
 public:
  void setRecorder(CXBTdevices* recorder) { recorder_ = recorder; }
  CXBTdevices* recorder() const { return recorder_; }

  void queue(int id, const char* head, std::string text);
  void discardAll();
  int count() const;
  // Takes the oldest answer. Returns the number still queued after it, or
  // -1 (and leaves *out untouched) when the queue is empty.
  int take(Answer* out);

 private:
  CXBTdevices* recorder_ = nullptr;
  mutable std::mutex lock_;
  std::deque<Answer> answers_;
};

}  // namespace ostrel
