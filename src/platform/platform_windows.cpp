// The platform on Windows. Names are Unicode: the program holds them in UTF-8 and every file is
// opened, made, moved and removed through the wide calls (windows_text.h), so a name means the
// file the user typed whatever the code pages. Typed at a console, the name is read as the
// characters typed (ReadConsoleW); from a pipe or a file, as bytes in the console's input code
// page, or the ANSI one without a console. Output to a console window goes as UTF-16 through
// WriteConsoleW, so the texts read correctly whatever its code page; to a file or a pipe, as bytes
// through WriteFile: the program's own texts unchanged, names in CP866 like them (the CR LF of a
// line break is added here). The key press comes from the console input buffer itself (CONIN$),
// whatever standard input is redirected to. The millisecond clock is the performance counter,
// which is monotonic. Files are Win32 handles, so that a new file is made with CREATE_NEW and a
// file to read is checked with GetFileType before anything reads it.
#include <fcntl.h>
#include <io.h>
#include <process.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <exception>
#include <memory>
#include <system_error>
#include <utility>

#include "platform/allocation_failure.h"
#include "platform/console_encoding.h"
#include "platform/console_key_events.h"
#include "platform/large_memory.h"
#include "platform/name_scanner.h"
#include "platform/owned_files.h"
#include "platform/platform.h"
#include "platform/portable_platform.h"
#include "platform/processors.h"
#include "platform/text_bytes.h"
#include "platform/windows_api.h"
// After <windows.h>: CommandLineToArgvW.
#include <shellapi.h>
#include "platform/windows_text.h"
#include "platform/worker_thread.h"

namespace balance {

namespace {

// The most bytes of a pipe or a file, and characters of a console, one read of the name takes.
constexpr DWORD NAME_PIECE = 64 * 1024;
constexpr DWORD NAME_PIECE_CHARACTERS = 4096;
// The pauses before the tries again of a replace that another process holds up: about a second in
// all, which outlasts another run's replace of the same name.
constexpr DWORD REPLACE_RETRY_PAUSES_MS[] = {10, 20, 40, 80, 150, 300, 400};
// Typed at a console, Ctrl+Z ends the input, as it does for the console's byte reads.
constexpr wchar_t END_OF_INPUT = L'\x1A';

// Hands all of data to write(chunk, size, done) in pieces of at most limit elements, until it has
// taken them or fails; gives up silently then, since the console has no one to tell.
template <typename Element, typename Write>
void write_in_pieces(const Element* data, std::size_t size, std::size_t limit, Write write) {
  while (size > 0) {
    const auto piece = static_cast<DWORD>(size > limit ? limit : size);
    DWORD done = 0;
    if (!write(data, piece, done) || done == 0) return;
    data += done;
    size -= done;
  }
}

// Writes all bytes to a file or pipe.
void write_all(HANDLE output, const char* bytes, std::size_t size) {
  write_in_pieces(bytes, size, 0x10000, [&](const char* piece, DWORD length, DWORD& done) {
    return WriteFile(output, piece, length, &done, nullptr) != 0;
  });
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

// Console text as the characters WriteConsoleW shows: own text from CP866, whatever the console's
// code page; text from outside from UTF-8.
std::wstring console_characters(std::string_view bytes, text_origin origin) {
  if (origin == text_origin::outside) return widen(bytes, CP_UTF8);
  std::wstring wide;
  for (const char byte : bytes) wide.push_back(cp866_character(static_cast<unsigned char>(byte)));
  return wide;
}

// The name typed at a console, as the characters typed; the console delivers a line per read.
typed_name read_console_name(HANDLE console) {
  name_scanner<wchar_t> scanner;
  std::wstring piece(NAME_PIECE_CHARACTERS, L'\0');
  for (;;) {
    DWORD got = 0;
    if (!ReadConsoleW(console, piece.data(), NAME_PIECE_CHARACTERS, &got, nullptr) || got == 0) {
      break;
    }
    const std::wstring_view text(piece.data(), got);
    const std::size_t end = text.find(END_OF_INPUT);
    if (scanner.take(text.substr(0, end)) || end != std::wstring_view::npos) break;
  }
  return {utf8(scanner.word()), scanner.rest_ignored()};
}

// The name from a pipe or a file: bytes in the code page the console's input has, or, in a
// process without a console, in the ANSI code page, as the C library would read them; UTF-8 when
// the input begins with a byte-order mark, which is no part of the name.
typed_name read_piped_name(HANDLE input) {
  name_scanner<char> scanner;
  byte_order_mark_filter mark;
  std::string piece(NAME_PIECE, '\0');
  bool complete = false;
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(input, piece.data(), NAME_PIECE, &got, nullptr) || got == 0) break;
    if (scanner.take(mark.pass({piece.data(), got}))) {
      complete = true;
      break;
    }
  }
  if (!complete) scanner.take(mark.rest());
  const UINT console_code_page = GetConsoleCP();
  const UINT code_page = mark.marked()            ? CP_UTF8
                         : console_code_page != 0 ? console_code_page
                                                  : CP_ACP;
  return {utf8(widen(scanner.word(), code_page)), scanner.rest_ignored()};
}

// Writes characters to a console.
void write_characters(HANDLE console, const std::wstring& text) {
  write_in_pieces(text.data(), text.size(), 0x4000,
                  [&](const wchar_t* piece, DWORD length, DWORD& done) {
                    return WriteConsoleW(console, piece, length, &done, nullptr) != 0;
                  });
}

// The handle of a standard stream when it is a console, else null.
HANDLE console_handle(DWORD stream) {
  const HANDLE handle = GetStdHandle(stream);
  DWORD mode = 0;
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &mode)) {
    return nullptr;
  }
  return handle;
}

// Writes text to a standard stream, each '\n' as CR LF: to a console as its characters, to a file
// or a pipe as CP866 bytes ('?' for a character of a name that CP866 cannot hold).
void write_standard(DWORD stream, std::string_view bytes, text_origin origin) {
  std::string out;
  append_crlf(out, bytes);
  if (const HANDLE console = console_handle(stream)) {
    write_characters(console, console_characters(out, origin));
    return;
  }
  const HANDLE output = GetStdHandle(stream);
  if (output == nullptr || output == INVALID_HANDLE_VALUE) return;
  if (origin == text_origin::outside) {
    std::string cp866;
    append_utf8_as_cp866(cp866, out);
    out.swap(cp866);
  }
  // WriteFile keeps no buffer of its own, so the text is visible at once.
  write_all(output, out.data(), out.size());
}

// The width of a console's screen buffer in characters; 0 when unknown.
std::size_t console_columns(HANDLE console) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(console, &info) || info.dwSize.X <= 0) return 0;
  return static_cast<std::size_t>(info.dwSize.X);
}

// ERROR_DIRECTORY_NOT_SUPPORTED, which not every SDK's headers define: what the system says of a
// file operation on a directory.
constexpr DWORD DIRECTORY_NOT_SUPPORTED = 336;

// The C library's error number for a system error code: the cause of the failure, and its words
// where the system has none. A name too long for the system is told as such, not as a file that
// does not exist, for which the run would offer to create it.
int errno_from_system_error(DWORD error) {
  struct mapping {
    DWORD system_error;
    int errno_value;
  };
  static constexpr mapping TABLE[] = {
      {ERROR_FILE_NOT_FOUND, ENOENT},
      {ERROR_PATH_NOT_FOUND, ENOENT},
      {ERROR_INVALID_DRIVE, ENOENT},
      {ERROR_BAD_NETPATH, ENOENT},
      {ERROR_BAD_NET_NAME, ENOENT},
      {ERROR_BAD_PATHNAME, ENOENT},
      {ERROR_ACCESS_DENIED, EACCES},
      {ERROR_SHARING_VIOLATION, EACCES},
      {ERROR_LOCK_VIOLATION, EACCES},
      {ERROR_WRITE_PROTECT, EACCES},
      {ERROR_FILE_EXISTS, EEXIST},
      {ERROR_ALREADY_EXISTS, EEXIST},
      {ERROR_DISK_FULL, ENOSPC},
      {ERROR_HANDLE_DISK_FULL, ENOSPC},
      {ERROR_FILENAME_EXCED_RANGE, ENAMETOOLONG},
      {ERROR_INVALID_NAME, EINVAL},
      {ERROR_NOT_SAME_DEVICE, EXDEV},
      {ERROR_DIR_NOT_EMPTY, ENOTEMPTY},
      {DIRECTORY_NOT_SUPPORTED, EISDIR},
  };
  for (const mapping& entry : TABLE) {
    if (entry.system_error == error) return entry.errno_value;
  }
  return EIO;
}

// A failure with the system's error code: in the system's words, in the user's language, or in
// the C library's where the system has none; never in the program's own words, since the
// system's are the user's language already.
io_result system_failure(DWORD error) {
  io_result failure = failure_from_errno(errno_from_system_error(error));
  failure.reason.error_number = 0;
  if (std::string words = system_message(error); !words.empty()) failure.reason = std::move(words);
  return failure;
}

// The failure of the system call that has just failed.
io_result last_failure() { return system_failure(GetLastError()); }

// What the interrupt handler needs: the run's own files, which it removes, and the console mode
// that the key wait has changed, which it restores. Global, since the handler receives nothing
// but the kind of event; guarded by a lock, since the system runs the handler on a thread of its
// own while the program goes on.
CRITICAL_SECTION interrupt_lock;
owned_files<wchar_t> own_files;
HANDLE changed_console = nullptr;  // the console whose mode the key wait changed
DWORD console_before_wait = 0;

// Keeps the interrupt handler out for its lifetime.
class interrupt_guard {
 public:
  interrupt_guard() { EnterCriticalSection(&interrupt_lock); }
  interrupt_guard(const interrupt_guard&) = delete;
  interrupt_guard& operator=(const interrupt_guard&) = delete;
  ~interrupt_guard() { LeaveCriticalSection(&interrupt_lock); }
};

// Removes the run's own files and restores the console, then leaves the event to the default
// handler, which ends the process as the event normally does (with STATUS_CONTROL_C_EXIT on
// Windows). A file still open is shared for deletion: it goes when the process ends and closes it.
BOOL WINAPI end_by_interrupt(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      break;
    default:
      return FALSE;
  }
  // Never left: the program's own thread goes on until the process ends, and must neither
  // create a file nor change the console after they were cleaned up. A second event waits here.
  EnterCriticalSection(&interrupt_lock);
  own_files.for_each([](const wchar_t* path, name_only) { DeleteFileW(path); });
  if (changed_console != nullptr) SetConsoleMode(changed_console, console_before_wait);
  return FALSE;
}

void install_interrupt_handling() {
  InitializeCriticalSection(&interrupt_lock);
  SetConsoleCtrlHandler(end_by_interrupt, TRUE);
}

class windows_file final : public raw_file {
 public:
  explicit windows_file(HANDLE handle) : handle_(handle) {}
  ~windows_file() override {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }

  io_result read(char* buffer, std::size_t size, std::size_t& got) override {
    got = 0;
    DWORD done = 0;
    if (!ReadFile(handle_, buffer, chunk_size(size), &done, nullptr)) return last_failure();
    got = done;
    return io_result::success();
  }

  io_result write(const char* bytes, std::size_t size) override {
    while (size > 0) {
      DWORD done = 0;
      if (!WriteFile(handle_, bytes, chunk_size(size), &done, nullptr)) return last_failure();
      if (done == 0) return system_failure(ERROR_WRITE_FAULT);
      bytes += done;
      size -= done;
    }
    return io_result::success();
  }

  io_result rewind() override {
    LARGE_INTEGER start{};
    if (!SetFilePointerEx(handle_, start, nullptr, FILE_BEGIN)) return last_failure();
    return io_result::success();
  }

  io_result close() override {
    const HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    if (!CloseHandle(handle)) return last_failure();
    return io_result::success();
  }

 private:
  // One call moves at most this many bytes: ReadFile and WriteFile count in a DWORD.
  static DWORD chunk_size(std::size_t size) {
    constexpr std::size_t LARGEST_CHUNK = 1u << 30;
    return static_cast<DWORD>(size < LARGEST_CHUNK ? size : LARGEST_CHUNK);
  }

  HANDLE handle_;
};

io_result not_regular(int error) {
  return io_result::failure(std::strerror(error), io_cause::not_regular);
}

bool is_directory(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Whether path names a link (a reparse point) itself: the attributes are the link's own.
bool is_link(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// Whether this process may delete the existing file path, as replacing it needs (by the file's
// own permissions or its folder's). A file held open by another process only delays a replace,
// which is tried again then: only a denied access says no.
bool may_delete(const std::wstring& path) {
  const HANDLE handle =
      CreateFileW(path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle != INVALID_HANDLE_VALUE) {
    CloseHandle(handle);
    return true;
  }
  return GetLastError() != ERROR_ACCESS_DENIED;
}

// The root of the volume that holds the absolute path full ("C:\", a mount point's directory,
// "\\server\share\"); empty when the system cannot tell.
std::wstring volume_root(const std::wstring& full) {
  std::wstring root(full.size() + 2, L'\0');
  if (!GetVolumePathNameW(full.c_str(), root.data(), static_cast<DWORD>(root.size()))) return {};
  root.resize(std::wcslen(root.c_str()));
  return root;
}

// The longest file name the file system holding directory allows; 0 when the system cannot tell.
// Asked through a handle, which queries the file system alone: asked by the volume's root, Wine
// also reads the device for its label and complains on standard error that it may not.
DWORD longest_name(const std::wstring& directory) {
  const HANDLE handle = CreateFileW(directory.c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return 0;
  DWORD longest = 0;
  if (!GetVolumeInformationByHandleW(handle, nullptr, 0, nullptr, &longest, nullptr, nullptr, 0)) {
    longest = 0;
  }
  CloseHandle(handle);
  return longest;
}

// Moves a file of the run's own to the name to; ERROR_SUCCESS, or the system's error code.
DWORD move_once(const std::wstring& from, const std::wstring& to, bool replace) {
  interrupt_guard guard;
  // Without MOVEFILE_REPLACE_EXISTING the system refuses a taken name in the same step.
  const DWORD flags = replace ? MOVEFILE_REPLACE_EXISTING : 0;
  if (!MoveFileExW(from.c_str(), to.c_str(), flags)) return GetLastError();
  own_files.disown(from);
  return ERROR_SUCCESS;
}

// Whether a replace of target that failed with error may succeed a moment later: another process
// has the target open (another run replacing the same name, a virus scanner, the search indexer),
// and the target is no read-only file or directory, which would refuse it every time.
bool held_up(DWORD error, const std::wstring& target) {
  if (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) return false;
  const DWORD attributes = GetFileAttributesW(target.c_str());
  constexpr DWORD NEVER_REPLACED = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY;
  return attributes == INVALID_FILE_ATTRIBUTES || (attributes & NEVER_REPLACED) == 0;
}

// A file changed this recently may have been made by a run a moment ago, or closed a moment
// before it is moved into place, while no handle holds it: 5 seconds in 100-nanosecond units.
constexpr std::uint64_t YOUNG_FILE_TICKS = 5ull * 10'000'000;

std::uint64_t file_time_ticks(const FILETIME& time) {
  return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// Reads what unheld_files gives of the file path into file: false, and nothing read, when it
// cannot be opened for reading. A run holds its own files open for writing without sharing
// writes (create_file): an open that will not share writes fails on them, and passes them over.
bool read_unheld(const std::wstring& path, std::size_t start_bytes, unheld_file& file) {
  const HANDLE handle =
      CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size{};
  const bool sized = GetFileSizeEx(handle, &size) != 0;
  if (sized) {
    file.size = static_cast<std::uint64_t>(size.QuadPart);
    file.start.assign(static_cast<std::size_t>(std::min<std::uint64_t>(start_bytes, file.size)),
                      '\0');
    DWORD got = 0;
    if (!ReadFile(handle, file.start.data(), static_cast<DWORD>(file.start.size()), &got,
                  nullptr)) {
      got = 0;
    }
    file.start.resize(got);
  }
  CloseHandle(handle);
  return sized;
}

class windows_platform final : public portable_platform {
 public:
  windows_platform() : started_(performance_count()), frequency_(performance_frequency()) {
    // Nothing the C library writes or reads on the standard streams may translate line ends:
    // the program's own CR LF bytes must pass unchanged.
    set_binary_mode(stdout);
    set_binary_mode(stdin);
    install_interrupt_handling();
  }

  std::int64_t clock_ms() override {
    const std::int64_t ticks = performance_count() - started_;
    // In two parts, so that ticks * 1000 cannot overflow however long the process runs.
    return ticks / frequency_ * 1000 + ticks % frequency_ * 1000 / frequency_;
  }

  void write_console(std::string_view bytes, text_origin origin) override {
    write_standard(STD_OUTPUT_HANDLE, bytes, origin);
  }

  void write_error(std::string_view bytes, text_origin origin) override {
    write_standard(STD_ERROR_HANDLE, bytes, origin);
  }

  bool shows_progress() override { return console_handle(STD_ERROR_HANDLE) != nullptr; }

  // The line is rewritten from its start, spaces covering the rest of the one before; it is cut
  // to the console's width, since a line that wraps could not be rewritten in place.
  void write_progress(std::string_view text) override {
    const HANDLE console = console_handle(STD_ERROR_HANDLE);
    if (console == nullptr) return;
    const std::size_t columns = console_columns(console);
    if (columns > 0 && text.size() >= columns) text = text.substr(0, columns - 1);
    std::wstring line = L"\r" + console_characters(text, text_origin::own);
    const std::size_t shown = text.size();
    if (progress_width_ > shown) line.append(progress_width_ - shown, L' ');
    if (text.empty()) line.push_back(L'\r');
    progress_width_ = shown;
    write_characters(console, line);
  }

  typed_name read_name() override {
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    if (input == nullptr || input == INVALID_HANDLE_VALUE) return {};
    DWORD mode = 0;
    return GetConsoleMode(input, &mode) ? read_console_name(input) : read_piped_name(input);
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
      {
        interrupt_guard guard;
        changed_console = console;
        console_before_wait = saved;
      }
      // Flushing drops what was typed ahead (the rest of the line typed at the prompt), so only
      // a key pressed from now on ends the wait; afterwards it drops the key's release and any
      // further events of the same press, which must not reach the shell.
      if (SetConsoleMode(console, waiting) && FlushConsoleInputBuffer(console)) {
        read_key_press(console);
        FlushConsoleInputBuffer(console);
      }
      SetConsoleMode(console, saved);
      interrupt_guard guard;
      changed_console = nullptr;
    }
    CloseHandle(console);
  }

  std::uint64_t unique_seed() override {
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    const std::uint64_t time =
        (static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    // The counter tells apart runs within one tick of the system time, the process id runs
    // started at the same moment.
    const auto counter = static_cast<std::uint64_t>(performance_count());
    return time ^ (counter * 0x9E3779B97F4A7C15u) ^
           (static_cast<std::uint64_t>(GetCurrentProcessId()) << 32);
  }

  open_result open_file(const std::string& path) override {
    const std::wstring wide = system_path(path);
    const HANDLE handle = CreateFileW(wide.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      const io_result failed = last_failure();
      // A directory cannot be opened as a file: the system says only that access is denied.
      if (is_directory(wide)) return open_result::failed(not_regular(EISDIR));
      if (failed.cause == io_cause::missing && is_link(wide)) {
        return open_result::failed(io_result::failure(failed.reason, io_cause::dangling));
      }
      return open_result::failed(failed);
    }
    // Pipes, the console and other devices open like files; reading them could wait forever.
    if (GetFileType(handle) != FILE_TYPE_DISK) {
      CloseHandle(handle);
      return open_result::failed(not_regular(EINVAL));
    }
    return open_result::opened(std::make_unique<windows_file>(handle));
  }

  open_result create_file(const std::string& path) override {
    const std::wstring wide = system_path(path);
    interrupt_guard guard;
    // Shared for deletion, so that the interrupt handler can remove the file while it is open.
    // With FILE_FLAG_OPEN_REPARSE_POINT a link under the name is the name taken, never followed.
    const HANDLE handle = CreateFileW(
        wide.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
        CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return open_result::failed(last_failure());
    own_files.own(wide);
    return open_result::opened(std::make_unique<windows_file>(handle));
  }

  io_result remove_file(const std::string& path) override {
    const std::wstring wide = system_path(path);
    interrupt_guard guard;
    if (!DeleteFileW(wide.c_str())) return last_failure();
    own_files.disown(wide);
    return io_result::success();
  }

  // A replace that another process holds up (see held_up) is tried again after each pause,
  // outside the interrupt lock, so that an interrupt meanwhile is not kept waiting.
  io_result move_file(const std::string& from, const std::string& to, bool replace) override {
    const std::wstring wide_from = system_path(from);
    const std::wstring wide_to = system_path(to);
    DWORD error = move_once(wide_from, wide_to, replace);
    for (const DWORD pause_ms : REPLACE_RETRY_PAUSES_MS) {
      if (error == ERROR_SUCCESS || !replace || !held_up(error, wide_to)) break;
      Sleep(pause_ms);
      error = move_once(wide_from, wide_to, replace);
    }
    if (error != ERROR_SUCCESS) return system_failure(error);
    return io_result::success();
  }

  // The file was open until a moment ago, and a directory that holds an open file can be neither
  // renamed nor removed: the name still leads to it.
  io_result keep_file(const std::string& path) override {
    const std::wstring wide = system_path(path);
    interrupt_guard guard;
    own_files.disown(wide);
    return io_result::success();
  }

  std::vector<unheld_file> unheld_files(const std::vector<std::string>& directories,
                                        bool (*wanted)(std::string_view name),
                                        std::size_t start_bytes) override {
    std::vector<unheld_file> found;
    std::vector<std::wstring> seen;
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    for (const std::string& directory : directories) {
      // Names of folders ignore case: "C:\Data\" and "c:\data" are one.
      std::wstring full = full_path(widen(directory.empty() ? "." : directory, CP_UTF8));
      if (full.empty()) continue;
      CharUpperBuffW(full.data(), static_cast<DWORD>(full.size()));
      if (!full.ends_with(L'\\')) full.push_back(L'\\');
      if (std::find(seen.begin(), seen.end(), full) != seen.end()) continue;
      seen.push_back(full);
      WIN32_FIND_DATAW entry{};
      const HANDLE listing = FindFirstFileW(system_path(directory + "*").c_str(), &entry);
      if (listing == INVALID_HANDLE_VALUE) continue;
      do {
        constexpr DWORD NOT_A_FILE = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
        const std::string name = utf8(entry.cFileName);
        if ((entry.dwFileAttributes & NOT_A_FILE) != 0 || !wanted(name)) continue;
        if (file_time_ticks(now) < file_time_ticks(entry.ftLastWriteTime) + YOUNG_FILE_TICKS) {
          continue;
        }
        unheld_file file;
        if (!read_unheld(system_path(directory + name), start_bytes, file)) continue;
        file.path = directory + name;
        found.push_back(std::move(file));
      } while (FindNextFileW(listing, &entry));
      FindClose(listing);
    }
    return found;
  }

  space_result free_space(const std::string& path) override {
    space_result result;
    const std::wstring full = full_path(widen(path, CP_UTF8));
    const std::wstring root = volume_root(full);
    if (full.empty() || root.empty()) {
      result.error = last_failure();
      return result;
    }
    // The directory with its trailing backslash, which a share's name needs.
    const std::wstring directory = full.substr(0, full.find_last_of(L'\\') + 1);
    ULARGE_INTEGER available{};
    if (!GetDiskFreeSpaceExW(long_path_form(directory).c_str(), &available, nullptr, nullptr)) {
      result.error = last_failure();
      return result;
    }
    result.free_bytes = available.QuadPart;
    // Drive letters and share names ignore case: "c:\" and "C:\" are one volume.
    std::wstring volume = root;
    CharUpperBuffW(volume.data(), static_cast<DWORD>(volume.size()));
    result.volume = utf8(volume);
    return result;
  }

  io_result check_new_name(const std::string& path) override {
    const std::wstring wide = system_path(path);
    const std::wstring full = full_path(wide);
    const std::size_t name_start = full.find_last_of(L'\\') + 1;
    const std::size_t name_length = full.size() - name_start;
    const DWORD longest = longest_name(long_path_form(full.substr(0, name_start)));
    if (longest != 0 && name_length > longest) return system_failure(ERROR_FILENAME_EXCED_RANGE);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return io_result::success();
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      return system_failure(DIRECTORY_NOT_SUPPORTED);
    }
    // What opening the file for writing, or replacing it, would give.
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) return system_failure(ERROR_ACCESS_DENIED);
    if (!may_delete(wide)) return system_failure(ERROR_ACCESS_DENIED);
    return io_result::success();
  }

 private:
  std::int64_t started_;
  std::int64_t frequency_;
  std::size_t progress_width_ = 0;  // characters of the progress line shown last
};

}  // namespace

// A process started without standard handles gets none of them back from the files it opens:
// nothing to do.
bool open_standard_streams() { return true; }

// The C library's argv holds the arguments in the ANSI code page, where a name in other letters
// loses them: the command line is split again from its own characters.
std::vector<std::string> program_arguments(int, char**) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return {};
  std::vector<std::string> arguments;
  for (int k = 1; k < count; ++k) arguments.push_back(utf8(wide[k]));
  LocalFree(wide);
  return arguments;
}

system_habits this_system() { return {true, false}; }

platform& system_platform() {
  static windows_platform instance;
  return instance;
}

// Huge pages need a privilege that a console program does not have: plain heap memory.
void* allocate_large(std::size_t bytes) {
  if (void* memory = std::malloc(bytes == 0 ? 1 : bytes)) return memory;
  note_failed_allocation(bytes);
  throw std::bad_alloc();
}

void free_large(void* memory, std::size_t) noexcept { std::free(memory); }

int processors_available() {
  DWORD_PTR process_mask = 0;
  DWORD_PTR system_mask = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process_mask, &system_mask) && process_mask != 0)
    return std::popcount(static_cast<std::uint64_t>(process_mask));
  SYSTEM_INFO info{};
  GetSystemInfo(&info);
  return info.dwNumberOfProcessors > 0 ? static_cast<int>(info.dwNumberOfProcessors) : 1;
}

struct worker_thread::native {
  std::function<void()> body;
  HANDLE handle = nullptr;
};

worker_thread::worker_thread(std::unique_ptr<native> thread) : thread_(std::move(thread)) {}
worker_thread::worker_thread(worker_thread&& other) noexcept = default;
worker_thread& worker_thread::operator=(worker_thread&& other) noexcept {
  if (this != &other) {
    join();
    thread_ = std::move(other.thread_);
  }
  return *this;
}
worker_thread::~worker_thread() { join(); }

void worker_thread::join() {
  if (!thread_ || thread_->handle == nullptr) return;
  WaitForSingleObject(thread_->handle, INFINITE);
  CloseHandle(thread_->handle);
  thread_->handle = nullptr;
}

namespace {

unsigned __stdcall run_thread_body(void* thread) {
  static_cast<worker_thread::native*>(thread)->body();
  return 0;
}

// Starts body on a thread with THREAD_STACK_BYTES of stack reserved (taken as it is used), through
// the C library so that its per-thread state is set up; the error number when it cannot.
int start_thread(worker_thread::native& thread) {
  const std::uintptr_t handle =
      _beginthreadex(nullptr, static_cast<unsigned>(THREAD_STACK_BYTES), run_thread_body, &thread,
                     STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (handle == 0) return errno != 0 ? errno : EAGAIN;
  thread.handle = reinterpret_cast<HANDLE>(handle);
  return 0;
}

}  // namespace

// Console control events come on a thread of their own, whatever the others do: there is no
// signal mask to set.
worker_thread start_worker_thread(std::function<void()> body) {
  auto thread = std::make_unique<worker_thread::native>();
  thread->body = std::move(body);
  if (const int error = start_thread(*thread); error != 0) {
    throw std::system_error(error, std::generic_category(), "_beginthreadex");
  }
  return worker_thread(std::move(thread));
}

int run_on_program_thread(const std::function<int()>& body) {
  int result = 0;
  std::exception_ptr failure;
  worker_thread::native thread;
  thread.body = [&] {
    try {
      result = body();
    } catch (...) {
      failure = std::current_exception();
    }
  };
  if (start_thread(thread) != 0) return body();
  WaitForSingleObject(thread.handle, INFINITE);
  CloseHandle(thread.handle);
  if (failure) std::rethrow_exception(failure);
  return result;
}

}  // namespace balance
