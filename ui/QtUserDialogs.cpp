#include "QtUserDialogs.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

#include <algorithm>
#include <vector>

namespace {

QMessageBox::Icon toQt(MessageIcon icon)
{
    switch (icon) {
    case MessageIcon::Information:
        return QMessageBox::Information;
    case MessageIcon::Warning:
        return QMessageBox::Warning;
    case MessageIcon::Error:
        return QMessageBox::Critical;
    case MessageIcon::Question:
        return QMessageBox::Question;
    case MessageIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

} // namespace

void QtUserDialogs::showMessage(QWidget* owner, const QString& caption, const QString& text,
                                MessageIcon icon)
{
    // Texts written for the original platform break lines with a lone carriage return.
    QString shown = text;
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(u'\r', u'\n');
    QMessageBox box(toQt(icon), caption, shown, QMessageBox::Ok, owner);
    // Texts shown here may come from a file name or a network peer.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

bool QtUserDialogs::askYesNo(QWidget* owner, const QString& caption, const QString& text)
{
    QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No,
                    owner);
    box.setTextFormat(Qt::PlainText);
    return box.exec() == QMessageBox::Yes;
}

int QtUserDialogs::askChoice(QWidget* owner, const QString& caption, const QString& text,
                             const QStringList& buttons)
{
    QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::NoButton, owner);
    box.setTextFormat(Qt::PlainText);
    std::vector<QPushButton*> added;
    for (const QString& label : buttons)
        added.push_back(box.addButton(label, QMessageBox::ActionRole));
    if (added.empty())
        return -1;
    box.setDefaultButton(added.front());
    box.setEscapeButton(added.back());
    box.exec();
    const auto chosen = std::find(added.begin(), added.end(), box.clickedButton());
    return chosen == added.end() ? static_cast<int>(added.size()) - 1
                                 : static_cast<int>(chosen - added.begin());
}

bool QtUserDialogs::askNumber(QWidget* owner, const QString& caption, const QString& label,
                              int& value, int minimum, int maximum)
{
    bool ok = false;
    const int chosen = QInputDialog::getInt(owner, caption, label, value, minimum, maximum, 1, &ok);
    if (ok)
        value = chosen;
    return ok;
}

bool QtUserDialogs::askText(QWidget* owner, const QString& caption, const QString& label,
                            QString& text)
{
    bool ok = false;
    const QString chosen =
        QInputDialog::getText(owner, caption, label, QLineEdit::Normal, text, &ok);
    if (ok)
        text = chosen;
    return ok;
}

QStringList QtUserDialogs::nameFilters(const QString& filter)
{
    QStringList result;
    const QStringList parts = filter.split(u'|');
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString masks = parts[i + 1];
        masks.replace(u';', u' ');
        result << QStringLiteral("%1 (%2)").arg(parts[i], masks);
    }
    return result;
}

QString QtUserDialogs::chooseFile(QWidget* owner, FileRequest& dialog)
{
    using Opt = FileRequest::Option;
    QFileDialog qt(owner);
    if (!dialog.title.isEmpty())
        qt.setWindowTitle(dialog.title);
    const QStringList filters = nameFilters(dialog.filter);
    qt.setNameFilters(filters);
    if (dialog.filterIndex >= 1 && dialog.filterIndex <= filters.size())
        qt.selectNameFilter(filters[dialog.filterIndex - 1]);
    qt.setDefaultSuffix(dialog.defaultExt);
    if (!dialog.fileName.isEmpty())
        qt.selectFile(dialog.fileName);
    if (dialog.kind == FileRequest::Kind::Open) {
        qt.setAcceptMode(QFileDialog::AcceptOpen);
        qt.setFileMode(dialog.options.testFlag(Opt::FileMustExist) ? QFileDialog::ExistingFile
                                                                   : QFileDialog::AnyFile);
    } else {
        qt.setAcceptMode(QFileDialog::AcceptSave);
        qt.setFileMode(QFileDialog::AnyFile);
        qt.setOption(QFileDialog::DontConfirmOverwrite,
                     !dialog.options.testFlag(Opt::OverwritePrompt));
    }
    if (qt.exec() != QDialog::Accepted || qt.selectedFiles().isEmpty())
        return {};
    if (const qsizetype chosen = filters.indexOf(qt.selectedNameFilter()); chosen >= 0)
        dialog.filterIndex = static_cast<int>(chosen) + 1;
    return qt.selectedFiles().constFirst();
}

bool QtUserDialogs::askOptions(QWidget* owner, OptionsForm& form)
{
    return form.exec(owner);
}

bool QtUserDialogs::openUrl(const QString& url)
{
    return QDesktopServices::openUrl(QUrl(url));
}
