#include "ostrel/peliodlllink.h"

namespace ostrel {

void CPeliodllLink::queue(int id, const char* head, std::string text) {
  std::lock_guard lock(lock_);
  answers_.push_back(Answer{id, head, std::move(text)});
}

void CPeliodllLink::discardAll() {
  std::lock_guard lock(lock_);
  answers_.clear();
}

int CPeliodllLink::count() const {
  std::lock_guard lock(lock_);
  return static_cast<int>(answers_.size());
}

int CPeliodllLink::take(Answer* out) {
  std::lock_guard lock(lock_);
  if (answers_.empty()) return -1;
  *out = std::move(answers_.front());
  answers_.pop_front();
  return static_cast<int>(answers_.size());
}

}  // namespace ostrel
