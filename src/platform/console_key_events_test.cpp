/*
 * Checks ends_key_wait, which decides from one console input record whether the wait for a key is
 * over. Two tables of records built in memory, one that must end the wait and one that must not,
 * are run through it, so no real console or keyboard is needed.
 */
#include "platform/console_key_events.h"

#include <gtest/gtest.h>

namespace balance {
namespace {

// Fields not set here, such as the scan code, stay zero, so no row can depend on them.
INPUT_RECORD key_event(bool down, WORD key, wchar_t character, DWORD state = 0) {
  INPUT_RECORD record{};
  // EventType tells which member of the Event union holds the data; KeyEvent counts only with
  // KEY_EVENT.
  record.EventType = KEY_EVENT;
  record.Event.KeyEvent.bKeyDown = down ? TRUE : FALSE;
  record.Event.KeyEvent.wRepeatCount = 1;
  record.Event.KeyEvent.wVirtualKeyCode = key;
  record.Event.KeyEvent.uChar.UnicodeChar = character;
  record.Event.KeyEvent.dwControlKeyState = state;
  return record;
}

// Pass a type other than KEY_EVENT: with that one the zeroed data would read as the release of key
// 0.
INPUT_RECORD other_event(WORD type) {
  INPUT_RECORD record{};
  record.EventType = type;
  return record;
}

struct event_row {
  const char* name;
  INPUT_RECORD record;
};

// F1 and the arrows carry character 0, so a press must count even without a character.
TEST(ConsoleKeyEvents, KeyPressesThatEndTheWait) {
  const event_row rows[] = {
      {"letter", key_event(true, 'A', L'a')},
      {"Cyrillic letter", key_event(true, 'F', L'\u0430')},
      {"Enter", key_event(true, VK_RETURN, L'\r')},
      {"Escape", key_event(true, VK_ESCAPE, 0x1B)},
      {"space", key_event(true, VK_SPACE, L' ')},
      {"Ctrl+C as a key", key_event(true, 'C', 0x03, LEFT_CTRL_PRESSED)},
      {"F1", key_event(true, VK_F1, 0)},
      {"F12", key_event(true, VK_F12, 0)},
      {"left arrow", key_event(true, VK_LEFT, 0, ENHANCED_KEY)},
      {"Home on the keypad", key_event(true, VK_HOME, 0)},
      {"Page Down", key_event(true, VK_NEXT, 0, ENHANCED_KEY)},
      {"Insert", key_event(true, VK_INSERT, 0, ENHANCED_KEY)},
      {"Delete", key_event(true, VK_DELETE, 0, ENHANCED_KEY)},
      {"menu key", key_event(true, VK_APPS, 0, ENHANCED_KEY)},
  };
  for (const event_row& row : rows) {
    // EXPECT lets the remaining rows run after a mismatch, and the name tells which row failed.
    EXPECT_TRUE(ends_key_wait(row.record)) << row.name;
  }
}

// Shift alone is a press with character 0, just as F1 is in the table above, so only the key code
// can tell them apart. A released letter still carries its character, so there the key-down flag
// decides.
TEST(ConsoleKeyEvents, EventsThatAreSkipped) {
  const event_row rows[] = {
      {"letter released", key_event(false, 'A', L'a')},
      {"F1 released", key_event(false, VK_F1, 0)},
      {"Shift alone", key_event(true, VK_SHIFT, 0, SHIFT_PRESSED)},
      {"left Ctrl alone", key_event(true, VK_CONTROL, 0, LEFT_CTRL_PRESSED)},
      {"right Ctrl alone", key_event(true, VK_CONTROL, 0, RIGHT_CTRL_PRESSED | ENHANCED_KEY)},
      {"Alt alone", key_event(true, VK_MENU, 0, LEFT_ALT_PRESSED)},
      {"right Alt alone", key_event(true, VK_MENU, 0, RIGHT_ALT_PRESSED | ENHANCED_KEY)},
      {"Windows key alone", key_event(true, VK_LWIN, 0, ENHANCED_KEY)},
      {"Caps Lock", key_event(true, VK_CAPITAL, 0, CAPSLOCK_ON)},
      {"Num Lock", key_event(true, VK_NUMLOCK, 0, ENHANCED_KEY)},
      {"Scroll Lock", key_event(true, VK_SCROLL, 0)},
      {"mouse", other_event(MOUSE_EVENT)},
      {"focus", other_event(FOCUS_EVENT)},
      {"window resized", other_event(WINDOW_BUFFER_SIZE_EVENT)},
      {"menu", other_event(MENU_EVENT)},
  };
  for (const event_row& row : rows) {
    EXPECT_FALSE(ends_key_wait(row.record)) << row.name;
  }
}

}  // namespace
}  // namespace balance
