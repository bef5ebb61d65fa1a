// The base name as it is typed at the prompt: the first word of standard input, taken from the
// pieces the system delivers (a line at a time from a terminal, larger blocks from a pipe or a
// file), and whether its line held more than that word. White space (is_white_space) before the
// word, empty lines included, is skipped; the word ends at white space, a zero character or the
// end of the input; its line ends at the next line feed. Char is char for bytes, wchar_t for the
// characters a Windows console delivers. Pure, so the rules are tested alike on every system.
#pragma once

#include <string>
#include <string_view>

#include "platform/text_bytes.h"

namespace balance {

template <typename Char>
class name_scanner {
 public:
  // Takes the next piece of input. Returns true once the word and the rest of its line are
  // complete: nothing more need be read, and what the piece holds after that line end is not
  // looked at. At the end of the input, what was taken so far is the result.
  bool take(std::basic_string_view<Char> piece) {
    for (const Char c : piece) {
      if (phase_ == phase::done) break;
      take_one(std::char_traits<Char>::to_int_type(c), c);
    }
    return phase_ == phase::done;
  }

  // The word; empty when the input held none.
  const std::basic_string<Char>& word() const { return word_; }
  // Whether the word's line held more than white space after the word (a zero character ending
  // the word counts as more).
  bool rest_ignored() const { return rest_ignored_; }

 private:
  enum class phase { before_word, in_word, after_word, done };

  void take_one(int code, Char c) {
    if (phase_ == phase::before_word) {
      if (is_white_space(code)) return;
      phase_ = phase::in_word;
    }
    if (phase_ == phase::in_word) {
      if (code != 0 && !is_white_space(code)) {
        word_.push_back(c);
        return;
      }
      phase_ = phase::after_word;  // the character that ends the word is part of the rest
    }
    if (code == '\n') {
      phase_ = phase::done;
    } else if (!is_white_space(code)) {
      rest_ignored_ = true;
    }
  }

  phase phase_ = phase::before_word;
  std::basic_string<Char> word_;
  bool rest_ignored_ = false;
};

// Takes a UTF-8 byte-order mark (EF BB BF, as Notepad and PowerShell write it) off the start of
// piped input, piece by piece: a mark split between pieces is found too. What it gives is the
// input without the mark; whether there was one says the input is UTF-8.
class byte_order_mark_filter {
 public:
  // The part of piece to scan. While the input so far could still be the mark's beginning it gives
  // nothing and holds those bytes back.
  std::string_view pass(std::string_view piece) {
    if (decided_) return piece;
    held_.append(piece);
    if (held_.size() < MARK.size() && MARK.starts_with(held_)) return {};
    decided_ = true;
    marked_ = held_.starts_with(MARK);
    return std::string_view(held_).substr(marked_ ? MARK.size() : 0);
  }
  // At the end of the input: what was held back (the start of a mark that the input cut short).
  std::string_view rest() const { return decided_ ? std::string_view() : std::string_view(held_); }
  bool marked() const { return marked_; }

 private:
  static constexpr std::string_view MARK = "\xEF\xBB\xBF";
  std::string held_;
  bool decided_ = false;
  bool marked_ = false;
};

}  // namespace balance
