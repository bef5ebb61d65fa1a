// The names of the files a run owns, kept where an interrupt handler can reach them: a fixed
// table of copies, which the handler reads without allocating or locking. Whoever changes the
// table keeps the handler from running meanwhile (blocked signals, a lock); the handler only
// reads it. Char is char for POSIX names, wchar_t for Windows ones.
#pragma once

#include <algorithm>
#include <string_view>

namespace balance {

template <typename Char>
class owned_files {
 public:
  // Adds a copy of path. A run owns a few files at a time; beyond SLOTS the name is not kept.
  void own(std::basic_string_view<Char> path) {
    for (Char*& slot : slots_) {
      if (slot == nullptr) {
        slot = new Char[path.size() + 1];
        std::copy(path.begin(), path.end(), slot);
        slot[path.size()] = Char{};
        return;
      }
    }
  }

  void disown(std::basic_string_view<Char> path) {
    for (Char*& slot : slots_) {
      if (slot != nullptr && path == slot) {
        delete[] slot;
        slot = nullptr;
        return;
      }
    }
  }

  // Calls remove with each name, as a zero-terminated string.
  template <typename Remove>
  void for_each(Remove remove) const {
    for (const Char* path : slots_) {
      if (path != nullptr) remove(path);
    }
  }

 private:
  static constexpr int SLOTS = 8;
  Char* slots_[SLOTS] = {};
};

}  // namespace balance
