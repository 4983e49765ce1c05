#pragma once
// The Conversations folder in the "Balloon" and "Chat" styles, all its parts: the pane
// (ConversationPane.h) with the correspondent list (CorrespondentList.h), the bubble view
// (BubbleWin.h) and the quick-reply strip (SendChat.h), and what they share (ConversationCommon.h).

#include "ui/conversation/BubbleWin.h"
#include "ui/conversation/ConversationCommon.h"
#include "ui/conversation/ConversationPane.h"
#include "ui/conversation/CorrespondentList.h"
#include "ui/conversation/SendChat.h"
