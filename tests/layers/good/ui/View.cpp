#include "ui/View.h"
#include "sync/Outbox.h"
#include "view/HtmlPages.h"
