// Project file menu items of the main window.
#include "TfrmLEDProject.h"

#include "CubeModel.h"
#include "PaintBox.h"
#include "ProjectFile.h"

void TfrmLEDProject::ButtonLoadClick()
{
    if (m_editingLocked)
        return;
    using Opt = FileDialog::Option;
    OpenDialog1.filter = ProjectFile::DialogFilter;
    OpenDialog1.defaultExt = ProjectFile::DefaultExt;
    OpenDialog1.options |= Opt::FileMustExist;
    if (!OpenDialog1.execute(m_dialogs, this))
        return;
    LoadProjectFile(OpenDialog1.fileName);
}

void TfrmLEDProject::LoadProjectFile(const QString& path)
{
    const CubeBuffer before = EditCube;
    ProjectFile::load(path, EditCube);
    PublishCube();
    PaintBox1->repaint();
    reportEdit(before, ffnen1->text());
}

void TfrmLEDProject::ButtonSaveClick()
{
    using Opt = FileDialog::Option;
    SaveDialog1.filter = ProjectFile::DialogFilter;
    SaveDialog1.defaultExt = ProjectFile::DefaultExt;
    SaveDialog1.options = OpenDialog1.options | Opt::OverwritePrompt | Opt::PathMustExist;
    if (!SaveDialog1.execute(m_dialogs, this))
        return;
    ProjectFile::save(SaveDialog1.fileName, EditCube);
}
