/*
 * Sets up the drives first and the keys after them.
 */
#include "platform/linux/services/services.h"

#include "platform/linux/services/drives.h"
#include "platform/linux/services/key_source.h"

namespace services {

void Start() {
  Drives();
  StartKeys();
}

}  // namespace services
