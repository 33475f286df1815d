// Message boxes of the engines, turned into lines on stderr.
#pragma once

#include "codec/UserPrompts.h"

#include <cstdio>

namespace kx::cli {

class StderrPrompts : public UserPrompts {
public:
    void message(const QString& text, const QString& = {}) override { print(text); }
    void error(const QString& text) override
    {
        print(text);
        ++errors;
    }
    // Nobody can answer: every question is declined, every file dialog cancelled.
    bool confirm(const QString& text, const QString& = {}) override
    {
        print(text);
        return false;
    }

    int errors = 0;

protected:
    QString askOpenFileName(const QString&, const QString&, const QString&) override { return {}; }
    QString askSaveFileName(const QString&, const QString&, const QString&) override { return {}; }

private:
    static void print(const QString& text) { std::fprintf(stderr, "%s\n", qPrintable(text)); }
};

}  // namespace kx::cli
