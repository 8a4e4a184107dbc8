#pragma once

#include <QString>

#include <stdexcept>
#include <string>

// An error raised inside an event handler. The application's error box shows its text.
class AppError : public std::runtime_error
{
public:
    explicit AppError(const QString& text) : std::runtime_error(text.toStdString()) {}
    QString text() const { return QString::fromUtf8(what()); }
};

// The text the error box shows: a full stop is added only when the last character sorts
// after '.', so a message that already ends in a blank or punctuation keeps its form.
QString errorBoxText(const QString& message);
