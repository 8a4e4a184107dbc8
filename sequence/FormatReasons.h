#pragma once

#include <QCoreApplication>
#include <QString>

// Reasons that more than one frame format gives for refusing a file, worded once.
inline QString trailingBytesReason(qint64 count)
{
    return count == 1
               ? QCoreApplication::translate("SequenceFormat", "1 byte follows the last frame")
               : QCoreApplication::translate("SequenceFormat", "%1 bytes follow the last frame")
                     .arg(count);
}
