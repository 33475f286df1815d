// Message boxes of the engines, turned into lines on stderr (under --json
// objects: {"event": "message" | "alert" | "question", "message": text}).
#pragma once

#include "Commands.h"

#include "codec/UserPrompts.h"


namespace kx::cli {

class StderrPrompts : public UserPrompts {
public:
    void message(const QString& text, const QString& = {}) override { Notice(nullptr, "message", text); }
    void error(const QString& text) override
    {
        Notice(nullptr, "alert", text);
        ++errors;
    }
    // Nobody can answer: every question is declined, every file dialog cancelled.
    bool confirm(const QString& text, const QString& = {}) override
    {
        Notice(nullptr, "question", text);
        return false;
    }

    int errors = 0;

protected:
    QString askOpenFileName(const QString&, const QString&, const QString&) override { return {}; }
    QString askSaveFileName(const QString&, const QString&, const QString&) override { return {}; }
};

}  // namespace kx::cli
