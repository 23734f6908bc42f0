#pragma once

#include "platform/machine.h"

#include <QByteArray>
#include <QList>
#include <QString>

// The pure parts of the system probes, apart so that they can be checked
// without the machine they describe.
namespace modLogging::detail {

// The address getIP reports: the first address of each adapter in turn, so
// the last adapter listed wins; "" when there is none.
QString lastAdapterAddress(const QList<platform::machine::Adapter>& adapters);

// A response body as text: UTF-8 when it is valid UTF-8, else Latin-1.
QString decodeBody(const QByteArray& body);

} // namespace modLogging::detail
