#pragma once
#include "store/Other.h"
#include "core/Settings.h"
#include "platform/DataPaths.h"
#include <QString>
