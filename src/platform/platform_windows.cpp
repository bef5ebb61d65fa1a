// The platform on Windows: the console is the standard handles read and written with ReadFile and
// WriteFile, so bytes pass unchanged in both directions (the CR LF of a line break is added here)
// and standard input is never read past the token asked for; the key press comes from the console
// input buffer itself (CONIN$), whatever standard input is redirected to. The millisecond clock
// is the performance counter, which is monotonic.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

#include "common/text_file.h"
#include "platform/console_key_events.h"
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

// Reads console input events until a key press that ends the wait, or until a read fails.
void read_key_press(HANDLE console) {
  for (;;) {
    INPUT_RECORD record{};
    DWORD got = 0;
    if (!ReadConsoleInputW(console, &record, 1, &got)) return;
    if (got == 1 && ends_key_wait(record)) return;
  }
}

// The performance counter's current value.
std::int64_t performance_count() {
  LARGE_INTEGER count{};
  QueryPerformanceCounter(&count);
  return count.QuadPart;
}

// The performance counter's ticks per second, fixed at boot.
std::int64_t performance_frequency() {
  LARGE_INTEGER frequency{};
  QueryPerformanceFrequency(&frequency);
  return frequency.QuadPart;
}

// Switches a standard stream to binary mode, if the process has one: a process started without
// a standard stream has no descriptor for it (negative), and the C library would treat the call as
// an invalid parameter.
void set_binary_mode(FILE* stream) {
  const int descriptor = _fileno(stream);
  if (descriptor >= 0) _setmode(descriptor, _O_BINARY);
}

class windows_platform final : public portable_platform {
 public:
  windows_platform() : started_(performance_count()), frequency_(performance_frequency()) {
    // Nothing the C library writes or reads on the standard streams may translate line ends:
    // the program's own CR LF bytes must pass unchanged.
    set_binary_mode(stdout);
    set_binary_mode(stdin);
  }

  std::int64_t clock_ms() override {
    const std::int64_t ticks = performance_count() - started_;
    // In two parts, so that ticks * 1000 cannot overflow however long the process runs.
    return ticks / frequency_ * 1000 + ticks % frequency_ * 1000 / frequency_;
  }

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

 private:
  std::int64_t started_;
  std::int64_t frequency_;
};

}  // namespace

platform& system_platform() {
  static windows_platform instance;
  return instance;
}

}  // namespace balance
