#pragma once
// What one calling thread keeps of its exchanges with the phone (private to DeviceLink).

#include "device/DeviceLink.h"

#include <QStringList>
#include <deque>

namespace tv {

struct DeviceLink::CallerState {
    QString reply;
    QByteArray rawReply;
    QString errorText;
    std::deque<QString> batch;
    ContactFields contact;
    MessageFields message;
    int createdFolderId = 0;
    QString createdEntryId;
    WireDate sentDate;
    bool sentDateValid = false;
};

} // namespace tv
