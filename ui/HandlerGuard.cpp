#include "HandlerGuard.h"

#include "AppError.h"
#include "ErrorBox.h"

#include <exception>

void reportHandlerError()
{
    QString text;
    try {
        throw;
    } catch (const AppError& e) {
        text = e.text();
    } catch (const std::exception& e) {
        text = QString::fromLocal8Bit(e.what());
    } catch (...) {
        text = QStringLiteral("Unknown error");
    }
    ErrorBox::show(text);
}
