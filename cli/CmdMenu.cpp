// kxctl menu: the level and visibility of a KX3's 93 front-panel menu items
// — read them all into a .m$s file, write a file back, show a file, or set
// one item — with the same jobs as the menu property window.
#include "Commands.h"
#include "JsonOutput.h"
#include "Operands.h"
#include "PageSession.h"
#include "TransferSession.h"

#include "codec/Messages.h"
#include "menuset/MenuFile.h"
#include "menuset/MenuJob.h"

#include <cstdio>

namespace kx::cli {

namespace {

// Reads, writes, shows or sets the menu items of a controller, each as one action chosen by
// RunMenu. Read, write and set share a path: TakeSession parses the options, MenuSession connects
// and checks the controller, and a MenuJob started on its link is run to its end by the session.
// Show works on a file alone and opens no session. The level and hide tables travel between
// MenuFile and the job, which holds them while a bulk transfer runs. A job may be started only
// after Start has returned ExitOk.
void Fail(const QString& text, int code = ExitNoReply)
{
    ErrorExit("menu", text, code);
}

// A value with no text of its own is printed as its number, so an odd value from a file or
// controller still shows. Negative widths pad on the right, which keeps the columns aligned.
QString ItemLine(int index, int level, int hide)
{
    auto text = [](const QString& t, int v) { return t.isEmpty() ? QString::number(v) : t; };
    return QStringLiteral("%1  %2  %3  %4")
        .arg(MenuItems::CodeOf(index))
        .arg(MenuItems::Label(index), -6)
        .arg(text(MenuItems::LevelText(level), level), -15)
        .arg(text(MenuItems::HideText(hide), hide));
}

// A connected KX3 with the menu jobs plugged into its engine.
class MenuSession {
public:
    MenuSession(const PageSession::Options& options, UserPrompts& prompts)
        : m_options(options), m_session(options, prompts), m_job(m_session.link())
    {
        // The link keeps a plain pointer to the job, so the job has to outlive its registration.
        m_session.link().setMenuHooks(&m_job);
    }
    // This body runs before the members are destroyed, so the link has let go of the job by the
    // time m_job is gone.
    ~MenuSession() { m_session.link().setMenuHooks(nullptr); }

    // ExitOk when the controller is a connected KX3, else the exit code
    // (the reason printed).
    int Start()
    {
        if (!m_session.Start()) {
            Fail(m_session.errorText());
            return ExitFailure;
        }
        // The job's ready() is asked after the page read because the session first has to learn
        // what kind of controller answers.
        if (!m_session.WaitForPageRead()) {
            Fail(m_session.errorText(), m_session.failureCode());
            return m_session.failureCode();
        }
        if (!m_job.ready()) {
            Fail(QStringLiteral("the controller at address %1 is not a KX3").arg(m_options.address));
            return ExitNoReply;
        }
        return ExitOk;
    }

    // Runs the job just started to its end with a progress line; the exit
    // status (the reason printed when it did not complete).
    int RunBulk(const char* label)
    {
        ProgressLine line(label);
        int d = 0;
        // The callback writes to a local of this call, so it is cleared below before the status is
        // looked at, on failure as well as on success.
        m_job.onProgress = [&](int n, int) { d = n; };
        const int status = m_session.RunJob([&] { line.show(d, MenuItems::Count); });
        line.finish();
        m_job.onProgress = nullptr;
        if (status != ExitOk)
            Fail(m_session.errorText());
        return status;
    }

    PageSession& session() { return m_session; }
    MenuJob& job() { return m_job; }

private:
    PageSession::Options m_options;
    // The session must stay declared before the job: members are built in this order, and m_job
    // takes its link from m_session. They are destroyed in reverse, job first.
    PageSession m_session;
    MenuJob m_job;
};

int TakeSession(const char* action, const QStringList& args, PageSession::Options& options, int files)
{
    // Set before the options are parsed, so a time-out that ParseOptions stores replaces these 600
    // seconds.
    options.timeoutSeconds = 600;
    const QString problem = PageSession::ParseOptions(args, options);
    if (!problem.isEmpty())
        return UsageError("menu", QStringLiteral("%1: %2").arg(QLatin1String(action), problem));
    // The count is exact: 0 operands for read, 1 for write (the file) and 1 for set (the item).
    if (options.rest.size() != files)
        return UsageError("menu", QStringLiteral("%1: unexpected arguments").arg(QLatin1String(action)));
    return ExitOk;
}

int MenuRead(QStringList args)
{
    const int i = int(args.indexOf(QLatin1String("--out")));
    // An --out that stands after the end-of-options mark is an operand, not this option, and so
    // does not count.
    if (i < 0 || i + 1 >= args.size() || i > OptionsEnd(args))
        return UsageError("menu", QStringLiteral("read: --out FILE is required"));
    const QString out = args[i + 1];
    // The option and its value are taken out here, since TakeSession would otherwise have to deal
    // with them and accepts no operand for read.
    args.remove(i, 2);
    PageSession::Options options;
    if (int rc = TakeSession("read", args, options, 0))
        return rc;
    CollectingPrompts prompts;
    MenuSession m(options, prompts);
    if (int rc = m.Start())
        return rc;
    if (!m.job().StartReadAll()) {
        Fail(QStringLiteral("the menu read could not start"));
        return ExitNoReply;
    }
    // The tables are saved only after a complete run, so a read that broke off leaves no file with
    // half its items.
    if (int rc = m.RunBulk("menu read"))
        return rc;
    QString reason;
    const bool saved = IsStdout(out) ? WriteStdout(MenuFile::ToBytes(m.job().levels(), m.job().hides()), &reason)
                                     : MenuFile::Save(out, m.job().levels(), m.job().hides(), &reason);
    if (!saved) {
        Fail(msg::MsgSaveFail + QStringLiteral(": ") + out + QStringLiteral(": ") + reason);
        return ExitNoReply;
    }
    std::fprintf(ReportStream(out), "%d menu items read into %s\n", MenuItems::Count, qPrintable(out));
    return ExitOk;
}

int MenuWrite(const QStringList& args)
{
    PageSession::Options options;
    if (int rc = TakeSession("write", args, options, 1))
        return rc;
    // The file is checked and loaded before a session exists, so a bad file ends the command
    // without touching the controller.
    if (const int rc = CheckInputFile("menu", options.rest.first()))
        return rc;
    MenuTable level{}, hide{};
    QString text;
    if (!MenuFile::Load(options.rest.first(), level, hide, &text)) {
        Fail(text);
        return ExitNoReply;
    }
    CollectingPrompts prompts;
    MenuSession m(options, prompts);
    if (int rc = m.Start())
        return rc;
    // Both tables must be in the job before StartWriteAll, which is given no data of its own.
    m.job().levels() = level;
    m.job().hides() = hide;
    if (!m.job().StartWriteAll()) {
        // The job's own reason for refusing is preferred; the general text stands in when it gave
        // none.
        Fail(m.job().refusal().isEmpty() ? QStringLiteral("the menu write could not start") : m.job().refusal());
        return ExitNoReply;
    }
    if (int rc = m.RunBulk("menu write"))
        return rc;
    std::printf("%d menu items written\n", MenuItems::Count);
    return ExitOk;
}

int MenuShow(const QStringList& all)
{
    const QStringList args = WithoutEndOfOptions(all);
    if (args.size() != 1)
        return UsageError("menu", QStringLiteral("show needs one menu file"));
    if (const int rc = CheckInputFile("menu", args.first()))
        return rc;
    MenuTable level{}, hide{};
    QString text;
    if (!MenuFile::Load(args.first(), level, hide, &text)) {
        Fail(text);
        return ExitNoReply;
    }
    if (JsonWanted())
        PrintMenuJson(level.data(), hide.data());
    else
        for (int i = 0; i < MenuItems::Count; ++i)
            std::printf("%s\n", qPrintable(ItemLine(i, level[i], hide[i])));
    return ExitOk;
}

int MenuSet(QStringList args)
{
    // -1 means not given. With neither option nothing is written, and the command just reads the
    // item and prints it.
    int level = -1, hide = -1;
    for (const char* name : {"--level", "--hide"}) {
        const int i = int(args.indexOf(QLatin1String(name)));
        if (i < 0 || i > OptionsEnd(args))
            continue;
        // The third character tells the two names apart: 'l' in --level, 'h' in --hide.
        const bool isLevel = name[2] == 'l';
        const QStringList& texts = isLevel ? MenuItems::LevelTexts() : MenuItems::HideTexts();
        // The value is the position of the text in its list, so the third text gives 2. The match
        // is exact, including case, and a missing value gives -1 and the same usage error as an
        // unknown one.
        const int v = i + 1 < args.size() ? int(texts.indexOf(args[i + 1])) : -1;
        if (v < 0)
            return UsageError("menu", QStringLiteral("set: %1 takes one of: %2")
                                          .arg(QLatin1String(name), texts.join(QStringLiteral(", "))));
        (isLevel ? level : hide) = v;
        // Removing the pair inside the loop lets the next search, and then TakeSession, see a list
        // without it.
        args.remove(i, 2);
    }
    PageSession::Options options;
    if (int rc = TakeSession("set", args, options, 1))
        return rc;
    // The ranges in the message hold 26 + 35 + 32 = 93 items. The number stays a code here, not a
    // table index.
    const int code = MenuItems::ParseCode(options.rest.first());
    if (code < 0)
        return UsageError("menu", QStringLiteral("set: %1 is no menu item (101..126, 201..235, 301..332)")
                                      .arg(options.rest.first()));
    CollectingPrompts prompts;
    MenuSession m(options, prompts);
    if (int rc = m.Start())
        return rc;
    // Level goes first, then hide, and each write is waited for before the next begins. With
    // --hide alone the level is still -1, so 0x112B is skipped and 0x112A is the one register
    // written. If the second write fails, the first stays in force.
    for (auto [reg, value] : {std::pair{0x112B, level}, std::pair{0x112A, hide}}) {
        if (value < 0)
            continue;
        const bool started = reg == 0x112B ? m.job().ChangeLevel(code, value) : m.job().ChangeHide(code, value);
        if (!started || !m.session().WaitForWrite(reg)) {
            Fail(m.session().errorText());
            return ExitNoReply;
        }
    }
    // Read the item back: the line shows what the controller holds.
    int readLevel = -1, readHide = -1;
    // The callbacks are in place before the read starts, so no value can arrive without a place to
    // go.
    m.job().onLevelRead = [&](int v) { readLevel = v; };
    m.job().onHideRead = [&](int v) { readHide = v; };
    if (!m.job().StartReadOne(code)) {
        Fail(QStringLiteral("the menu item read could not start"));
        return ExitNoReply;
    }
    if (int rc = m.session().RunJob({})) {
        Fail(m.session().errorText());
        return rc;
    }
    // ItemLine wants a table index, so the code is converted here, while the job calls above take
    // the code itself.
    std::printf("%s\n", qPrintable(ItemLine(MenuItems::IndexOf(code), readLevel, readHide)));
    return ExitOk;
}

}  // namespace

int RunMenu(const QStringList& args)
{
    // value(0) gives an empty text when there are no arguments, which matches no action and ends
    // in the usage error below.
    const QString action = args.value(0);
    const QStringList rest = args.mid(1);
    if (action == QLatin1String("read"))
        return MenuRead(rest);
    if (action == QLatin1String("write"))
        return MenuWrite(rest);
    if (action == QLatin1String("show"))
        return MenuShow(rest);
    if (action == QLatin1String("set"))
        return MenuSet(rest);
    return UsageError("menu", QStringLiteral("read, write, show or set?"));
}

}  // namespace kx::cli
