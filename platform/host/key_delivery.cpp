/*
 * Switches on the kind of a translated key and passes its code to the matching keyboard call;
 * Ctrl-Break raises a break without using the code.
 */
#include "platform/host/key_delivery.h"

#include "platform/machine/keyboard.h"
#include "platform/machine/runtime.h"

void DeliverKey(const KeyTranslation& key) {
  switch (key.kind) {
    case KeyDelivery::Code:
      PushKey(key.code);
      break;
    case KeyDelivery::Extended:
      PushExtendedKey(key.code);
      break;
    case KeyDelivery::CtrlBreak:
      RaiseBreak();
      break;
    case KeyDelivery::PrintScreen:
    case KeyDelivery::Nothing:
      break;
  }
}
