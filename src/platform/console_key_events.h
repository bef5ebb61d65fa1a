// Which events of the Windows console input buffer end the wait for a key: a key press that
// yields a character, or one of the extended keys (function keys, cursor and editing keys).
// Key releases, mouse, focus, menu and window events, and the modifier keys pressed alone
// (Shift, Ctrl, Alt, Windows, the lock keys) do not. Windows only.
#pragma once

#include "platform/windows_api.h"

namespace balance {

// True when record is a key press that ends the wait.
bool ends_key_wait(const INPUT_RECORD& record);

}  // namespace balance
