// The names of the files a run owns, kept where an interrupt handler can reach them: a fixed
// table of copies, each with what the system needs besides the name to find the file (Place: on
// POSIX the directory it was made in, held open), which the handler reads without allocating or
// locking. Whoever changes the table keeps the handler from running meanwhile (blocked signals, a
// lock); the handler only reads it. Char is char for POSIX names, wchar_t for Windows ones.
#pragma once

#include <algorithm>
#include <string_view>

namespace balance {

// Nothing besides the name: the system finds the file by its name alone.
struct name_only {};

template <typename Char, typename Place = name_only>
class owned_files {
 public:
  // Adds a copy of path with its place. A run owns a few files at a time; beyond SLOTS the name
  // is not kept.
  void own(std::basic_string_view<Char> path, const Place& place = {}) {
    for (slot& entry : slots_) {
      if (entry.path == nullptr) {
        Char* copy = new Char[path.size() + 1];
        std::copy(path.begin(), path.end(), copy);
        copy[path.size()] = Char{};
        entry.place = place;
        entry.path = copy;
        return;
      }
    }
  }

  // The place of an owned path; null when path is not owned.
  const Place* find(std::basic_string_view<Char> path) const {
    for (const slot& entry : slots_) {
      if (entry.path != nullptr && path == entry.path) return &entry.place;
    }
    return nullptr;
  }

  void disown(std::basic_string_view<Char> path) {
    for (slot& entry : slots_) {
      if (entry.path != nullptr && path == entry.path) {
        delete[] entry.path;
        entry.path = nullptr;
        return;
      }
    }
  }

  // Calls remove with each name, as a zero-terminated string, and its place.
  template <typename Remove>
  void for_each(Remove remove) const {
    for (const slot& entry : slots_) {
      if (entry.path != nullptr) remove(entry.path, entry.place);
    }
  }

 private:
  static constexpr int SLOTS = 8;
  struct slot {
    Char* path = nullptr;
    Place place{};
  };
  slot slots_[SLOTS] = {};
};

}  // namespace balance
