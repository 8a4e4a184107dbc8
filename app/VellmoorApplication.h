#pragma once

#include <QApplication>

class UserDialogs;

// The application object. An error that leaves any event handler ends up here and is shown
// once in the standard error box; the program goes on with the state the handler reached.
class VellmoorApplication : public QApplication
{
    Q_OBJECT
public:
    VellmoorApplication(int& argc, char** argv);

    void setDialogs(UserDialogs* dialogs) { m_dialogs = dialogs; }
    UserDialogs* dialogs() const { return m_dialogs; }

    bool notify(QObject* receiver, QEvent* event) override;

    // Shows `message` in the error box with the application title as caption; an error raised
    // while a widget paints is shown after the paint.
    void showHandlerError(const QString& message);

private:
    UserDialogs* m_dialogs = nullptr;
    bool m_showingError = false;
    int m_paintDepth = 0;
};
