  #  include "contacts/ContactStore.h"
