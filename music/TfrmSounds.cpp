#include "TfrmSounds.h"

#include "TfrmLEDProject.h"

#include <QCheckBox>
#include <QPushButton>

TfrmSounds::TfrmSounds(TfrmLEDProject& mainWindow, UserDialogs&, QWidget* parent)
    : QWidget(parent), m_main(mainWindow)
{
    setObjectName(QStringLiteral("frmSounds"));
    CheckBoxCaptureSndToCube = new QCheckBox(QStringLiteral("Capture Sound to Cube"), this);
    CheckBoxCaptureSndToCube->setObjectName(QStringLiteral("CheckBoxCaptureSndToCube"));
    m_main.attachSoundsWindow(this, CheckBoxCaptureSndToCube);
    FormCreate();
}

void TfrmSounds::FormCreate()
{
    m_main.ButtonMusik->setEnabled(false);
}
