#pragma once

#include <QString>

namespace settings {

// Why the text cannot be one e-mail address ("name@domain"), as a short
// phrase for a message ("it has no \"@\""); empty when it can be one. Empty
// text (no address) and blanks around the address are accepted: the settings
// file reads values trimmed. Only plainly malformed text is refused, so that
// local addresses such as "support@localhost" still pass.
QString emailAddressProblem(const QString& text);

} // namespace settings
