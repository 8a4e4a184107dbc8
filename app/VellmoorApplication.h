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

    // Where the error box is shown; tests hand in a recorder.
    void setDialogs(UserDialogs* dialogs);

    bool notify(QObject* receiver, QEvent* event) override;
};
