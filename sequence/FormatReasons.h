#pragma once

#include <QCoreApplication>
#include <QString>

// "1 frame", "2 frames": a count with its noun, which takes no plural for one.
inline QString counted(qint64 count, const QString& one, const QString& many)
{
    return QStringLiteral("%1 %2").arg(count).arg(count == 1 ? one : many);
}

// Reasons that more than one frame format gives for refusing a file, worded once.
inline QString trailingBytesReason(qint64 count)
{
    return count == 1
               ? QCoreApplication::translate("SequenceFormat", "1 byte follows the last frame")
               : QCoreApplication::translate("SequenceFormat", "%1 bytes follow the last frame")
                     .arg(count);
}
