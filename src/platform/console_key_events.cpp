#include "platform/console_key_events.h"

namespace balance {

namespace {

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
  if (is_modifier_key(code)) return false;
  if (code >= VK_F1 && code <= VK_F24) return true;
  if (code >= VK_PRIOR && code <= VK_DOWN) return true;  // Page Up/Down, End, Home, arrows
  if (code == VK_INSERT || code == VK_DELETE) return true;
  return (key.dwControlKeyState & ENHANCED_KEY) != 0;
}

}  // namespace

bool ends_key_wait(const INPUT_RECORD& record) {
  if (record.EventType != KEY_EVENT) return false;  // mouse, focus, menu and window events
  const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
  if (!key.bKeyDown) return false;
  return key.uChar.UnicodeChar != 0 || is_extended_key(key);
}

}  // namespace balance
