// Message boxes, confirmations and file dialogs, behind one small interface:
// windows and logic ask through it, the application answers with real
// dialogs, and tests answer with scripted replies instead of blocking on a
// modal window.
#pragma once

#include <QString>
#include <QStringList>
#include <deque>

namespace kx {

class UserPrompts {
public:
    virtual ~UserPrompts() = default;
    // A plain message box with an OK button.
    virtual void message(const QString& text, const QString& caption = {}) = 0;
    // The standard error box (port errors, conversion errors).
    virtual void error(const QString& text) = 0;
    // OK/Cancel with Cancel the default button; true for OK.
    virtual bool confirm(const QString& text, const QString& caption = {}) = 0;
    // File dialogs; `filter` uses the "Description (*.ext)|*.EXT" form of the
    // message table. Empty when cancelled.
    virtual QString openFileName(const QString& filter, const QString& caption = {}) = 0;
    virtual QString saveFileName(const QString& filter, const QString& caption = {}) = 0;
};

// For tests: records what was shown and answers from queues.
class ScriptedPrompts : public UserPrompts {
public:
    void message(const QString& text, const QString& caption = {}) override
    {
        messages << text;
        captions << caption;
    }
    void error(const QString& text) override { errors << text; }
    bool confirm(const QString& text, const QString& = {}) override
    {
        confirms << text;
        if (answers.empty())
            return defaultAnswer;
        const bool a = answers.front();
        answers.pop_front();
        return a;
    }
    QString openFileName(const QString&, const QString& = {}) override { return next(openNames); }
    QString saveFileName(const QString&, const QString& = {}) override { return next(saveNames); }

    QStringList messages, captions, errors, confirms;
    std::deque<bool> answers;
    bool defaultAnswer = true;
    std::deque<QString> openNames, saveNames;

private:
    static QString next(std::deque<QString>& q)
    {
        if (q.empty())
            return {};
        QString s = q.front();
        q.pop_front();
        return s;
    }
};

}  // namespace kx
