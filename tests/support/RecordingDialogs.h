#pragma once

#include "FileDialog.h"
#include "UserDialogs.h"

#include <QString>
#include <QStringList>

#include <deque>
#include <vector>

// Stands in for every modal box in tests: records what would have been shown and answers
// from queues the test fills beforehand.
class RecordingDialogs : public UserDialogs
{
public:
    struct Message
    {
        QString caption;
        QString text;
        MessageIcon icon;
    };
    struct FileRequest
    {
        FileDialog::Kind kind;
        QString filter;
        QString defaultExt;
        FileDialog::Options options;
        QString offeredName;
        int filterIndex;
    };

    std::vector<Message> messages;
    std::vector<Message> questions;
    std::vector<FileRequest> fileRequests;
    QStringList openedUrls;

    std::deque<bool> answers; // for askYesNo; empty means No
    std::deque<int> numbers;  // for askNumber; empty means Cancel
    struct NumberRequest
    {
        QString caption;
        QString label;
        int offered;
        int minimum;
        int maximum;
    };
    std::vector<NumberRequest> numberRequests;
    std::deque<QString> chosenFiles; // for chooseFile; empty or "" means Cancel
    std::deque<int> chosenFilters;   // for chooseFile; empty keeps the dialog's filter
    bool openUrlResult = true;

    void showMessage(QWidget*, const QString& caption, const QString& text,
                     MessageIcon icon) override
    {
        messages.push_back({caption, text, icon});
    }
    bool askYesNo(QWidget*, const QString& caption, const QString& text) override
    {
        questions.push_back({caption, text, MessageIcon::Question});
        if (answers.empty())
            return false;
        const bool answer = answers.front();
        answers.pop_front();
        return answer;
    }
    bool askNumber(QWidget*, const QString& caption, const QString& label, int& value, int minimum,
                   int maximum) override
    {
        numberRequests.push_back({caption, label, value, minimum, maximum});
        if (numbers.empty())
            return false;
        value = numbers.front();
        numbers.pop_front();
        return true;
    }
    QString chooseFile(QWidget*, ::FileRequest& dialog) override
    {
        fileRequests.push_back({dialog.kind, dialog.filter, dialog.defaultExt, dialog.options,
                                dialog.fileName, dialog.filterIndex});
        if (!chosenFilters.empty()) {
            dialog.filterIndex = chosenFilters.front();
            chosenFilters.pop_front();
        }
        if (chosenFiles.empty())
            return {};
        QString name = chosenFiles.front();
        chosenFiles.pop_front();
        return name;
    }
    bool openUrl(const QString& url) override
    {
        openedUrls << url;
        return openUrlResult;
    }

    QStringList messageTexts() const
    {
        QStringList texts;
        for (const auto& m : messages)
            texts << m.text;
        return texts;
    }
    void clear()
    {
        messages.clear();
        questions.clear();
        fileRequests.clear();
        numberRequests.clear();
        openedUrls.clear();
    }
};
