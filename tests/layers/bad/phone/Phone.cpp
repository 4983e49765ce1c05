#include "device/Frame.h"
