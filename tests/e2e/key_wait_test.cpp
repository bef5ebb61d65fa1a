// The wait for a key at the end of a run, on a real terminal: the program runs on a
// pseudo-terminal, as in a console window, and the test types at its keyboard. It checks that
// the rest of the line typed at the prompt does not end the wait, that the terminal's line input
// and echo are off during the wait and back on afterwards, that one key press ends the run with
// status 0, that no part of the key is echoed or left behind for the shell, and that the key is
// taken from the terminal even when standard input is redirected, and not waited for at all
// without a terminal. It also checks what a terminal shows of the dialogue in its encoding.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/process.h"
#include "support/golden.h"
#include "support/temporary_directory.h"

namespace balance::testing {
namespace {

using std::chrono::milliseconds;
using steady = std::chrono::steady_clock;

// Every wait of the test is bounded by this, so a program that hangs fails instead.
constexpr milliseconds STEP_TIMEOUT{10000};
// How long the program must keep waiting although text was typed ahead of the wait.
constexpr milliseconds TYPED_AHEAD_GRACE{300};
// The pause between the pieces of a key sent in pieces, as over a slow link.
constexpr milliseconds PIECE_GAP{10};

const std::string DATA_FILE = "3\n1.000\n2.000\n3.000\n";

// As a terminal under the classic locale shows them: in UTF-8.
std::string prompt() { return "Введите имя файла без расширения .txt:  "; }
std::string final_message() { return "Результат сохранён в файле dallbin.txt"; }

int remaining_ms(steady::time_point deadline) {
  const auto left = std::chrono::duration_cast<milliseconds>(deadline - steady::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// fd moved above the standard three, which forkpty replaces in the child: a test started without
// standard input gets a new pipe or file as descriptor 0. The caller closes a copy it was given.
int above_standard_descriptors(int fd) {
  return fd >= 0 && fd <= 2 ? ::fcntl(fd, F_DUPFD_CLOEXEC, 3) : fd;
}

// In a child on the terminal: starts the program in directory, in the given locale, with the
// given arguments.
[[noreturn]] void exec_program(const std::string& directory, const char* locale,
                               const std::vector<std::string>& arguments = {}) {
  const char* program = BALANCE_EXECUTABLE;
  start_signals_afresh();
  set_child_locale(locale);
  if (::chdir(directory.c_str()) == 0) exec_with_arguments(program, arguments);
  ::_exit(127);
}

// In the session's leader on the terminal: a stand-in for an interactive shell that runs the
// program as a job in a process group of its own, in the terminal's foreground. It reports the
// job's process id and then each of its stops and its end as a wait status on events; when the
// job stops, it takes the terminal back (leaving its mode alone) and waits for a command: 'f'
// continues the job in the foreground (fg), 'b' in the background (bg).
[[noreturn]] void act_as_shell(const std::string& directory, int events, int commands) {
  ::signal(SIGTTOU, SIG_IGN);  // the shell changes the foreground while in the background
  const pid_t job = ::fork();
  if (job == 0) {
    ::setpgid(0, 0);
    ::tcsetpgrp(STDIN_FILENO, ::getpid());
    exec_program(directory, "C");
  }
  ::setpgid(job, job);
  ::tcsetpgrp(STDIN_FILENO, job);
  if (::write(events, &job, sizeof job) != sizeof job) ::_exit(1);
  for (;;) {
    int status = 0;
    if (::waitpid(job, &status, WUNTRACED) != job) {
      if (errno == EINTR) continue;
      ::_exit(1);
    }
    if (WIFSTOPPED(status)) ::tcsetpgrp(STDIN_FILENO, ::getpgrp());
    if (::write(events, &status, sizeof status) != sizeof status || !WIFSTOPPED(status)) {
      ::_exit(0);
    }
    char command = 0;
    if (::read(commands, &command, 1) != 1) {
      ::kill(job, SIGKILL);
      ::_exit(1);
    }
    if (command == 'f') ::tcsetpgrp(STDIN_FILENO, job);
    ::kill(job, SIGCONT);
  }
}

// Asks for the program to run as a job of a shell (see act_as_shell), as a user's terminal runs
// it: the system discards the terminal's stop signals (Ctrl+Z) sent to the process group of a
// session's leader, which no parent in the session could continue.
struct as_job {};

// The program running on a pseudo-terminal, in the given directory, with standard input and
// output on the terminal too unless other file descriptors are given, and in the given locale
// (LC_ALL): the classic one, where the terminal shows the program's CP866 bytes as they are,
// unless a test asks for another. The test keeps a terminal end of its own open, to look at the
// terminal's mode and at input nobody has read. Destroying the session kills the program if it
// still runs.
class terminal_session {
 public:
  explicit terminal_session(const std::string& directory, int standard_input = -1,
                            const char* locale = "C", int standard_output = -1,
                            const std::vector<std::string>& arguments = {}) {
    const int input = above_standard_descriptors(standard_input);
    const int output = above_standard_descriptors(standard_output);
    pid_ = ::forkpty(&master_, nullptr, nullptr, nullptr);
    if (pid_ == 0) {
      if (input >= 0 && !place_descriptor(input, 0)) ::_exit(126);
      if (output >= 0 && !place_descriptor(output, 1)) ::_exit(126);
      exec_program(directory, locale, arguments);
    }
    job_ = pid_;
    for (const auto& [copy, given] :
         {std::pair{input, standard_input}, {output, standard_output}}) {
      if (copy != given) ::close(copy);
    }
    open_terminal();
  }

  terminal_session(const std::string& directory, as_job) {
    int events[2];
    int commands[2];
    if (::pipe2(events, O_CLOEXEC) != 0) return;
    if (::pipe2(commands, O_CLOEXEC) != 0) {
      ::close(events[0]);
      ::close(events[1]);
      return;
    }
    pid_ = ::forkpty(&master_, nullptr, nullptr, nullptr);
    if (pid_ == 0) act_as_shell(directory, events[1], commands[0]);
    ::close(events[1]);
    ::close(commands[0]);
    events_ = events[0];
    commands_ = commands[1];
    pollfd readable{events_, POLLIN, 0};
    if (pid_ > 0 && ::poll(&readable, 1, static_cast<int>(STEP_TIMEOUT.count())) > 0 &&
        ::read(events_, &job_, sizeof job_) != sizeof job_) {
      job_ = -1;
    }
    open_terminal();
  }

  terminal_session(const terminal_session&) = delete;
  terminal_session& operator=(const terminal_session&) = delete;
  ~terminal_session() {
    if (job_ > 0 && !exit_status_) ::kill(job_, SIGKILL);
    // The shell of a job is reaped here whatever became of the job; the program alone, unless
    // its end was seen.
    if (pid_ > 0 && (job_ != pid_ || !exit_status_)) {
      ::kill(pid_, SIGKILL);
      int ignored = 0;
      ::waitpid(pid_, &ignored, 0);
    }
    for (const int fd : {terminal_, master_, events_, commands_}) {
      if (fd >= 0) ::close(fd);
    }
  }

  bool started() const { return pid_ > 0 && job_ > 0 && master_ >= 0 && terminal_ >= 0; }
  const std::string& output() const { return output_; }

  // Types bytes at the terminal's keyboard.
  void type(std::string_view keys) {
    while (!keys.empty()) {
      const ssize_t done = ::write(master_, keys.data(), keys.size());
      if (done < 0 && errno == EINTR) continue;
      if (done <= 0) return;
      keys.remove_prefix(static_cast<std::size_t>(done));
    }
  }

  // Collects the program's output until it holds text. False when it does not in time, or the
  // program has ended without writing it.
  bool read_until(std::string_view text) {
    const auto deadline = steady::now() + STEP_TIMEOUT;
    while (output_.find(text) == std::string::npos) {
      if (read_output(std::min(remaining_ms(deadline), 100))) continue;
      if (!running()) read_remaining_output();
      if (!running() || steady::now() >= deadline) return output_.find(text) != std::string::npos;
    }
    return true;
  }

  // Collects output until none arrives for a while.
  void read_remaining_output() {
    while (read_output(200)) {
    }
  }

  termios mode() const {
    termios current{};
    ::tcgetattr(terminal_, &current);
    return current;
  }

  // Waits until the terminal's line input and echo are both on, or both off. False when they
  // are not in time.
  bool wait_for_line_mode(bool on) {
    const tcflag_t line_and_echo = ICANON | ECHO;
    const tcflag_t expected = on ? line_and_echo : 0;
    const auto deadline = steady::now() + STEP_TIMEOUT;
    while ((mode().c_lflag & line_and_echo) != expected) {
      if (steady::now() > deadline || (!on && !running())) return false;
      std::this_thread::sleep_for(milliseconds(5));
    }
    return true;
  }

  // Sends the program a signal, as the terminal or another process would.
  void signal(int signal_number) const { ::kill(job_, signal_number); }

  bool running() {
    if (exit_status_) return false;
    if (events_ >= 0) {
      take_job_events(0);
    } else if (int status = 0; ::waitpid(pid_, &status, WNOHANG) == pid_) {
      exit_status_ = status;
    }
    return !exit_status_;
  }

  // A job: waits until it stops, and returns the signal that stopped it, or 0 when it does not
  // stop in time.
  int wait_for_stop() {
    const auto deadline = steady::now() + STEP_TIMEOUT;
    while (stops_.empty() && !exit_status_ && steady::now() < deadline) take_job_events(100);
    if (stops_.empty()) return 0;
    const int stop_signal = stops_.front();
    stops_.erase(stops_.begin());
    return stop_signal;
  }

  // Continues a stopped job in the terminal's foreground, as fg does, or in the background, as
  // bg does.
  void continue_job(bool foreground) {
    const char command = foreground ? 'f' : 'b';
    if (::write(commands_, &command, 1) != 1) ADD_FAILURE() << "the shell has gone";
  }

  // The program's wait status once it has ended, or nothing when it does not end in time.
  std::optional<int> wait_for_exit() {
    const auto deadline = steady::now() + STEP_TIMEOUT;
    while (running() && steady::now() < deadline) std::this_thread::sleep_for(milliseconds(5));
    return exit_status_;
  }

  // Input that reached the terminal but that nobody read: ends the pending line with a line
  // break of its own and reads the line back, without that line break.
  std::string unread_input() {
    type("\n");
    pollfd readable{terminal_, POLLIN, 0};
    if (::poll(&readable, 1, static_cast<int>(STEP_TIMEOUT.count())) <= 0) return "<no line>";
    std::string line;
    char buffer[256];
    ssize_t got = 0;
    while ((got = ::read(terminal_, buffer, sizeof buffer)) > 0)
      line.append(buffer, static_cast<std::size_t>(got));
    if (line.empty() || line.back() != '\n') return line + "<no line break>";
    line.pop_back();
    return line;
  }

 private:
  void open_terminal() {
    char name[128];
    if (pid_ > 0 && ::ptsname_r(master_, name, sizeof name) == 0) {
      terminal_ = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    }
  }

  // Takes what the shell of a job reports within timeout_ms: the job's stops and its end.
  void take_job_events(int timeout_ms) {
    pollfd readable{events_, POLLIN, 0};
    int status = 0;
    while (::poll(&readable, 1, timeout_ms) > 0 &&
           ::read(events_, &status, sizeof status) == sizeof status) {
      if (WIFSTOPPED(status)) {
        stops_.push_back(WSTOPSIG(status));
      } else {
        exit_status_ = status;
      }
      timeout_ms = 0;
    }
  }

  // Reads what output arrives within timeout_ms. False when none does.
  bool read_output(int timeout_ms) {
    pollfd readable{master_, POLLIN, 0};
    if (::poll(&readable, 1, timeout_ms) <= 0) return false;
    char buffer[4096];
    const ssize_t got = ::read(master_, buffer, sizeof buffer);
    if (got <= 0) return false;
    output_.append(buffer, static_cast<std::size_t>(got));
    return true;
  }

  pid_t pid_ = -1;  // the session's leader: the program, or the shell of a job
  pid_t job_ = -1;  // the program
  int master_ = -1;
  int terminal_ = -1;
  int events_ = -1;         // what the shell of a job reports
  int commands_ = -1;       // what it is told
  std::vector<int> stops_;  // the signals that stopped a job, not yet waited for
  std::string output_;
  std::optional<int> exit_status_;
};

struct key_press {
  const char* name;
  std::vector<std::string> pieces;  // what the terminal sends for the key, piece by piece
};

void PrintTo(const key_press& key, std::ostream* out) { *out << key.name; }
std::string row_name(const ::testing::TestParamInfo<key_press>& info) { return info.param.name; }

// A directory holding a data file of three masses, for one run with the base name d.
class KeyWaitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(directory_.path().empty());
    write_disk_file(directory_.path() + "/d.txt", DATA_FILE);
  }

  // Checks that the program has begun to wait, with line input and echo off, and keeps waiting.
  static void expect_waiting(terminal_session& session) {
    ASSERT_TRUE(session.read_until(final_message())) << session.output();
    ASSERT_TRUE(session.wait_for_line_mode(false)) << "line input and echo stay on";
    std::this_thread::sleep_for(TYPED_AHEAD_GRACE);
    ASSERT_TRUE(session.running()) << "the wait ended without a key press";
  }

  // Presses the key and checks that the run ends with status 0, without echoing the key, and
  // leaves the terminal as it found it: line input and echo on, no part of the key unread, and
  // the cursor at the start of a new line (the line end after the key, which the terminal shows
  // as CR LF).
  static void press_and_expect_clean_end(terminal_session& session, const key_press& key) {
    for (const std::string& piece : key.pieces) {
      session.type(piece);
      std::this_thread::sleep_for(PIECE_GAP);
    }
    const std::optional<int> status = session.wait_for_exit();
    ASSERT_TRUE(status.has_value()) << "the key press did not end the wait";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "wait status " << *status;

    EXPECT_TRUE(session.wait_for_line_mode(true)) << "line input and echo not restored";
    session.read_remaining_output();
    const std::string& output = session.output();
    EXPECT_TRUE(output.ends_with(final_message() + "\r\n"))
        << "output after the final message: " << output.substr(output.find(final_message()));
    EXPECT_EQ(session.unread_input(), "");
  }

  const std::string& directory() const { return directory_.path(); }

 private:
  temporary_directory directory_;
};

class KeyPressTest : public KeyWaitTest, public ::testing::WithParamInterface<key_press> {};

TEST_P(KeyPressTest, OneKeyEndsTheRunAndTheTerminalIsRestored) {
  terminal_session session(directory());
  ASSERT_TRUE(session.started());
  ASSERT_TRUE(session.read_until(prompt())) << session.output();
  // The rest of the line is typed ahead of the wait and must not end it.
  session.type("d extra words\n");
  ASSERT_NO_FATAL_FAILURE(expect_waiting(session));
  press_and_expect_clean_end(session, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyPressTest,
                         ::testing::Values(key_press{"Letter", {"x"}}, key_press{"Enter", {"\r"}},
                                           key_press{"CursorUp", {"\x1b[A"}},
                                           key_press{"CursorUpInPieces", {"\x1b", "[A"}},
                                           key_press{"ApplicationCursorUp", {"\x1bOA"}},
                                           key_press{"FunctionKeyF5", {"\x1b[15~"}},
                                           key_press{"LinuxConsoleF1", {"\x1b[[A"}},
                                           key_press{"AltWithLetter", {"\x1bx"}},
                                           key_press{"EscapeAlone", {"\x1b"}}),
                         row_name);

// With standard input redirected, the base name comes from there, and the key still from the
// terminal: what else standard input holds, or that it stays open, does not matter.
TEST_F(KeyWaitTest, KeyComesFromTheTerminalNotFromStandardInput) {
  int input[2];
  ASSERT_EQ(::pipe2(input, O_CLOEXEC), 0);
  const std::string_view typed = "d x\ny\n";
  ASSERT_EQ(::write(input[1], typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
  // Above the standard descriptors, which the terminal takes in the child.
  const int read_end = ::fcntl(input[0], F_DUPFD_CLOEXEC, 3);
  ::close(input[0]);
  ASSERT_GE(read_end, 3);
  {
    terminal_session session(directory(), read_end);
    ::close(read_end);
    ASSERT_TRUE(session.started());
    ASSERT_NO_FATAL_FAILURE(expect_waiting(session));
    press_and_expect_clean_end(session, key_press{"Letter", {"x"}});
  }
  ::close(input[1]);
}

// Ctrl+C, Ctrl+\, a termination request or any other signal whose default ends a process, during
// the wait, ends the run by that signal, as the caller expects, with the terminal's line input and
// echo back on and the finished report in place.
TEST_F(KeyWaitTest, InterruptDuringTheWaitRestoresTheTerminal) {
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGRTMIN}) {
    SCOPED_TRACE(strsignal(signal_number));
    terminal_session session(directory());
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(session.read_until(prompt())) << session.output();
    session.type("d\n");
    ASSERT_NO_FATAL_FAILURE(expect_waiting(session));

    session.signal(signal_number);
    const std::optional<int> status = session.wait_for_exit();
    ASSERT_TRUE(status.has_value()) << "the signal did not end the run";
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == signal_number)
        << "wait status " << *status;
    EXPECT_TRUE(session.wait_for_line_mode(true)) << "line input and echo not restored";
    EXPECT_EQ(directory_listing(directory()), (std::vector<std::string>{"d.txt", "dallbin.txt"}));
    std::filesystem::remove(directory() + "/dallbin.txt");
  }
}

bool line_mode_on(const terminal_session& session) {
  return (session.mode().c_lflag & (ICANON | ECHO)) == (ICANON | ECHO);
}

// Ctrl+Z during the wait gives the terminal its line input and echo back while the program is
// stopped. Brought back to the foreground (fg), the wait takes up its mode again and one key ends
// it. Continued in the background (bg), it leaves the terminal to the shell, and its read stops it
// again until it is in the foreground.
TEST_F(KeyWaitTest, StopDuringTheWaitGivesTheTerminalBack) {
  for (const bool background_first : {false, true}) {
    SCOPED_TRACE(background_first ? "bg, then fg" : "fg");
    terminal_session session(directory(), as_job{});
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(session.read_until(prompt())) << session.output();
    session.type("d\n");
    ASSERT_NO_FATAL_FAILURE(expect_waiting(session));

    session.type("\x1a");  // Ctrl+Z
    ASSERT_EQ(session.wait_for_stop(), SIGTSTP);
    EXPECT_TRUE(line_mode_on(session)) << "line input and echo off while stopped";
    if (background_first) {
      session.continue_job(false);
      ASSERT_EQ(session.wait_for_stop(), SIGTTIN)
          << "the wait read the terminal from the background";
      EXPECT_TRUE(line_mode_on(session)) << "the background job took the terminal";
    }
    session.continue_job(true);
    ASSERT_TRUE(session.wait_for_line_mode(false)) << "the wait did not take up its mode again";
    std::this_thread::sleep_for(TYPED_AHEAD_GRACE);
    ASSERT_TRUE(session.running()) << "the wait ended without a key press";
    press_and_expect_clean_end(session, key_press{"Letter", {"x"}});
    std::filesystem::remove(directory() + "/dallbin.txt");
  }
}

std::size_t occurrences(std::string_view text, std::string_view part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string_view::npos;
       at = text.find(part, at + part.size())) {
    ++count;
  }
  return count;
}

// The dialogue in the encoding its locale and its stream call for, live: UTF-8 with LF line ends
// under a UTF-8 locale (installed or not), on a terminal and in a file alike, and on a terminal
// under the classic locale (C, POSIX or none set); else CP866 with CR LF, the typed name (UTF-8)
// converted to CP866. The line end after the key goes to a terminal only.
TEST_F(KeyWaitTest, TerminalShowsTheDialogueInItsEncoding) {
  const std::string name = "данные";  // typed in UTF-8; no such data file yet
  const auto dialogue = [&](bool utf8) {
    const auto text = [&](const std::string& own) { return utf8 ? own : to_cp866(own); };
    return std::vector<std::string>{text("Введите имя файла без расширения .txt:  "),
                                    text("Нет файла с именем " + name + ".txt Файл будет создан" +
                                         "Второй алгоритм нахождения сочетаний.\n"),
                                    text("Найдено "),
                                    text("\nРезультат сохранён в файле " + name + "allbin.txt")};
  };
  struct row {
    const char* locale;  // LC_ALL; "" for none of the locale variables set
    bool to_file;
    bool utf8;
  };
  for (const row& r :
       {row{"C.UTF-8", false, true}, row{"xx_YY.utf8", false, true}, row{"C", false, true},
        row{"POSIX", false, true}, row{"", false, true}, row{"ru_RU.CP866", false, false},
        row{"C.UTF-8", true, true}, row{"xx_YY.UTF-8", true, true}, row{"C", true, false},
        row{"", true, false}}) {
    SCOPED_TRACE(std::string(*r.locale != '\0' ? r.locale : "(unset)") +
                 (r.to_file ? ", to a file" : ""));
    const std::string captured = directory() + "/console";
    const int output =
        r.to_file ? ::open(captured.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600) : -1;
    terminal_session session(directory(), -1, r.locale, output);
    if (output >= 0) ::close(output);
    ASSERT_TRUE(session.started());
    session.type(name + "\n");
    ASSERT_TRUE(session.wait_for_line_mode(false)) << session.output();
    session.type("x");
    ASSERT_TRUE(session.wait_for_exit().has_value());
    session.read_remaining_output();
    std::string shown = r.to_file ? read_disk_file(captured) : session.output();
    // The terminal's echo of the typed line is no text of the program's.
    if (const std::size_t echo = shown.find(name + "\r\n");
        !r.to_file && echo != std::string::npos) {
      shown.erase(echo, name.size() + 2);
    }
    // Every line ends alike: a terminal shows a line end as CR LF, and CR LF as CR CR LF; a file
    // holds what was written.
    const std::string line_end = std::string(r.to_file ? 0 : 1, '\r') + (r.utf8 ? "\n" : "\r\n");
    EXPECT_EQ(occurrences(shown, line_end), occurrences(shown, "\n")) << shown;
    EXPECT_EQ(occurrences(shown, "\r" + line_end), 0U) << shown;
    const std::string last = dialogue(r.utf8).back().substr(1);
    EXPECT_TRUE(shown.ends_with(r.to_file ? last : last + line_end)) << shown;
    std::erase(shown, '\r');
    std::size_t at = 0;
    for (const std::string& piece : dialogue(r.utf8)) {
      at = shown.find(piece, at);
      ASSERT_NE(at, std::string::npos) << "missing " << piece << " in " << shown;
    }
    for (const char* file : {"/данные.txt", "/данныеallbin.txt", "/console"}) {
      std::filesystem::remove(directory() + file);
    }
  }
}

// Without a terminal (as under a service or with all of its streams redirected) there is no
// keyboard to wait for: the run ends by itself.
TEST_F(KeyWaitTest, WithoutTerminalRunEndsAtOnce) {
  // The typed line waits in the pipe, so the program may read it or not, whenever it likes.
  int input[2];
  ASSERT_EQ(::pipe2(input, O_CLOEXEC), 0);
  const std::string_view typed = "d\n";
  ASSERT_EQ(::write(input[1], typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
  ::close(input[1]);
  // A started run is in a session of its own, without a controlling terminal.
  started_run run(directory(), input[0]);
  const process_result result = run.finish(
      static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(STEP_TIMEOUT).count()));
  ASSERT_EQ(result.end_signal, 0) << "the run waited for a key without a terminal";
  EXPECT_EQ(result.exit_status, 0);
  // A pipe under the classic locale gets CP866.
  EXPECT_TRUE(result.output.ends_with(to_cp866(final_message()))) << result.output;
  EXPECT_NE(read_disk_file(directory() + "/dallbin.txt"), "<missing>");
}

// A run on a name given, as a script's loop starts it on a terminal, never waits for a key,
// whatever its end, and never touches the terminal's mode; nor does the dialogue with --no-wait.
// On a terminal under a UTF-8 or the classic locale every text reads in Russian, the system's
// reason too.
TEST_F(KeyWaitTest, CommandLineRunsNeverWait) {
  struct row {
    std::vector<std::string> arguments;
    std::string typed;
    int status;
    std::string last_text;  // own text in UTF-8, as the terminal shows it
    const char* locale;
  };
  const row rows[] = {
      {{"d"}, "", 0, "Результат сохранён в файле dallbin.txt\r\n", "C.UTF-8"},
      {{"d.txt", "--no-wait"}, "", 0, "Результат сохранён в файле dallbin.txt\r\n", "C"},
      {{"nothing"}, "", 1, ".txt: нет такого файла или каталога.\r\n", "C.UTF-8"},
      {{"nothing"}, "", 1, ".txt: нет такого файла или каталога.\r\n", ""},
      {{"--no-wait"}, "d\n", 0, "Результат сохранён в файле dallbin.txt", "C.UTF-8"},
      {{"--help"}, "", 0, "Использование: balance [ИМЯ]", "C.UTF-8"},
      {{"--help"}, "", 0, "Использование: balance [ИМЯ]", ""},
      {{"--version"}, "", 0, "balance " BALANCE_VERSION "\r\n", "C"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.arguments.front());
    terminal_session session(directory(), -1, r.locale, -1, r.arguments);
    ASSERT_TRUE(session.started());
    if (!r.typed.empty()) session.type(r.typed);
    const std::optional<int> status = session.wait_for_exit();
    ASSERT_TRUE(status.has_value()) << "the run waits: " << session.output();
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == r.status)
        << "wait status " << *status;
    session.read_remaining_output();
    EXPECT_NE(session.output().find(r.last_text), std::string::npos) << session.output();
    if (r.arguments.front() != "--help") {
      EXPECT_TRUE(session.output().ends_with(r.last_text)) << session.output();
    }
    EXPECT_TRUE(session.wait_for_line_mode(true));
    EXPECT_EQ(session.unread_input(), "");
    std::filesystem::remove(directory() + "/dallbin.txt");
  }
  EXPECT_EQ(directory_listing(directory()), std::vector<std::string>{"d.txt"});
}

}  // namespace
}  // namespace balance::testing
