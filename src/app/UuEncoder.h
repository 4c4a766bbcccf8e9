// The uuencoder of the update request. A text becomes bytes one per character (ISO 8859-1;
// characters above 255 become "?"), the bytes are cut into chunks of at most 63, and each chunk
// becomes one line: the code character of its byte count, then four code characters for every
// three bytes, the last group filled up with zero bits. Code characters: 0 is "`", 1 to 63 are
// the characters 33 to 95. Lines are joined with CR LF, without one after the last line.
#pragma once

#include <QByteArray>
#include <QString>

namespace vilkora {

QByteArray UuEncodeText(const QString& text);

}  // namespace vilkora
