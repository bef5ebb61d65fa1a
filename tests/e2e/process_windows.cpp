// The end-to-end runner on Windows: the program is started detached from any console (so the
// final wait for a key finds no console keyboard and returns at once), with standard input read
// from a file (or no standard input handle at all) and standard output captured through a pipe.
#include "platform/windows_api.h"
// psapi.h needs the types of windows.h.
#include <psapi.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <thread>

#include "e2e/process.h"
#include "platform/windows_text.h"

namespace balance::testing {

file_held_as_live::file_held_as_live(const std::string& path) {
  const HANDLE handle = CreateFileW(widen(path, CP_UTF8).c_str(), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return;
  handle_ = reinterpret_cast<long long>(handle);
  held_ = true;
}

file_held_as_live::~file_held_as_live() {
  if (held_) CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

namespace {

// Closes a handle when it goes out of scope.
class handle_owner {
 public:
  explicit handle_owner(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
  handle_owner(const handle_owner&) = delete;
  handle_owner& operator=(const handle_owner&) = delete;
  ~handle_owner() { reset(); }

  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
  void reset(HANDLE replacement = INVALID_HANDLE_VALUE) {
    if (valid()) CloseHandle(handle_);
    handle_ = replacement;
  }

 private:
  HANDLE handle_;
};

SECURITY_ATTRIBUTES inheritable() { return {sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE}; }

// The input goes through a file, so the child never blocks on a full pipe; the file goes away
// with its last handle.
HANDLE input_file(const std::string& input) {
  const std::string name = (std::filesystem::temp_directory_path() /
                            ("balance-input-" + std::to_string(std::random_device{}())))
                               .string();
  SECURITY_ATTRIBUTES attributes = inheritable();
  const HANDLE file =
      CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &attributes, CREATE_NEW,
                  FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (file == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot create the input file");
  DWORD written = 0;
  if (!WriteFile(file, input.data(), static_cast<DWORD>(input.size()), &written, nullptr) ||
      written != input.size() || SetFilePointer(file, 0, nullptr, FILE_BEGIN) != 0) {
    CloseHandle(file);
    throw std::runtime_error("cannot write the input file");
  }
  return file;
}

std::string read_until_end(HANDLE pipe) {
  std::string output;
  char buffer[65536];
  DWORD got = 0;
  while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) {
    output.append(buffer, got);
  }
  return output;
}

// One argument as the C library and CommandLineToArgvW split it again: in quotes, a quote
// escaped by a backslash, and the backslashes before a quote (or the closing one) doubled.
std::wstring quoted(const std::wstring& argument) {
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    out.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    out.push_back(c);
  }
  out.append(2 * backslashes, L'\\');
  out.push_back(L'"');
  return out;
}

// A pipe whose write end the child inherits, and a thread that reads the other end to its end.
class captured_stream {
 public:
  captured_stream() {
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    SECURITY_ATTRIBUTES attributes = inheritable();
    if (!CreatePipe(&read_end, &write_end, &attributes, 0)) {
      throw std::runtime_error("CreatePipe failed");
    }
    read_.reset(read_end);
    write_.reset(write_end);
    SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
  }
  captured_stream(const captured_stream&) = delete;
  captured_stream& operator=(const captured_stream&) = delete;
  ~captured_stream() { finish(); }

  HANDLE child_end() const { return write_.get(); }
  // Once the child holds the write end alone, reads until the child's end closes it.
  void start_reading(std::string& bytes) {
    write_.reset();
    reader_ = std::thread([this, &bytes] { bytes = read_until_end(read_.get()); });
  }
  void finish() {
    if (reader_.joinable()) reader_.join();
  }

 private:
  handle_owner read_;
  handle_owner write_;
  std::thread reader_;
};

// The peak working set of process in KiB, or 0 when the system does not report it.
long peak_memory_kb(HANDLE process) {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  if (!GetProcessMemoryInfo(process, &counters, sizeof counters)) return 0;
  return static_cast<long>(counters.PeakWorkingSetSize / 1024);
}

// Waits for process to exit, at most limit_ms, sampling its peak memory meanwhile: Wine reports
// the memory of a running process only, Windows also after the exit. True when it exited.
bool wait_sampling_memory(HANDLE process, DWORD limit_ms, long& max_rss_kb) {
  constexpr DWORD SAMPLE_MS = 10;
  const ULONGLONG deadline = GetTickCount64() + limit_ms;
  for (;;) {
    max_rss_kb = std::max(max_rss_kb, peak_memory_kb(process));
    const ULONGLONG now = GetTickCount64();
    if (now >= deadline) return false;
    const DWORD wait = static_cast<DWORD>(std::min<ULONGLONG>(SAMPLE_MS, deadline - now));
    if (WaitForSingleObject(process, wait) != WAIT_TIMEOUT) break;
  }
  max_rss_kb = std::max(max_rss_kb, peak_memory_kb(process));
  return true;
}

// Runs the program with input as its standard input handle (it may be null: no standard input)
// and the arguments (UTF-8) after its name.
process_result run_with_input(const std::string& directory, handle_owner& input_handle,
                              const std::vector<std::string>& arguments, int timeout_seconds) {
  const std::wstring program =
      std::filesystem::absolute(std::filesystem::path(BALANCE_EXECUTABLE)).wstring();
  captured_stream output;
  captured_stream error;

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input_handle.valid() ? input_handle.get() : nullptr;
  startup.hStdOutput = output.child_end();
  startup.hStdError = error.child_end();
  std::wstring command_line = quoted(program);
  for (const std::string& argument : arguments) {
    command_line += L" " + quoted(widen(argument, CP_UTF8));
  }
  const std::wstring where = widen(directory, CP_UTF8);
  PROCESS_INFORMATION started{};
  // Detached: no console, as a program started without one; the key wait then returns at once.
  if (!CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                      DETACHED_PROCESS, nullptr, where.c_str(), &startup, &started)) {
    throw std::runtime_error("cannot start " + std::string(BALANCE_EXECUTABLE));
  }
  handle_owner process(started.hProcess);
  handle_owner thread(started.hThread);
  input_handle.reset();

  // Only the child holds the write ends now, so the readers see the end when the child exits.
  process_result result;
  output.start_reading(result.output);
  error.start_reading(result.error_output);
  const DWORD limit_ms = static_cast<DWORD>(timeout_seconds) * 1000;
  const bool exited = wait_sampling_memory(process.get(), limit_ms, result.max_rss_kb);
  if (!exited) {
    TerminateProcess(process.get(), 1);
    WaitForSingleObject(process.get(), INFINITE);
  }
  output.finish();
  error.finish();
  DWORD exit_code = 0;
  if (exited && GetExitCodeProcess(process.get(), &exit_code)) {
    result.exit_status = static_cast<int>(exit_code);
  }
  return result;
}

}  // namespace

process_result run_balance(const std::string& directory, const std::string& input,
                           int timeout_seconds) {
  handle_owner input_handle(input_file(input));
  return run_with_input(directory, input_handle, {}, timeout_seconds);
}

process_result run_balance_input_closed(const std::string& directory, int timeout_seconds) {
  handle_owner no_input;
  return run_with_input(directory, no_input, {}, timeout_seconds);
}

process_result run_balance_with_arguments(const std::string& directory,
                                          const std::vector<std::string>& arguments,
                                          const std::string& input, int timeout_seconds) {
  handle_owner input_handle(input_file(input));
  return run_with_input(directory, input_handle, arguments, timeout_seconds);
}

}  // namespace balance::testing
