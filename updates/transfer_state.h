#pragma once

#include <QString>

// The states a transfer goes through, numbered as users of such tools know
// them, and the status text each one shows.
namespace updates {

enum class TransferState : int {
    Resolving = 1,
    Resolved = 2,
    Connecting = 3,
    Connected = 4,
    Requesting = 5,
    RequestSent = 6,
    ReceivingResponse = 7,
    ResponseReceived = 8,
    Disconnecting = 9,
    Disconnected = 10,
    Error = 11,
    ResponseCompleted = 12,
};

struct TransferEvent {
    TransferState state = TransferState::Resolving;
    int responseCode = 0; // with Error: the HTTP status, or the transfer's error number
    QString responseInfo; // with Error: the reason given
};

// The status text of a state; "" for ResponseCompleted, which shows nothing.
QString transferStateText(const TransferEvent& event);

} // namespace updates
