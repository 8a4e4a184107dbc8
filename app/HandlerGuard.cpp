#include "HandlerGuard.h"

#include "ErrorBox.h"
#include "VellmoorApplication.h"

#include <QCoreApplication>

#include <cstdio>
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
    if (auto* app = qobject_cast<VellmoorApplication*>(QCoreApplication::instance()))
        app->showHandlerError(text);
    else
        std::fprintf(stderr, "%s\n", qPrintable(errorBoxText(text)));
}
