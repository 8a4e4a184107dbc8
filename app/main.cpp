#include "QtUserDialogs.h"
#include "Startup.h"
#include "TfrmLEDProject.h"
#include "VellmoorApplication.h"

int main(int argc, char** argv)
{
    VellmoorApplication app(argc, argv);
    QtUserDialogs dialogs;
    app.setDialogs(&dialogs);

    AppWindows windows = createAppWindows(dialogs);
    windows.main->show();
    const int result = app.exec();
    app.setDialogs(nullptr);
    return result;
}
