#pragma once
// The pictures of the ribbon's buttons, drawn so that they are sharp at every scale.

#include <QIcon>

namespace tv {

enum class RibbonPicture {
    New,
    Reply,
    Forward,
    Delete,
    Paste,
    Cut,
    Copy,
    Call,
    Search,
    AutoReplyOff,
    AutoReplyOn,
    Sync,
    SyncRunning,
    Groups,
    Rules,
    Settings,
    About,
    Print,
    Style,
    EmptyWastebasket,
    Export,
};

QIcon ribbonIcon(RibbonPicture picture);

} // namespace tv
