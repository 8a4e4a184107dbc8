#include "UserDialogs.h"

#include "AppSettings.h"

void UserDialogs::showPlainMessage(QWidget* owner, const QString& text)
{
    showMessage(owner, AppTitle, text, MessageIcon::None);
}
