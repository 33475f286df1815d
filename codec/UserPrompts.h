// Message boxes, confirmations and file dialogs, behind one small interface:
// windows and logic ask through it, the application answers with real
// dialogs, and tests answer with scripted replies instead of blocking on a
// modal window.
#pragma once

#include <QHash>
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
    // message table. Empty when cancelled. Every dialog of a kind of file
    // (one filter) starts in the folder last used for that kind, and a save
    // name typed without the kind's extension gets it, so that the open
    // dialog of that kind finds the file again. Callers check for an
    // existing file on the name returned here.
    QString openFileName(const QString& filter, const QString& caption = {});
    // `suggestedName`: a file name without folder or extension the save
    // dialog offers ("KXB_02H"); the kind's extension is added.
    QString saveFileName(const QString& filter, const QString& caption = {}, const QString& suggestedName = {});

    // The extension of a filter's first pattern, with its dot ("*.par" ->
    // ".par"); empty when the filter has no such pattern.
    static QString KindExtension(const QString& filter);
    // `path` with `extension` appended unless its name already ends with one
    // of the filter's extensions (in any letter case).
    static QString WithKindExtension(const QString& path, const QString& filter);
    // The folder the next dialog for `filter` starts in; empty before the
    // first use of the kind.
    QString lastFolder(const QString& filter) const { return m_lastFolder.value(filter); }

protected:
    virtual QString askOpenFileName(const QString& filter, const QString& caption, const QString& folder) = 0;
    // `folder` may end in a file name to offer (the folder's path, then the
    // name).
    virtual QString askSaveFileName(const QString& filter, const QString& caption, const QString& folder) = 0;

private:
    void remember(const QString& filter, const QString& path);
    QHash<QString, QString> m_lastFolder;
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

    QStringList messages, captions, errors, confirms;
    std::deque<bool> answers;
    bool defaultAnswer = true;
    std::deque<QString> openNames, saveNames;
    // The folder each file dialog was asked to start in, in order.
    QStringList dialogFolders;

protected:
    QString askOpenFileName(const QString&, const QString&, const QString& folder) override
    {
        dialogFolders << folder;
        return next(openNames);
    }
    QString askSaveFileName(const QString&, const QString&, const QString& folder) override
    {
        dialogFolders << folder;
        return next(saveNames);
    }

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
