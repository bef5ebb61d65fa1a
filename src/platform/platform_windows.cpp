// The platform on Windows: the console is the standard handles read and written with ReadFile and
// WriteFile, so bytes pass unchanged in both directions (the CR LF of a line break is added here)
// and standard input is never read past the token asked for; the key press comes from the console
// input buffer itself (CONIN$), whatever standard input is redirected to.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "common/text_file.h"
#include "platform/platform.h"
#include "platform/portable_platform.h"

namespace balance {

namespace {

// Reads one byte of standard input into c. False at the end of input or on an error.
bool read_byte(HANDLE input, unsigned char& c) {
  DWORD got = 0;
  return ReadFile(input, &c, 1, &got, nullptr) && got == 1;
}

// Writes all bytes; gives up silently on an error, since the console has no one to tell.
void write_all(HANDLE output, const char* bytes, std::size_t size) {
  while (size > 0) {
    const DWORD chunk = size > 0x10000 ? 0x10000 : static_cast<DWORD>(size);
    DWORD done = 0;
    if (!WriteFile(output, bytes, chunk, &done, nullptr) || done == 0) return;
    bytes += done;
    size -= done;
  }
}

// Keys that change other keys rather than being pressed for themselves.
bool is_modifier_key(WORD key) {
  switch (key) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_LSHIFT:
    case VK_RSHIFT:
    case VK_LCONTROL:
    case VK_RCONTROL:
    case VK_LMENU:
    case VK_RMENU:
    case VK_LWIN:
    case VK_RWIN:
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL:
      return true;
    default:
      return false;
  }
}

// Function keys and the cursor and editing keys: they yield no character but are real presses.
bool is_extended_key(const KEY_EVENT_RECORD& key) {
  const WORD code = key.wVirtualKeyCode;
  if (code >= VK_F1 && code <= VK_F24) return true;
  if (code >= VK_PRIOR && code <= VK_DOWN) return true;  // Page Up/Down, End, Home, arrows
  if (code == VK_INSERT || code == VK_DELETE) return true;
  return (key.dwControlKeyState & ENHANCED_KEY) != 0 && !is_modifier_key(code);
}

bool ends_wait(const INPUT_RECORD& record) {
  if (record.EventType != KEY_EVENT) return false;  // mouse, focus, window and menu events
  const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
  if (!key.bKeyDown) return false;
  return key.uChar.UnicodeChar != 0 || is_extended_key(key);
}

// Reads console input events until a key press that ends the wait, or until a read fails.
void read_key_press(HANDLE console) {
  for (;;) {
    INPUT_RECORD record{};
    DWORD got = 0;
    if (!ReadConsoleInputW(console, &record, 1, &got)) return;
    if (got == 1 && ends_wait(record)) return;
  }
}

class windows_platform final : public portable_platform {
 public:
  void write_console(std::string_view bytes) override {
    std::string out;
    append_crlf(out, bytes);
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    if (output == nullptr || output == INVALID_HANDLE_VALUE) return;
    // WriteFile keeps no buffer of its own, so the text is visible at once.
    write_all(output, out.data(), out.size());
  }

  std::string read_token() override {
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    if (input == nullptr || input == INVALID_HANDLE_VALUE) return {};
    return assemble_token([&](unsigned char& c) { return read_byte(input, c); });
  }

  void wait_for_key() override {
    const HANDLE console =
        CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (console == INVALID_HANDLE_VALUE) return;
    DWORD saved = 0;
    if (GetConsoleMode(console, &saved)) {
      const DWORD waiting = saved & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT |
                                                        ENABLE_MOUSE_INPUT | ENABLE_WINDOW_INPUT);
      // Flushing drops what was typed ahead (the rest of the line typed at the prompt), so only
      // a key pressed from now on ends the wait; afterwards it drops the key's release and any
      // further events of the same press, which must not reach the shell.
      if (SetConsoleMode(console, waiting) && FlushConsoleInputBuffer(console)) {
        read_key_press(console);
        FlushConsoleInputBuffer(console);
      }
      SetConsoleMode(console, saved);
    }
    CloseHandle(console);
  }
};

}  // namespace

platform& system_platform() {
  static windows_platform instance;
  return instance;
}

}  // namespace balance
