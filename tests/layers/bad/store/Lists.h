#pragma once
#include "store/Other.h"
#include "core/Settings.h"
#include "ui/mainview/MainView.h"
