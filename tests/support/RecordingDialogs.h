#pragma once

#include "FileDialog.h"
#include "UserDialogs.h"

#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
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
    std::vector<Message> messages;
    std::vector<Message> questions;
    std::vector<::FileRequest> fileRequests; // as asked, before the answer
    QStringList optionsAsked; // the titles of the option forms asked
    QStringList openedUrls;
    std::vector<QStringList> choiceButtons; // the buttons of each askChoice, in order

    std::deque<bool> answers;        // for askYesNo; empty means No
    std::deque<int> choices;         // for askChoice; empty means the last button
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
    std::deque<QString> texts; // for askText; empty means Cancel
    struct TextRequest
    {
        QString caption;
        QString label;
        QString offered;
    };
    std::vector<TextRequest> textRequests;
    std::deque<QString> chosenFiles; // for chooseFile; empty or "" means Cancel
    std::deque<int> chosenFilters;   // for chooseFile; empty keeps the dialog's filter
    // For askOptions: each answer may change the form (cast to the window's own type) and
    // returns whether the user accepted. Empty means OK with what the form offers.
    std::deque<std::function<bool(OptionsForm&)>> optionAnswers;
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
    int askChoice(QWidget*, const QString& caption, const QString& text,
                  const QStringList& buttons) override
    {
        questions.push_back({caption, text, MessageIcon::Question});
        choiceButtons.push_back(buttons);
        if (choices.empty())
            return static_cast<int>(buttons.size()) - 1;
        const int choice = choices.front();
        choices.pop_front();
        return choice;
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
    bool askText(QWidget*, const QString& caption, const QString& label, QString& text) override
    {
        textRequests.push_back({caption, label, text});
        if (texts.empty())
            return false;
        text = texts.front();
        texts.pop_front();
        return true;
    }
    QString chooseFile(QWidget*, ::FileRequest& dialog) override
    {
        fileRequests.push_back(dialog);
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
    bool askOptions(QWidget*, OptionsForm& form) override
    {
        optionsAsked << form.title();
        if (optionAnswers.empty())
            return true;
        const auto answer = std::move(optionAnswers.front());
        optionAnswers.pop_front();
        return answer(form);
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
        choiceButtons.clear();
        fileRequests.clear();
        optionsAsked.clear();
        numberRequests.clear();
        textRequests.clear();
        openedUrls.clear();
    }
};
