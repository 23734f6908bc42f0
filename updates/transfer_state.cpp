/*
 * Maps each TransferState to the status line shown while a transfer runs. Only Error uses the
 * event's other fields.
 */
#include "transfer_state.h"

namespace updates {

QString transferStateText(const TransferEvent& event) {
    switch (event.state) {
    case TransferState::Resolving:
        return QStringLiteral(" Looking up IP address of host computer");
    case TransferState::Resolved:
        return QStringLiteral("IP address found");
    case TransferState::Connecting:
        return QStringLiteral("Attempting to connect to Host");
    case TransferState::Connected:
        return QStringLiteral("Connected");
    case TransferState::Requesting:
        return QStringLiteral("Making Request");
    case TransferState::RequestSent:
        return QStringLiteral("Request sent");
    case TransferState::ReceivingResponse:
        return QStringLiteral("Chatting with Host...");
    case TransferState::ResponseReceived:
        return QStringLiteral("Ready to download ...");
    case TransferState::Disconnecting:
        return QStringLiteral("Disconnecting");
    case TransferState::Disconnected:
        return QStringLiteral("Disconnected");
    case TransferState::Error:
        // Example: responseCode 404 with responseInfo "Not Found" gives "Error 404 Not Found".
        return QStringLiteral("Error %1 %2").arg(event.responseCode).arg(event.responseInfo);
    case TransferState::ResponseCompleted:
        return {};
    }
    // Reached only for an int cast to the enum outside its listed values, which then shows
    // nothing.
    return {};
}

} // namespace updates
