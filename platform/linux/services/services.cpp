#include "platform/linux/services/services.h"

#include "platform/linux/services/drives.h"
#include "platform/linux/services/keys.h"

namespace services {

void Start() {
  Drives();
  Keyboard();
}

}  // namespace services
